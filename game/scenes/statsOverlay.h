#pragma once
// What the statistics pages show, worked out from the record.
#include <array>
#include <cstdint>
#include <string>

#include "game/myData.h"

namespace game::stats {

// The texts of one page (1 normal, 2 reverse, 3 hardcore, 4 all modes); pairs are today, all time.
struct Page {
    std::array<std::string, 2> best, average, games;
    std::string speed, continues;
};
Page pageOf(const Settings& s, int page);

// The average of `sum` over `games` rounded to two decimals, halves up, in its shortest
// form ("3.33", "2.5", "12"); "0" without games.
std::string averageText(std::int64_t sum, std::int64_t games);

// How far the today and all-time labels of a row (1..3) sit inwards from the ends of its
// heading, in the given language.
double labelOffset(const std::string& language, int row);

}  // namespace game::stats
