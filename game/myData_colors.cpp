// The palette's tables and the colour pairs of a run.
#include "game/Game.h"
#include "game/myData.h"

namespace game {

namespace palette {
using namespace engine;
// The outer index picks one of three rows, the inner one a pair from 0 to 5. Like the tables
// below, it is built on the first call and then kept, so the reference stays valid.
const std::array<std::array<ColorPair, 6>, 3>& titleColors() {
    static const std::array<std::array<ColorPair, 6>, 3> t{{
        {colorsSet1, colorsSet2, colorsSet3, colorsSet4, colorsSet5, colorsSet12},
        {revCol1, revCol2, revCol3, revCol4, revCol5, revCol6},
        {hcCol1, hcCol2, hcCol3, hcCol4, hcCol5, hcCol6},
    }};
    return t;
}
std::string symbolImage(const Color& c) {
    // Shapes far apart even when small: no two share three quarters of their pixels.
    static const std::array<std::pair<Color, const char*>, 6> shapes{{{cyan, "circle"},
                                                                    {magenta, "triangle"},
                                                                    {yellow, "star"},
                                                                    {blue, "ring"},
                                                                    {red, "cross"},
                                                                    {green, "bar"}}};
    // The match is exact: cyan gives images/symbols/circle.png, and a colour outside the six gives
    // an empty string, which callers must expect.
    for (const auto& [col, shape] : shapes)
        if (col == c) return std::string("images/symbols/") + shape + ".png";
    return {};
}

const std::array<Color, 6>& hsTitleColArray() {
    static const std::array<Color, 6> t{green, cyan, magenta, yellow, blue, red};
    return t;
}
const std::array<Color, 6>& hsColorArray() {
    static const std::array<Color, 6> t{green, red, blue, yellow, magenta, cyan};
    return t;
}
const std::array<Color, 4>& hsColors() {
    static const std::array<Color, 4> t{cyan, magenta, yellow, green};
    return t;
}
const std::array<Color, 3>& modesColorsArray() {
    static const std::array<Color, 3> t{cyan, green, red};
    return t;
}
// Runs parallel to modesColorsArray: index 1 is green there and darkGreen here, so reorder both
// together.
const std::array<Color, 3>& modesTxtColorsArray() {
    static const std::array<Color, 3> t{darkCyan, darkGreen, darkRed};
    return t;
}
const std::array<Color, 5>& txtColorsArray() {
    static const std::array<Color, 5> t{green, cyan, yellow, magenta, white};
    return t;
}
// Follows the order of txtColorsArray in dark shades; white has no counterpart, so index 4 is
// valid only there.
const std::array<Color, 4>& menuTxtFillArray() {
    static const std::array<Color, 4> t{darkGreen, darkCyan, darkYellow, darkMagenta};
    return t;
}
const std::array<std::array<Color, 3>, 4>& statsColorsArray() {
    static const std::array<std::array<Color, 3>, 4> t{{
        {red, yellow, green}, {cyan, magenta, blue}, {green, yellow, cyan}, {red, yellow, green}}};
    return t;
}
const std::array<Color, 4>& highestSpeedColors() {
    static const std::array<Color, 4> t{cyan, yellow, magenta, cyan};
    return t;
}
const std::array<Color, 4>& contColors() {
    static const std::array<Color, 4> t{magenta, green, red, magenta};
    return t;
}
const std::array<Color, 3>& statsColors() {
    static const std::array<Color, 3> t{cyan, yellow, green};
    return t;
}
// Counts the channels that are exactly equal, 0 to 3. (0, 255, 255) and (255, 0, 255) share only
// the last, which gives 1.
int agreement(const Color& a, const Color& b) { return (a.r == b.r) + (a.g == b.g) + (a.b == b.b); }
}  // namespace palette

// Keeps the index within 0 to 5 for the four lookups below: wave 0 reads the first entry, wave 9
// the sixth.
static int tableIndex(int wave) { return std::clamp(wave, 1, 6) - 1; }
double MyData::speedFor(int mode, int wave) const {
    return (mode == 3 ? hcSpeed : normSpeed)[static_cast<std::size_t>(tableIndex(wave))];
}
std::int64_t MyData::intervalFor(int mode, int wave) const {
    return (mode == 3 ? hcInterval : normInterval)[static_cast<std::size_t>(tableIndex(wave))];
}
int MyData::seqMinFor(int mode, int wave) const {
    return (mode == 3 ? oneSeqMinArrayHC : oneSeqMinArray)[static_cast<std::size_t>(tableIndex(wave))];
}
int MyData::seqMaxFor(int mode, int wave) const {
    return (mode == 3 ? oneSeqMaxArrayHC : oneSeqMaxArray)[static_cast<std::size_t>(tableIndex(wave))];
}

namespace mydata {

using namespace palette;

// Takes two colours out of the pool without putting them back, so a pool without repeats gives two
// different ones. It is refilled only when empty and must hold an even number, or the second take
// would find nothing. Each take uses one board draw, so extra or reordered calls change the
// colours a seeded run shows.
ColorPair drawPair(Game& g) {
    auto& pool = g.myData.tempColors;
    if (pool.empty()) pool = standardColors();
    auto take = [&] {
        int i = g.boardRandom(1, static_cast<int>(pool.size())) - 1;
        engine::Color c = pool[static_cast<std::size_t>(i)];
        pool.erase(pool.begin() + i);
        return c;
    };
    engine::Color a = take();
    engine::Color b = take();
    return {a, b};
}

// Slot 0 stays blank, slot 1 is the mode's first pair, slot 2 is drawn by chooseFirstColor and
// slot 3 is fixed. tempColors is not refilled, so a run goes on with the pool as it stands.
void resetColors(Game& g) {
    MyData& d = g.myData;
    switch (runMode(g)) {
        case 1:
            d.colorSetArray = {ColorPair{}, colorsSet1, ColorPair{}, colorsSet4};
            d.tuteColors = {ColorPair{}, colorsSet1, colorsSet3, colorsSet6, colorsSet4, colorsSet6, colorsSet1};
            break;
        case 2:
            d.colorSetArray = {ColorPair{}, colorsSet6, ColorPair{}, colorsSet4};
            d.tuteColors = {ColorPair{}, colorsSet6, colorsSet12, colorsSet2, colorsSet10, colorsSet6, colorsSet1};
            break;
        case 3:
            d.colorSetArray = {ColorPair{}, colorsSet13, ColorPair{}, colorsSet4};
            d.tuteColors = {ColorPair{}, colorsSet13, colorsSet5, colorsSet1, colorsSet9, colorsSet6, colorsSet1};
            break;
        default:
            // An unknown mode becomes normal; the lists of the last reset stay.
            d.settings.mode = 1;
            break;
    }
    if (d.colorSetArray.size() < 4) {
        // Nothing was ever set (an unknown mode at the very first reset): use normal's lists.
        d.colorSetArray = {ColorPair{}, colorsSet1, ColorPair{}, colorsSet4};
        d.tuteColors = {ColorPair{}, colorsSet1, colorsSet3, colorsSet6, colorsSet4, colorsSet6, colorsSet1};
    }
    d.colors = d.colorSetArray[1];
    d.numColors = 2;
    d.triggerCount = 0;
    d.cycleCount = 0;
    d.gateSpeed = 200;
    d.changeColorsInterval = 5;
    d.changeInterval = 0;
    d.gateColorCount = 1;
    // Must be set before chooseFirstColor, which compares with it and raises numColors from 2 to
    // 3, the last filled slot.
    d.referencePair = d.colorSetArray[1];
    chooseFirstColor(g);
}

void chooseFirstColor(Game& g) {
    MyData& d = g.myData;
    const auto& [p, q] = d.referencePair;
    for (;;) {
        auto [a, b] = drawPair(g);
        // Two matches refuse a draw. The reference pair with its colours swapped makes both b == p
        // and a == q true, so another is drawn; the refused colours stay out of the pool.
        int held = (agreement(a, p) == 1) + (agreement(b, q) == 2) + (b == p) + (a == q);
        if (held >= 2) continue;
        d.colorSetArray[2] = {a, b};
        d.numColors += 1;
        return;
    }
}

void changeColor(Game& g) {
    MyData& d = g.myData;
    if (d.gateColorCount != d.numColors) return;
    for (int attempt = 0; attempt < 5; ++attempt) {
        ColorPair pair = drawPair(g);
        const auto& [a, b] = pair;
        const auto& [p, q] = d.referencePair;
        int sum = agreement(a, p) + agreement(b, q) + agreement(b, p) + agreement(a, q);
        // A repeat of the reference pair, in either order, whose two colours share two channels
        // gives 3 + 3 + 2 + 2 = 10. Two further colours are then drawn and dropped, so such a
        // round takes four.
        if (sum == 10) {
            drawPair(g);
            continue;
        }
        d.numColors += 1;
        // numColors is an index, so the list needs one entry more. With 4 entries and numColors
        // just raised to 4, it grows to 5 and the pair goes into slot 4.
        if (static_cast<int>(d.colorSetArray.size()) <= d.numColors) d.colorSetArray.resize(static_cast<std::size_t>(d.numColors) + 1);
        d.colorSetArray[static_cast<std::size_t>(d.numColors)] = pair;
        d.referencePair = pair;
    }
}

}  // namespace mydata
}  // namespace game
