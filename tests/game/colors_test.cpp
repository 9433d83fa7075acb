// The colour pairs of a run: the per-mode lists, the first random pair and the batches that the
// gate generator asks for, all drawn from the one pool that lives as long as the app.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/Game.h"
#include "support/Driver.h"

namespace {

using namespace game::palette;
using game::ColorPair;
using testsupport::Driver;

// The six saturated colours in the pool's order, as values.
const engine::Color kSix[6] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
// Finds a colour by exact equality and gives its place, 0 to 5, or -1 for white, a dark shade or
// another colour outside the six. The places follow standardColors(), whose order the palette test
// pins, so pairs can be kept as plain ints below.
int indexOf(const engine::Color& c) {
    auto it = std::find(std::begin(kSix), std::end(kSix), c);
    return it == std::end(kSix) ? -1 : static_cast<int>(it - std::begin(kSix));
}
// A colour outside the six gives "?", since indexOf() returns -1 there and the table must not be
// read with it.
const char* colourName(const engine::Color& c) {
    static const char* const names[] = {"cyan", "magenta", "yellow", "blue", "red", "green"};
    int i = indexOf(c);
    return i < 0 ? "?" : names[i];
}
// Keeps the order of the pair: {cyan, magenta} gives "cyan/magenta" and its mirror "magenta/cyan",
// so comparing names compares ordered pairs.
std::string colourName(const ColorPair& p) { return std::string(colourName(p[0])) + "/" + colourName(p[1]); }
// Ignores the order, because a draw of the reference's two colours may come out either way round.
bool sameColours(const ColorPair& a, const ColorPair& b) {
    return (a[0] == b[0] && a[1] == b[1]) || (a[0] == b[1] && a[1] == b[0]);
}
// Adds the channel agreement of the four cross pairings, so swapping the colours of either pair
// changes nothing. A colour agrees with itself in 3 channels. Green/yellow against itself gives 3
// + 3 + 2 + 2 = 10, cyan/magenta 3 + 3 + 1 + 1 = 8. Among the six colours, 10 is reached only when
// both pairs hold the same two colours and these agree in two channels.
int agreementSum(const ColorPair& drawn, const ColorPair& ref) {
    return agreement(drawn[0], ref[0]) + agreement(drawn[1], ref[1]) + agreement(drawn[1], ref[0]) +
           agreement(drawn[0], ref[1]);
}

// The palette and every fixed table the screens read, as values.
TEST(Palette, ColoursPairsAndTablesHoldTheirValues) {
    // The dark shades share the level 73 of 255. The expected values are spelled out as literals
    // and not taken from the palette's own names, so a changed constant shows up as a difference.
    constexpr double k = 73 / 255.0;
    constexpr engine::Color C{0, 1, 1}, M{1, 0, 1}, Y{1, 1, 0}, B{0, 0, 1}, R{1, 0, 0}, G{0, 1, 0}, Wh{1, 1, 1};
    constexpr engine::Color dC{0, k, k}, dM{k, 0, k}, dY{k, k, 0}, dG{0, k, 0}, dR{k, 0, 0};
    using V = std::vector<engine::Color>;
    EXPECT_EQ(standardColors(), (V{C, M, Y, B, R, G}));
    EXPECT_EQ((V{cyan, magenta, yellow, blue, red, green, white}), (V{C, M, Y, B, R, G, Wh}));
    EXPECT_EQ((V{darkCyan, darkMagenta, darkYellow, darkGreen, darkRed}), (V{dC, dM, dY, dG, dR}));
    // The order within a pair counts: colorsSet2 is red/green and colorsSet3 its mirror, and
    // swapping them would fail here.
    const std::vector<std::pair<ColorPair, ColorPair>> pairs = {
        {colorsSet1, {C, M}},  {colorsSet2, {R, G}},  {colorsSet3, {G, R}}, {colorsSet4, {Y, B}}, {colorsSet5, {B, Y}},
        {colorsSet6, {G, Y}},  {colorsSet9, {C, G}},  {colorsSet10, {R, G}}, {colorsSet12, {M, C}}, {colorsSet13, {R, M}},
        {revCol1, {G, Y}},     {revCol2, {C, R}},     {revCol3, {R, C}},    {revCol4, {M, G}},    {revCol5, {G, M}},
        {revCol6, {Y, G}},     {hcCol1, {R, M}},      {hcCol2, {C, B}},     {hcCol3, {B, C}},     {hcCol4, {Y, G}},
        {hcCol5, {G, Y}},      {hcCol6, {M, R}},
    };
    for (std::size_t i = 0; i < pairs.size(); ++i) EXPECT_EQ(pairs[i].first, pairs[i].second) << "pair " << i;
    // One row per title list, by value: the first equals colorsSet1 to colorsSet5 and colorsSet12,
    // the second revCol1 to revCol6, the third hcCol1 to hcCol6. A change to one of those pairs
    // may have to be made here too.
    const std::array<std::array<ColorPair, 6>, 3> title{{
        {{{C, M}, {R, G}, {G, R}, {Y, B}, {B, Y}, {M, C}}},
        {{{G, Y}, {C, R}, {R, C}, {M, G}, {G, M}, {Y, G}}},
        {{{R, M}, {C, B}, {B, C}, {Y, G}, {G, Y}, {M, R}}},
    }};
    EXPECT_EQ(titleColors(), title);
    // The tables differ in length, so each is copied into a vector to be compared with a plain
    // list; a missing or extra entry then fails as well.
    const auto vec = [](const auto& a) { return V(a.begin(), a.end()); };
    EXPECT_EQ(vec(hsTitleColArray()), (V{G, C, M, Y, B, R}));
    EXPECT_EQ(vec(hsColorArray()), (V{G, R, B, Y, M, C}));
    EXPECT_EQ(vec(hsColors()), (V{C, M, Y, G}));
    EXPECT_EQ(vec(modesColorsArray()), (V{C, G, R}));
    EXPECT_EQ(vec(modesTxtColorsArray()), (V{dC, dG, dR}));
    EXPECT_EQ(vec(txtColorsArray()), (V{G, C, Y, M, Wh}));
    EXPECT_EQ(vec(menuTxtFillArray()), (V{dG, dC, dY, dM}));
    const std::array<std::array<engine::Color, 3>, 4> stats{{{R, Y, G}, {C, M, B}, {G, Y, C}, {R, Y, G}}};
    EXPECT_EQ(statsColorsArray(), stats);
    EXPECT_EQ(vec(highestSpeedColors()), (V{C, Y, M, C}));
    EXPECT_EQ(vec(contColors()), (V{M, G, R, M}));
    EXPECT_EQ(vec(statsColors()), (V{C, Y, G}));
}

// Each test gets its own started game. Within a test the pool, the lists and the reference pair
// stay in MyData from one call to the next, so a test sets the fields it depends on before it
// calls.
class ColorSets : public ::testing::Test {
protected:
    void SetUp() override { d.start(); }
    game::Game& g() { return d.runner().game(); }
    game::MyData& md() { return g().myData; }
    Driver d;
};

TEST_F(ColorSets, ResetBuildsTheModesLists) {
    struct Case {
        int mode;
        ColorPair first;
        std::vector<ColorPair> tute;
    };
    // The tutorial list opens with the mode's first pair, and its last two entries are colorsSet6
    // and colorsSet1 in each of the three modes.
    const Case cases[] = {
        {1, colorsSet1, {colorsSet1, colorsSet3, colorsSet6, colorsSet4, colorsSet6, colorsSet1}},
        {2, colorsSet6, {colorsSet6, colorsSet12, colorsSet2, colorsSet10, colorsSet6, colorsSet1}},
        {3, colorsSet13, {colorsSet13, colorsSet5, colorsSet1, colorsSet9, colorsSet6, colorsSet1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        game::MyData& m = md();
        m.settings.mode = c.mode;
        // These fields get values a reset must not leave behind, for example 290 for a speed that
        // has to come back as 200; otherwise the checks below could pass on what start-up had set.
        m.gateSpeed = 290;
        m.cycleCount = 9;
        m.changeInterval = 2;
        m.changeColorsInterval = 1;
        m.gateColorCount = 7;
        m.triggerCount = 6;
        game::mydata::resetColors(g());
        // Pairs are counted from 1 and entry 0 is not a pair in use, so three pairs make a size of
        // 4. Entry 1 is the mode's own pair, entry 2 a random one and entry 3 colorsSet4.
        ASSERT_EQ(m.colorSetArray.size(), 4u);
        EXPECT_EQ(colourName(m.colorSetArray[1]), colourName(c.first));
        EXPECT_EQ(colourName(m.colorSetArray[3]), colourName(colorsSet4));
        // The random pair cannot be known in advance, so the test asks only that its first colour
        // is one of the six and that the two differ.
        EXPECT_NE(indexOf(m.colorSetArray[2][0]), -1);
        EXPECT_NE(m.colorSetArray[2][0], m.colorSetArray[2][1]);
        // Counted from 1 as well: six tutorial pairs in seven entries, hence the i + 1 below.
        ASSERT_EQ(m.tuteColors.size(), 7u);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(colourName(m.tuteColors[i + 1]), colourName(c.tute[i])) << i + 1;
        EXPECT_EQ(colourName(m.colors), colourName(c.first));
        EXPECT_EQ(colourName(m.referencePair), colourName(c.first));
        EXPECT_EQ(m.numColors, 3);
        EXPECT_EQ(m.triggerCount, 0);
        EXPECT_EQ(m.cycleCount, 0);
        EXPECT_EQ(m.gateSpeed, 200);
        EXPECT_EQ(m.changeColorsInterval, 5);
        EXPECT_EQ(m.changeInterval, 0);
        EXPECT_EQ(m.gateColorCount, 1);
    }
    // A mode outside 1 to 3 becomes normal; the lists of the last reset (mode 3 here) stay.
    md().settings.mode = 7;
    // The fallback changes the mode but builds no lists in the same call. The mode therefore reads
    // 1 while the current pair still comes from mode 3's list, colorsSet13.
    game::mydata::resetColors(g());
    EXPECT_EQ(md().settings.mode, 1);
    EXPECT_EQ(colourName(md().colorSetArray[1]), colourName(colorsSet13));
    EXPECT_EQ(colourName(md().tuteColors[2]), colourName(colorsSet5));
    EXPECT_EQ(colourName(md().colors), colourName(colorsSet13));
}

// Over many resets from a full pool, the first random pair takes every ordered pair except the
// ones the mode rejects; a rejected pair's colours leave the pool with it.
TEST_F(ColorSets, FirstRandomPairSkipsWhatTheModeRejects) {
    struct Case {
        int mode;
        std::vector<ColorPair> rejected;
    };
    // The pairs are ordered: mode 1 rejects magenta/cyan but takes cyan/magenta. Of the 6 * 5 = 30
    // ordered pairs, mode 1 rejects 8 and leaves 22; modes 2 and 3 reject 7 each and leave 23.
    const Case cases[] = {
        {1,
         {{magenta, cyan}, {magenta, yellow}, {magenta, blue}, {magenta, red}, {magenta, green}, {yellow, cyan},
          {yellow, blue}, {yellow, red}}},
        {2, {{cyan, green}, {magenta, green}, {yellow, red}, {yellow, green}, {blue, red}, {blue, green}, {red, green}}},
        {3, {{cyan, red}, {magenta, blue}, {magenta, red}, {yellow, red}, {blue, red}, {green, blue}, {green, red}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        std::set<std::pair<int, int>> rejected, allowed, seen;
        for (auto& p : c.rejected) rejected.insert({indexOf(p[0]), indexOf(p[1])});
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b)
                if (a != b && !rejected.count({a, b})) allowed.insert({a, b});
        md().settings.mode = c.mode;
        int discards = 0;
        // At most 23 pairs are allowed, so 3000 resets give each well over a hundred chances on
        // average, and a pair missing from `seen` points to the rule and not to luck.
        for (int i = 0; i < 3000; ++i) {
            // A reset does not refill a pool that still holds colours, so the six are put back by
            // hand; otherwise each round would depend on the one before.
            md().tempColors = standardColors();
            game::mydata::resetColors(g());
            const ColorPair got = md().colorSetArray[2];
            seen.insert({indexOf(got[0]), indexOf(got[1])});
            ASSERT_EQ(md().numColors, 3);
            const auto& pool = md().tempColors;
            // Taking the first draw leaves 6 - 2 = 4 colours, and one discard before it leaves 2.
            // Only with 2 left can the discarded colours be worked out, so the other rounds count
            // towards `seen` alone.
            if (pool.size() != 2) continue;
            // One draw was discarded: its two colours are in neither the pair nor the pool.
            std::vector<int> gone;
            for (int k = 0; k < 6; ++k) {
                engine::Color col = standardColors()[static_cast<std::size_t>(k)];
                if (col != got[0] && col != got[1] && std::find(pool.begin(), pool.end(), col) == pool.end())
                    gone.push_back(k);
            }
            ASSERT_EQ(gone.size(), 2u);
            // What is missing tells the two colours but not the order they were drawn in, so
            // either order may be the rejected one.
            EXPECT_TRUE(rejected.count({gone[0], gone[1]}) || rejected.count({gone[1], gone[0]}))
                << colourName(standardColors()[static_cast<std::size_t>(gone[0])]) << " and "
                << colourName(standardColors()[static_cast<std::size_t>(gone[1])]);
            ++discards;
        }
        EXPECT_EQ(seen, allowed);
        // Without a single discard the checks inside the loop would never have run, and the test
        // would prove nothing about them.
        EXPECT_GT(discards, 0);
    }
}

TEST_F(ColorSets, BatchDiscardsThePairOfTheReferenceColoursWhenTheyAgreeInTwoChannels) {
    struct Case {
        const char* name;
        ColorPair ref;
        bool rejected;   // a draw of the reference's two colours is thrown away
    };
    // A draw is thrown away when its agreement sum with the reference is 10. Drawing the
    // reference's own colours gives 6 plus twice their agreement: two channels make 10, one makes
    // 8 and none makes 6, so only the first two cases are rejected.
    const Case cases[] = {
        {"green and yellow, two channels", {green, yellow}, true},
        {"cyan and blue, two channels", {cyan, blue}, true},
        {"cyan and magenta, one channel", {cyan, magenta}, false},
        {"red and cyan, no channel", {red, cyan}, false},
    };
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            game::MyData& m = md();
            // Seeding the board's generator makes each round repeatable, so the seed in the trace
            // is enough to run a failure again.
            g().myData.boardRng.seed(seed);
            m.colorSetArray = {ColorPair{}, colorsSet1, colorsSet2, colorsSet4};
            m.numColors = 3;
            // A batch is added only once the gates have reached the last pair, so this has to
            // match numColors; with 1 or 2 the call would do nothing.
            m.gateColorCount = 3;
            m.referencePair = c.ref;
            // The first attempt can only draw the reference's two colours.
            m.tempColors = {c.ref[0], c.ref[1]};
            game::mydata::changeColor(g());

            // Of five attempts each adds one pair or none. In the rejected cases the first is sure
            // to be lost, which is why at most 4 are added there.
            const int added = m.numColors - 3;
            ASSERT_GE(added, 1);
            ASSERT_EQ(m.colorSetArray.size(), static_cast<std::size_t>(m.numColors) + 1);
            EXPECT_EQ(sameColours(m.colorSetArray[4], c.ref), !c.rejected);
            if (c.rejected) {
                EXPECT_LE(added, 4);
            }
            // Five attempts and one extra draw per discarded one, from a pool of two that refills
            // only when empty: what is left tells how many pairs were drawn.
            const int draws = 5 + (5 - added);
            // The first draw empties the pool of two, the second refills it to six and leaves 4,
            // the third leaves 2, the fourth 0, and so on in threes. Five draws give left[4 % 3] =
            // 4, six give left[5 % 3] = 2.
            const std::size_t left[] = {0, 4, 2};
            EXPECT_EQ(m.tempColors.size(), left[(draws - 1) % 3]);
            ColorPair ref = c.ref;
            // Each accepted pair becomes the reference for the next draw, so the new pairs are
            // checked against their predecessor, starting from the case's own. The last one must
            // be what the game keeps as its reference.
            for (int i = 4; i <= m.numColors; ++i) {
                const ColorPair& p = m.colorSetArray[static_cast<std::size_t>(i)];
                EXPECT_NE(p[0], p[1]);
                EXPECT_NE(agreementSum(p, ref), 10) << colourName(p) << " after " << colourName(ref);
                ref = p;
            }
            EXPECT_EQ(colourName(m.referencePair), colourName(ref));
        }
    }
}

// The pool outlives runs: a reset draws from whatever the last run left, refilling only once
// the pool is empty.
TEST_F(ColorSets, ResetDrawsFromWhatThePoolStillHolds) {
    struct Case {
        std::vector<engine::Color> pool;
        std::size_t leftAfter;
    };
    // A reset takes one pair, so two colours leave 0 and three leave 1. A refill before the draw
    // would leave 4 of six and could bring in colours that were not in the pool, which the loop
    // below would catch.
    const Case cases[] = {
        {{blue, green}, 0},
        {{green, blue, red}, 1},   // mode 1 takes any pair of these three
    };
    md().settings.mode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pool.size()) + " colours in the pool");
        md().tempColors = c.pool;
        game::mydata::resetColors(g());
        const ColorPair got = md().colorSetArray[2];
        EXPECT_EQ(md().tempColors.size(), c.leftAfter);
        for (const auto& col : got)
            EXPECT_NE(std::find(c.pool.begin(), c.pool.end(), col), c.pool.end()) << colourName(got);
    }
}

// With three pairs in the list, gates at the first or second must leave everything as it was. The
// full pool makes even a draw that adds no pair visible, since it would take two of the six
// colours. The batch test above covers the count of 3, where pairs are added.
TEST_F(ColorSets, BatchWaitsForTheGatesToReachTheLastPair) {
    game::MyData& m = md();
    m.colorSetArray = {ColorPair{}, colorsSet1, colorsSet2, colorsSet4};
    m.numColors = 3;
    m.referencePair = colorsSet2;
    m.tempColors = standardColors();
    for (int gateColorCount : {1, 2}) {
        m.gateColorCount = gateColorCount;
        game::mydata::changeColor(g());
        EXPECT_EQ(m.numColors, 3);
        EXPECT_EQ(m.colorSetArray.size(), 4u);
        EXPECT_EQ(colourName(m.referencePair), colourName(colorsSet2));
        EXPECT_EQ(m.tempColors.size(), 6u);
    }
}

}  // namespace
