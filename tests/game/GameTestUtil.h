#pragma once
// Shared helpers of the game tests: a started game with fakes, the record on disk, the
// build configuration as shipped.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/KeyFocus.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlCanvas.h"
#include "support/Driver.h"

namespace gametest {

using json = nlohmann::json;
using platform::Folder;
using testsupport::Driver;
using testsupport::DriverOptions;

inline game::Game& gameOf(Driver& d) { return d.runner().game(); }

// Steps the game until `done` holds; false when `maxMs` of virtual time ran out first.
inline bool stepUntil(Driver& d, const std::function<bool()>& done, std::int64_t maxMs) {
    for (const std::int64_t end = d.now() + maxMs; !done(); d.advance(1))
        if (d.now() >= end) return false;
    return true;
}

// Steps the game as far towards `t` as whole 60 Hz steps go without passing it: the last frame
// at or before `t`, where a thing due at t + 1 has not happened yet.
inline void stepUpTo(Driver& d, std::int64_t t) {
    while (d.now() + 17 <= t) d.advance(1);
}

// How often the audio service played the sound of an operation ("buttonSound", ...) since
// start-up, through the mixer or as an event sound.
inline int soundsPlayed(Driver& d, const std::string& op) {
    const auto& sounds = gameOf(d).sfx.sounds;
    const auto& audio = d.fakes.audio;
    int n = 0;
    for (const std::string& key : {game::soundOf(op), game::soundOf(op) + "Droid"}) {
        auto it = sounds.find(key);
        if (it == sounds.end() || it->second <= 0) continue;
        auto id = static_cast<std::size_t>(it->second);
        const std::string& path = id > 1000 ? audio.loadedEvents.at(id - 1001) : audio.loaded.at(id - 1);
        n += static_cast<int>(std::count(audio.played.begin(), audio.played.end(), path));
    }
    return n;
}

// A driver without a renderer, on the device a model name and pixel size describe.
inline DriverOptions onDevice(const std::string& model, int pixelW, int pixelH) {
    DriverOptions o;
    o.model = model;
    o.pixelW = pixelW;
    o.pixelH = pixelH;
    o.canvas = false;
    return o;
}

// The record as the file holds it; a discarded value when the file is missing or not JSON.
inline json savedRecord(Driver& d) {
    auto text = d.fakes.files.read(Folder::Documents, "settings.json");
    if (!text) return json(json::value_t::discarded);
    return json::parse(*text, nullptr, false);
}

inline void storeRecord(Driver& d, const std::string& text) {
    ASSERT_TRUE(d.fakes.files.writeAtomic(Folder::Documents, "settings.json", text));
}

// Files of the documents folder, other than the record itself, that hold exactly `bytes`.
inline std::vector<std::string> copiesOf(Driver& d, const std::string& bytes) {
    std::vector<std::string> found;
    for (auto& e : std::filesystem::directory_iterator(std::filesystem::path(d.fakes.files.root()) / "documents")) {
        std::string name = e.path().filename().string();
        if (name == "settings.json") continue;
        auto text = d.fakes.files.read(Folder::Documents, name, 64u << 20);
        if (text && *text == bytes) found.push_back(name);
    }
    return found;
}

inline int installReports(const Driver& d) {
    int n = 0;
    for (auto& c : d.fakes.http.calls) n += c.url.find("track_install.php") != std::string::npos;
    return n;
}

// The install report sent in this driver's lifetime, or nullptr.
inline const testsupport::HttpCall* installReport(const Driver& d) {
    for (auto& c : d.fakes.http.calls)
        if (c.url.find("track_install.php") != std::string::npos) return &c;
    return nullptr;
}

// The build configuration exactly as shipped with the assets.
inline json buildConfig() {
    std::ifstream in(platform::findAssetDir() + "/data/build.json");
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str(), nullptr, false);
}

// Every field of a new record, with its new-record value.
inline json newRecord(const std::string& stamp, const std::string& language) {
    json j = {{"version", 1},           {"mode", 1},
              {"sfxOn", true},          {"loadTute", true},
              {"symbolsOn", false},
              {"language", language},   {"pushShown", false},
              {"resetStatsDate", stamp}, {"rateCount", 0},
              {"hasRated", false},      {"highestSpeed", "S1"},
              {"highestSpeedRev", "S1"}, {"highestSpeedHc", "S1"}};
    for (const char* n : {"totalGames", "normalGames", "reverseGames", "hcGames", "lastScore", "bestScore",
                          "revBestScore", "hcBestScore", "totalScores", "totalScoresRev", "totalScoresHc",
                          "continueCount", "continueCountRev", "continueCountHc", "totalGamesToday",
                          "totalGamesTodayNorm", "totalGamesTodayRev", "totalGamesTodayHc", "bestScoreToday",
                          "bestScoreTodayRev", "bestScoreTodayHc", "totalScoresToday", "totalScoresTodayRev",
                          "totalScoresTodayHc"})
        j[n] = 0;
    j["playsBooleans"] = std::vector<bool>(8, false);
    for (const char* n : {"pointsBooleans", "pointsBooleansRev", "pointsBooleansHc", "speedBooleans",
                          "speedBooleansRev", "speedBooleansHc", "continueBooleans"})
        j[n] = std::vector<bool>(6, false);
    return j;
}

// The contrast, as WCAG reckons it, of what is drawn inside `b` (content units) on the frame
// as the player sees it: the pixel that stands out most against the most common colour there,
// which is what lies behind a text drawn in it.
inline double drawnContrast(Driver& d, const engine::Bounds& b) {
    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    if (!d.runner().readFrame(px, w, h) || !d.runner().canvas()) return 0;
    const auto* c = d.runner().canvas();
    const SDL_Rect cr = c->contentRect();
    const double s = c->scale();
    const int x0 = std::max(0, static_cast<int>(cr.x + b.x0 * s)), x1 = std::min(w, static_cast<int>(cr.x + b.x1 * s));
    const int y0 = std::max(0, static_cast<int>(cr.y + b.y0 * s)), y1 = std::min(h, static_cast<int>(cr.y + b.y1 * s));
    auto lum = [](std::uint32_t v) {
        auto lin = [](double c8) {
            const double c = c8 / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin((v >> 16) & 255) + 0.7152 * lin((v >> 8) & 255) + 0.0722 * lin(v & 255);
    };
    std::map<std::uint32_t, int> count;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ++count[px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x] & 0xffffff];
    if (count.empty()) return 0;
    const auto back = std::max_element(count.begin(), count.end(), [](auto& a, auto& b2) { return a.second < b2.second; });
    const double lb = lum(back->first);
    double best = 1;
    for (const auto& [v, n] : count) {
        const double l = lum(v);
        best = std::max(best, (std::max(l, lb) + 0.05) / (std::min(l, lb) + 0.05));
    }
    return best;
}

}  // namespace gametest
