// A run of the game, driven in virtual time: the gate generator and its colour rhythm, taps and
// swaps, judging, waves, the board of each mode, pause and the quit prompt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DemoPlayer.h"
#include "engine/Physics.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/scenes/gameplay.h"
#include "GameTestUtil.h"
#include "support/Driver.h"

namespace {

using testsupport::Driver;
using testsupport::DriverOptions;

constexpr double kFrame = 17;   // longest engine step, ms: the resolution of what a test sees between steps

std::string nameOf(const engine::Color& c) {
    using namespace game::palette;
    const std::pair<engine::Color, const char*> names[] = {{cyan, "cyan"}, {magenta, "magenta"}, {yellow, "yellow"},
                                                           {blue, "blue"}, {red, "red"},         {green, "green"}};
    for (auto& [col, n] : names)
        if (col == c) return n;
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
std::string nameOf(const game::ColorPair& p) { return nameOf(p[0]) + "/" + nameOf(p[1]); }

double vyOf(Driver& d, const game::GatePtr& h) {
    double vx = 0, vy = 0;
    d.engine().physics().velocity(h->body, vx, vy);
    return vy;
}

// A started app on a 16:9 Android phone (content 320 x 569) and one run in it.
class GameplayRun : public ::testing::Test {
protected:
    // Starts the app, puts it in `mode` and enters a run from the title; stands at the moment the
    // run's scene has appeared (the show's did phase), which `did` holds.
    void begin(int mode = 1, std::uint32_t seed = 7) {
        DriverOptions o = device;
        o.seed = seed;
        d = std::make_unique<Driver>(o);
        d->start();
        data().settings.mode = mode;
        data().settings.loadTute = false;   // a normal run; the tutorial has tests of its own
        d->advance(3400);
        ASSERT_EQ(d->currentScene(), "title");
        W = d->engine().contentW();
        H = d->engine().contentH();
        ASSERT_EQ(W, 320);
        ASSERT_EQ(H, 569);
        // When each gate pair was born, to a step.
        d->engine().onFrame([this] {
            if (auto* g = run())
                while (births.size() * 2 < g->gateList.size()) births.push_back(d->now());
        });
        ASSERT_NO_FATAL_FAILURE(enterRun());
    }

    // From the title: tap it and wait until the run's scene has appeared.
    void enterRun() {
        births.clear();
        auto play = testsupport::findNamed(d->engine().sceneLayer(), "playBu");
        ASSERT_TRUE(play);
        d->tap(play->x, play->y);
        const std::int64_t limit = d->now() + 1000;
        while (d->currentScene() != "gameplay") {
            ASSERT_LT(d->now(), limit) << "the title did not hand over to the run";
            d->advance(1);
        }
        did = d->now() + 300;   // the cross-fade's length
        if (stopInFade) return;
        advanceTo(0);
        ASSERT_FALSE(d->engine().scenes().transitioning());
        ASSERT_NE(run(), nullptr);
    }

    bool stopInFade = false;   // enterRun returns as the cross-fade begins
    DriverOptions device;      // the phone begin() starts on

    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }
    game::MyData& data() { return d->runner().game().myData; }
    int sounds(const std::string& name) {
        return gametest::soundsPlayed(*d, name);
    }
    void advanceTo(std::int64_t msAfterDid) {
        while (d->now() < did + msAfterDid) d->advance(1);
    }
    void tapPad() { d->tap(W / 2, H / 2); }

    // The left half of the nearest pair still coming towards the caterpillar.
    game::GatePtr comingLeft() {
        auto* g = run();
        if (!g) return nullptr;
        const double by = g->visibleBlock1->y;
        game::GatePtr best;
        double bestAhead = 1e18;
        for (std::size_t i = 0; i + 1 < g->gateList.size(); i += 2) {
            const auto& h = g->gateList[i];
            double vy = h->dead ? 0 : vyOf(*d, h);
            if (vy == 0) continue;
            double ahead = vy < 0 ? h->obj->y - by : by - h->obj->y;
            if (ahead > 0 && ahead < bestAhead) {
                bestAhead = ahead;
                best = h;
            }
        }
        return best;
    }
    // A passed pair still recoiling, or the run frozen: no tap is safe.
    bool somethingStopped() {
        auto* g = run();
        if (!g) return true;
        for (auto& h : g->gateList)
            if (!h->dead && vyOf(*d, h) == 0) return true;
        return false;
    }
    // Steps on like a careful player, tapping whenever the next pair needs the other order,
    // until `done` holds; false when `maxMs` ran out first.
    bool playUntil(const std::function<bool()>& done, std::int64_t maxMs) {
        const std::int64_t end = d->now() + maxMs;
        while (!done()) {
            if (d->now() >= end) return false;
            d->advance(1);
            auto* g = run();
            if (!g || g->gameOver || !data().allowTap || somethingStopped()) continue;
            if (auto next = comingLeft(); next && next->id != g->leftTailColor) tapPad();
        }
        return true;
    }
    // Makes the caterpillar match (or not) the pair whose left half is `left`.
    void setCaterpillarFor(const game::GatePtr& left, bool match) {
        ASSERT_TRUE(data().allowTap);
        if ((left->id == run()->leftTailColor) != match) {
            tapPad();
            d->advance(120);
        }
        ASSERT_EQ(left->id == run()->leftTailColor, match);
    }
    // Steps until `done` holds, without tapping.
    bool stepUntil(const std::function<bool()>& done, std::int64_t maxMs) {
        const std::int64_t end = d->now() + maxMs;
        while (!done()) {
            if (d->now() >= end) return false;
            d->advance(1);
        }
        return true;
    }

    std::unique_ptr<Driver> d;
    std::vector<std::int64_t> births;   // after `d`: the engine's frame listener writes here
    std::int64_t did = 0;
    double W = 0, H = 0;
};

// ---------------------------------------------------------------- the board

TEST_F(GameplayRun, BoardOfEachMode) {
    struct Case {
        int mode;
        double scoreTop, lineTop, restY, gateTop, gateVy;
        std::int64_t firstGate;   // ms after the show's did phase
        double tailsDir;          // +1: tails stream down the screen
        engine::Color left, right;   // the mode's first pair
    };
    // H = 569.
    const Case cases[] = {
        {1, -7, 80, 95, 669, -200, 1250, -1, {0, 1, 1}, {1, 0, 1}},
        {2, 484, -80, 474, -100, 200, 1250, +1, {0, 1, 0}, {1, 1, 0}},
        {3, -7, 80, 95, 669, -280, 1400, -1, {1, 0, 0}, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(begin(c.mode));
        auto* g = run();
        EXPECT_EQ(g->scoreDisplayTxt->anchorY, 0);
        EXPECT_EQ(g->scoreDisplayTxt->y, c.scoreTop);
        EXPECT_EQ(g->scoreDisplayTxt->x, W / 2);
        EXPECT_EQ(g->scoreDisplayTxt->text, "0");
        EXPECT_EQ(g->whiteLine->y - g->whiteLine->height / 2, c.lineTop);
        EXPECT_EQ(g->whiteLine->height, H);
        EXPECT_EQ(g->whiteLine->width, 5);
        for (auto& b : {g->visibleBlock1, g->visibleBlock2, g->block1, g->block2}) EXPECT_EQ(b->y, c.restY) << b->name;
        EXPECT_EQ(g->visibleBlock1->x, W / 2 - 17.5);
        EXPECT_EQ(g->visibleBlock2->x, W / 2 + 17.5);
        EXPECT_EQ(g->visibleBlock1->fill, c.left);
        EXPECT_EQ(g->visibleBlock2->fill, c.right);

        // Tails stream away from the caterpillar in the gates' direction.
        advanceTo(450);
        ASSERT_FALSE(g->tailsLayer->children.empty());
        auto tail = g->tailsLayer->children.front();
        EXPECT_GT((tail->y - g->visibleBlock1->y) * c.tailsDir, 0);

        ASSERT_TRUE(stepUntil([&] { return !births.empty(); }, 2000));
        EXPECT_GE(births[0] - did, c.firstGate);
        EXPECT_LT(births[0] - did, c.firstGate + kFrame);
        ASSERT_EQ(g->gateList.size(), 2u);
        auto left = g->gateList[0], right = g->gateList[1];
        EXPECT_EQ(left->obj->name, "gateL");
        EXPECT_EQ(right->obj->name, "gateR");
        EXPECT_EQ(left->obj->x + left->obj->width / 2, W / 2 - 2.5);
        EXPECT_EQ(right->obj->x - right->obj->width / 2, W / 2 + 2.5);
        for (auto& h : {left, right}) {
            EXPECT_EQ(h->obj->width, W / 2);
            EXPECT_EQ(h->obj->height, 15);
            // Born with its top on the birth line, then moved for at most one step.
            double top = h->obj->y - 7.5;
            EXPECT_NEAR(top, c.gateTop + c.gateVy * kFrame / 2000, std::fabs(c.gateVy) * kFrame / 2000 + 1e-9);
            EXPECT_EQ(vyOf(*d, h), c.gateVy);
        }
        // The caterpillar has slid to its play height (284.5 on this phone in every mode).
        advanceTo(1600);
        EXPECT_EQ(g->visibleBlock1->y, 284.5);
        EXPECT_EQ(g->block2->y, 284.5);
    }
}

// The blocks rest until 500 ms, then slide linearly to their play height in blockSpeed ms.
TEST_F(GameplayRun, CaterpillarSlidesToPlayHeightInBlockSpeed) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_NO_FATAL_FAILURE(begin(mode));
        auto* g = run();
        const double rest = g->visibleBlock1->y, play = data().blockStartY;
        const auto speed = static_cast<std::int64_t>(data().blockSpeed);
        ASSERT_EQ(speed, 1000);
        advanceTo(500 - kFrame);
        EXPECT_EQ(g->visibleBlock1->y, rest);
        for (double part : {0.25, 0.5, 0.9}) {
            const auto at = 500 + static_cast<std::int64_t>(part * static_cast<double>(speed));
            advanceTo(at);
            const double moved = static_cast<double>(d->now() - did - 500) / static_cast<double>(speed);
            for (auto& b : {g->visibleBlock1, g->visibleBlock2, g->block1, g->block2})
                EXPECT_NEAR(b->y, rest + (play - rest) * moved, 1e-6) << b->name << " at " << part;
        }
        advanceTo(500 + speed);
        EXPECT_EQ(g->visibleBlock2->y, play);
    }
}

// Each tail square takes the colour of the block in its slot at the moment it is made.
TEST_F(GameplayRun, TailsCarryTheColourOfTheBlockInTheirSlot) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    ASSERT_NE(g->visibleBlock1->fill, g->visibleBlock2->fill);
    auto newestAt = [&](double x) {
        const auto& tails = g->tailsLayer->children;
        for (auto it = tails.rbegin(); it != tails.rend(); ++it)
            if ((*it)->x == x) return *it;
        return engine::Obj{};
    };
    auto blockAt = [&](double x) { return std::fabs(g->visibleBlock1->x - x) < 1 ? g->visibleBlock1 : g->visibleBlock2; };
    for (int swap = 0; swap < 3; ++swap) {
        SCOPED_TRACE(std::to_string(swap) + " swaps");
        advanceTo(450 + 400 * swap);
        for (double x : {W / 2 - 17.5, W / 2 + 17.5}) {
            auto tail = newestAt(x);
            ASSERT_TRUE(tail) << "no tail at x " << x;
            EXPECT_EQ(nameOf(tail->fill), nameOf(blockAt(x)->fill)) << "slot at x " << x;
        }
        tapPad();
    }
}

// ---------------------------------------------------------------- the gate generator

TEST_F(GameplayRun, FirstEightGatesShowTheOpeningPairsAndTriggers) {
    ASSERT_NO_FATAL_FAILURE(begin());
    game::MyData& md = data();
    const auto pairs = md.colorSetArray;
    // The seed gives three pairs that differ, so a gate's colours tell which pair it shows.
    ASSERT_NE(pairs[1], pairs[2]);
    ASSERT_NE(pairs[2], pairs[3]);
    ASSERT_NE(pairs[1], pairs[3]);
    EXPECT_EQ(run()->visibleBlock1->fill, pairs[1][0]);

    // Passing gate 4, a trigger, puts the caterpillar on pair 2; gate 7 on pair 3.
    ASSERT_TRUE(playUntil([&] { return md.score >= 4; }, 8000));
    EXPECT_EQ(nameOf(md.colors), nameOf(pairs[2]));
    EXPECT_EQ(run()->visibleBlock1->fill, pairs[2][0]);
    EXPECT_EQ(run()->block2->fill, pairs[2][1]);
    ASSERT_TRUE(playUntil([&] { return md.score >= 7; }, 4000));
    EXPECT_EQ(nameOf(md.colors), nameOf(pairs[3]));
    EXPECT_EQ(run()->visibleBlock2->fill, pairs[3][1]);

    struct Expect {
        int pair;
        int trigger;   // -1: left to the rhythm's draw
    };
    const Expect want[8] = {{1, 0}, {1, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 0}, {2, 1}, {3, -1}};
    auto* g = run();
    ASSERT_GE(g->gateList.size(), 16u);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE("gate " + std::to_string(k + 1));
        auto left = g->gateList[static_cast<std::size_t>(2 * k)], right = g->gateList[static_cast<std::size_t>(2 * k + 1)];
        const auto& p = pairs[static_cast<std::size_t>(want[k].pair)];
        EXPECT_EQ(right->id, 3 - left->id);
        // A passed half keeps its colour in its record (its picture is gone).
        for (auto& h : {left, right})
            if (h->obj) {
                EXPECT_EQ(nameOf(h->obj->fill), nameOf(g->colorOf(h)));
            }
        EXPECT_EQ(nameOf(g->colorOf(left)), nameOf(p[static_cast<std::size_t>(left->id - 1)]));
        EXPECT_EQ(nameOf(g->colorOf(right)), nameOf(p[static_cast<std::size_t>(right->id - 1)]));
        EXPECT_EQ(left->isTrigger, right->isTrigger);
        if (want[k].trigger >= 0) {
            EXPECT_EQ(left->isTrigger, want[k].trigger == 1);
        }
    }
}

// The gate clock is stopped; the test makes the gates itself.
class GameplayGates : public GameplayRun {
protected:
    void standStill(int mode = 1, std::uint32_t seed = 7) {
        ASSERT_NO_FATAL_FAILURE(begin(mode, seed));
        advanceTo(800);
        ASSERT_TRUE(run()->gateList.empty());
        d->engine().cancelTimer(run()->gateTimer);
    }
};

TEST_F(GameplayGates, LeftIdsNeverRepeatFourTimesAndTriggersEndEveryPair) {
    struct Case {
        int mode;
        int longestPair;   // gates, after the opening pair of four
    };
    for (const Case c : {Case{1, 6}, Case{3, 5}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_NO_FATAL_FAILURE(standStill(c.mode));
        auto* g = run();
        const int n = 1500;
        std::vector<int> pairOf;   // the pair each gate shows
        for (int i = 0; i < n; ++i) {
            g->createGates();
            pairOf.push_back(data().gateColorCount);
        }
        ASSERT_EQ(g->leftIdHistory.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(g->gateList.size(), static_cast<std::size_t>(2 * n));
        int streak = 0, longest = 0, threes = 0;
        for (int i = 0; i < n; ++i) {
            const auto& left = g->gateList[static_cast<std::size_t>(2 * i)];
            ASSERT_EQ(left->id, g->leftIdHistory[static_cast<std::size_t>(i)]);
            streak = (i > 0 && g->leftIdHistory[static_cast<std::size_t>(i)] == g->leftIdHistory[static_cast<std::size_t>(i - 1)])
                         ? streak + 1
                         : 1;
            longest = std::max(longest, streak);
            threes += streak == 3;
        }
        EXPECT_EQ(longest, 3);
        EXPECT_GT(threes, 0);

        // A gate is a trigger exactly when the next gate shows the next pair; pairs advance one by one.
        int runLength = 0, longestPair = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const bool trigger = g->gateList[static_cast<std::size_t>(2 * i)]->isTrigger;
            const int step = pairOf[static_cast<std::size_t>(i + 1)] - pairOf[static_cast<std::size_t>(i)];
            ASSERT_TRUE(step == 0 || step == 1) << "gate " << i + 1;
            ASSERT_EQ(trigger, step == 1) << "gate " << i + 1;
            runLength = step == 0 ? runLength + 1 : 0;
            if (pairOf[static_cast<std::size_t>(i)] > 1) longestPair = std::max(longestPair, runLength + 1);
        }
        EXPECT_EQ(longestPair, c.longestPair);
        EXPECT_EQ(std::count(pairOf.begin(), pairOf.end(), 1), 4);
        EXPECT_EQ(std::count(pairOf.begin(), pairOf.end(), 2), 3);
    }
}

// The run-length rule holds from the fourth gate of every run on: over many seeds, three
// equal left ids at the start are always followed by the other one, and no run ever shows
// four in a row on one side.
TEST_F(GameplayGates, NoFourInARowFromTheFourthGateOfARunOverManySeeds) {
    struct Case {
        int mode, seeds;
    };
    for (const Case c : {Case{1, 120}, Case{2, 20}, Case{3, 40}}) {
        int forcedAtFour = 0;
        for (int seed = 1; seed <= c.seeds; ++seed) {
            SCOPED_TRACE("mode " + std::to_string(c.mode) + ", seed " + std::to_string(seed));
            ASSERT_NO_FATAL_FAILURE(standStill(c.mode, static_cast<std::uint32_t>(seed)));
            auto* g = run();
            for (int i = 0; i < 40; ++i) g->createGates();
            std::vector<int> left;
            for (std::size_t i = 0; i < g->gateList.size(); i += 2) left.push_back(g->gateList[i]->id);
            ASSERT_EQ(left.size(), 40u);
            for (std::size_t i = 3; i < left.size(); ++i)
                ASSERT_FALSE(left[i] == left[i - 1] && left[i] == left[i - 2] && left[i] == left[i - 3])
                    << "gates " << i - 2 << " to " << i + 1 << " all have left id " << left[i];
            forcedAtFour += left[0] == left[1] && left[1] == left[2];
        }
        // The rule was put to the test at the fourth gate itself (about one run in four).
        EXPECT_GT(forcedAtFour, 0) << "mode " << c.mode;
    }
}

// Enough colour pairs that no batch is drawn, so the rhythm's kind is the only draw before the ids.
class GameplayRhythm : public GameplayGates {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(standStill());
        game::MyData& md = data();
        while (md.colorSetArray.size() < 400) md.colorSetArray.push_back(game::palette::colorsSet4);
        md.numColors = 399;
    }
    // The next gate brings colour change `change` (cycleCount after it), with a fresh generator.
    void primeForChange(int change, std::uint32_t seed) {
        game::MyData& md = data();
        auto* g = run();
        md.cycleCount = change - 1;
        md.changeColorsInterval = 2;
        md.changeInterval = 1;
        md.gateColorCount = 10;
        g->oneSeqActive = false;
        g->oneSeqCount = 1;
        g->oneSeqLength = 0;
        d->runner().game().myData.boardRng.seed(seed);
    }
};

// A one-gate sequence of length n gives n single-gate pairs, and two when n is 1: the count
// is first compared at the change after the one that starts it.
TEST_F(GameplayRhythm, OneGateSequenceSpansItsLengthAndAtLeastTwoPairs) {
    game::MyData& md = data();
    auto* g = run();
    for (int length : {1, 2, 3, 7, 15}) {
        SCOPED_TRACE("length " + std::to_string(length));
        bool started = false;
        for (std::uint32_t seed = 1; seed < 200 && !started; ++seed) {
            primeForChange(5, seed);
            md.oneSeqMin = md.oneSeqMax = length;
            g->createGates();
            started = g->oneSeqActive;
        }
        ASSERT_TRUE(started) << "no seed drew a one-gate sequence";
        EXPECT_EQ(g->oneSeqLength, length);
        int singles = 1;
        while (g->oneSeqActive && singles < 40) {
            EXPECT_TRUE(g->gateList.back()->isTrigger);
            const int pair = md.gateColorCount;
            g->createGates();
            EXPECT_EQ(md.gateColorCount, pair + 1) << "every gate of the sequence brings a new pair";
            ++singles;
        }
        EXPECT_TRUE(g->gateList.back()->isTrigger);
        EXPECT_EQ(singles, std::max(length, 2));
        // The sequence is over; the next gate still changes pair, its length drawn by kind.
        const int pair = md.gateColorCount;
        g->createGates();
        EXPECT_EQ(md.gateColorCount, pair + 1);
        EXPECT_EQ(g->gateList.back()->isTrigger, md.changeColorsInterval == 1);
    }
}

// The fourth kind starts a one-gate sequence only from the fourth colour change on; at the
// second and third it gives a pair of two gates.
TEST_F(GameplayRhythm, NoOneGateSequenceBeforeTheFourthChange) {
    game::MyData& md = data();
    auto* g = run();
    md.oneSeqMin = md.oneSeqMax = 5;
    int twos = 0, sequencesAtFour = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        for (int change : {2, 3, 4}) {
            primeForChange(change, seed);
            g->createGates();
            ASSERT_EQ(md.cycleCount, change);
            if (change < 4) {
                EXPECT_FALSE(g->oneSeqActive) << "seed " << seed << ", change " << change;
                twos += md.changeColorsInterval == 2;
            } else {
                sequencesAtFour += g->oneSeqActive;
            }
        }
    }
    EXPECT_GT(twos, 0);
    EXPECT_GT(sequencesAtFour, 0);
}

// ---------------------------------------------------------------- taps

TEST_F(GameplayRun, TapsSwapOnlyWhenTheCaterpillarIsFree) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    struct Step {
        std::int64_t at;   // ms after the show's did phase
        int swaps;         // swaps made so far
        const char* why;
    };
    const Step steps[] = {
        {100, 0, "taps are not yet acted on"},
        {250, 1, "first tap of the run"},
        {300, 1, "50 ms later, the swap still moves"},
        {370, 2, "after the 100 ms move"},
        {700, 3, "while the caterpillar slides to its play height"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        advanceTo(s.at);
        if (s.at == 700) {
            EXPECT_GT(g->visibleBlock1->y, data().blockEndY);
            EXPECT_LT(g->visibleBlock1->y, data().blockStartY);
        }
        tapPad();
        d->advance(1);
        EXPECT_EQ(sounds("switchSound"), s.swaps);
        const bool swapped = s.swaps % 2 == 1;
        EXPECT_EQ(g->leftTailColor, swapped ? 2 : 1);
        EXPECT_EQ(g->rightTailColor, swapped ? 1 : 2);
        // The contact blocks are in their new slots within the step; the drawn ones follow.
        EXPECT_EQ(g->block1->x, W / 2 + (swapped ? 17.5 : -17.5));
        EXPECT_EQ(g->block2->x, W / 2 + (swapped ? -17.5 : 17.5));
    }
    d->advance(120);
    EXPECT_EQ(g->visibleBlock1->x, W / 2 + 17.5);
    EXPECT_EQ(g->visibleBlock2->x, W / 2 - 17.5);
}

TEST_F(GameplayRun, TapAfterAPairsFirstContactIsIgnored) {
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1600);
    auto* g = run();
    ASSERT_EQ(g->gateList.size(), 2u);
    auto left = g->gateList[0];
    ASSERT_NO_FATAL_FAILURE(setCaterpillarFor(left, true));
    // The left half runs a little ahead, so the pair's two contacts come in different steps.
    left->obj->y -= 6;
    ASSERT_TRUE(stepUntil([&] { return g->pairContacts == 1; }, 3000));
    const int swaps = sounds("switchSound");
    EXPECT_FALSE(data().allowTap);
    tapPad();
    d->advance(1);
    EXPECT_EQ(sounds("switchSound"), swaps);
    EXPECT_EQ(g->leftTailColor, left->id);
    // The pair is judged with the caterpillar as it was: a pass.
    ASSERT_TRUE(stepUntil([&] { return data().score == 1 || g->gameOver; }, 200));
    EXPECT_FALSE(g->gameOver);
    EXPECT_EQ(g->pairContacts, 0);
}

// A passed pair recoils for 100 ms and keeps its contact shapes: a tap that swaps the blocks onto
// it makes a new pair of contacts, judged as a failed pair.
TEST_F(GameplayRun, TapOntoARecoilingPairFailsTheRun) {
    struct Case {
        std::int64_t tapAfter;   // ms after the pass
        bool fails;
    };
    for (const Case c : {Case{40, true}, Case{150, false}}) {
        SCOPED_TRACE("tap " + std::to_string(c.tapAfter) + " ms after the pass");
        ASSERT_NO_FATAL_FAILURE(begin());
        advanceTo(1600);
        auto* g = run();
        auto left = g->gateList[0], right = g->gateList[1];
        ASSERT_NO_FATAL_FAILURE(setCaterpillarFor(left, true));
        // Deep in the blocks: 12 units of overlap, more than the recoil takes away in 100 ms.
        const double by = g->block1->y;
        left->obj->y = right->obj->y = by + 15 + 7.5 - 12;
        d->advance(1);
        ASSERT_EQ(data().score, 1);
        const std::int64_t pass = d->now();
        while (d->now() < pass + c.tapAfter) d->advance(1);
        ASSERT_TRUE(data().allowTap);
        EXPECT_EQ(left->dead, !c.fails);
        tapPad();
        d->advance(50);
        EXPECT_EQ(g->gameOver, c.fails);
        EXPECT_EQ(sounds("deathSound"), c.fails ? 1 : 0);
        EXPECT_EQ(data().score, 1);
    }
}

// A passed pair moves 10 units back along its track, down in modes 1 and 3 and up in mode 2,
// fading out over 100 ms; then it is gone.
TEST_F(GameplayRun, PassedPairRecoilsBackAlongItsTrack) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_NO_FATAL_FAILURE(begin(mode));
        advanceTo(1600);
        auto* g = run();
        auto left = g->gateList[0], right = g->gateList[1];
        ASSERT_NO_FATAL_FAILURE(setCaterpillarFor(left, true));
        const double back = mode == 2 ? -1 : 1;   // the way back along the track, in y
        // One unit short of the blocks: they meet in the next step.
        const double y = g->block1->y + back * (15 + 7.5 + 1);
        left->obj->y = right->obj->y = y;
        ASSERT_TRUE(stepUntil([&] { return data().score == 1; }, 100));
        const std::int64_t pass = d->now();
        const double at = left->obj->y;
        advanceTo(pass - did + 50);
        for (auto& h : {left, right}) {
            const double moved = (h->obj->y - at) * back;
            EXPECT_GT(moved, 2) << h->obj->name;
            EXPECT_LT(moved, 8) << h->obj->name;
            EXPECT_LT(h->obj->alpha, 0.7);
            EXPECT_EQ(vyOf(*d, h), 0);
        }
        advanceTo(pass - did + 100 + kFrame);
        EXPECT_TRUE(left->dead);
        EXPECT_TRUE(right->dead);
    }
}

// A long run keeps every half in gateList, but a passed half's picture is let go: the board
// holds only what can still be seen, however many pairs went by.
TEST_F(GameplayRun, PassedHalvesKeepTheirRecordButNotTheirPicture) {
    ASSERT_NO_FATAL_FAILURE(begin());
    ASSERT_TRUE(playUntil([&] { return data().score >= 30; }, 60000));
    d->advance(200);
    auto* g = run();
    int dead = 0;
    for (auto& h : g->gateList) {
        if (!h->dead) continue;
        ++dead;
        EXPECT_EQ(h->obj, nullptr);
        EXPECT_FALSE(d->engine().physics().alive(h->body));
    }
    EXPECT_GE(dead, 60) << "30 passed pairs";
    EXPECT_EQ(g->gateList.size() % 2, 0u);
    std::size_t shown = 0;
    for (auto& c : g->view->children) shown += c->name == "gateL" || c->name == "gateR";
    EXPECT_EQ(shown, g->gateList.size() - static_cast<std::size_t>(dead));
    // And the pairs still coming are judged as before.
    const int score = data().score;
    ASSERT_TRUE(playUntil([&] { return data().score >= score + 3; }, 10000));
    EXPECT_FALSE(g->gameOver);
}

TEST_F(GameplayRun, MismatchEndsTheRunAndFreezesTheBoard) {
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1600);
    auto* g = run();
    auto left = g->gateList[0];
    ASSERT_NO_FATAL_FAILURE(setCaterpillarFor(left, false));
    ASSERT_TRUE(stepUntil([&] { return g->gameOver; }, 3000));
    EXPECT_EQ(data().score, 0);
    EXPECT_EQ(sounds("deathSound"), 1);
    EXPECT_FALSE(data().gateTimerStarted);
    EXPECT_FALSE(d->engine().timerActive(g->gateTimer));
    ASSERT_EQ(g->gateList.size(), 4u);
    std::vector<double> ys;
    for (auto& h : g->gateList) {
        EXPECT_EQ(vyOf(*d, h), 0);
        ys.push_back(h->obj->y);
    }
    // The failed pair stays where it met the caterpillar; taps and the back key do nothing.
    const int swaps = sounds("switchSound");
    tapPad();
    d->key("back");
    d->advance(200);
    for (std::size_t i = 0; i < ys.size(); ++i) EXPECT_EQ(g->gateList[i]->obj->y, ys[i]);
    EXPECT_EQ(sounds("switchSound"), swaps);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(g->gateList.size(), 4u);
    EXPECT_EQ(births.size(), 2u);
}

// ---------------------------------------------------------------- scoring and waves

TEST_F(GameplayRun, WaveStepSpeedsLiveGatesAtOnceAndTheIntervalOneGateLate) {
    ASSERT_NO_FATAL_FAILURE(begin());
    data().waveCounter = 19;
    ASSERT_TRUE(playUntil([&] { return data().score >= 1; }, 4000));
    auto* g = run();
    const std::int64_t pass = d->now();
    EXPECT_EQ(data().waveCount, 2);
    EXPECT_EQ(data().waveCounter, 0);
    EXPECT_EQ(data().gateSpeed, 220);
    EXPECT_EQ(data().oneSeqMin, 1);
    EXPECT_EQ(data().oneSeqMax, 2);
    ASSERT_EQ(births.size(), 2u);
    EXPECT_EQ(vyOf(*d, g->gateList[0]), 0) << "the passed pair recoils";
    EXPECT_EQ(vyOf(*d, g->gateList[2]), -220);
    EXPECT_EQ(vyOf(*d, g->gateList[3]), -220);

    d->advance(50);
    EXPECT_EQ(sounds("waveCompleteSound"), 0);
    while (d->now() < pass + 110) d->advance(1);
    EXPECT_EQ(sounds("waveCompleteSound"), 1);
    while (d->now() < pass + 300) d->advance(1);
    EXPECT_NEAR(g->waveFlashBg->alpha, 0.14, 0.005);

    ASSERT_TRUE(playUntil([&] { return births.size() >= 4; }, 3000));
    EXPECT_NEAR(births[1] - births[0], 1000, kFrame);
    EXPECT_NEAR(births[2] - births[1], 1000, kFrame) << "the gate after the wave keeps the old spacing";
    EXPECT_NEAR(births[3] - births[2], 925, kFrame);
    EXPECT_EQ(vyOf(*d, g->gateList[4]), -220);
    EXPECT_EQ(data().gateInterval, 925);
    d->advance(1200);
    EXPECT_LT(g->waveFlashBg->alpha, 0.01);
}

TEST_F(GameplayRun, WaveStepsByMode) {
    struct Case {
        int mode, wave, counter;
        int wantWave;
        double speed;
        int seqMin, seqMax;
        std::int64_t interval;   // applied by the next gate
        std::string game::Settings::*highest;
    };
    using S = game::Settings;
    const Case cases[] = {
        {1, 1, 19, 2, 220, 1, 2, 925, &S::highestSpeed},
        {1, 1, 18, 1, 200, 1, 2, 1000, nullptr},
        {2, 3, 19, 4, 260, 3, 6, 775, &S::highestSpeedRev},
        {3, 1, 9, 2, 290, 6, 9, 662, &S::highestSpeedHc},
        {3, 1, 8, 1, 280, 3, 5, 700, nullptr},
        {1, 5, 19, 6, 290, 7, 15, 662, &S::highestSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " wave " + std::to_string(c.wave) + " counter " +
                     std::to_string(c.counter));
        ASSERT_NO_FATAL_FAILURE(begin(c.mode));
        advanceTo(800);   // the gate clock runs, no gate yet
        auto* g = run();
        ASSERT_TRUE(g->gateList.empty());
        const std::int64_t firstGate = c.mode == 3 ? 1400 : 1250;
        game::MyData& md = data();
        md.waveCount = c.wave;
        md.waveCounter = c.counter;
        md.gateSpeed = md.speedFor(c.mode, c.wave);
        g->addScore();
        const bool stepped = c.wantWave != c.wave;
        EXPECT_EQ(md.waveCount, c.wantWave);
        EXPECT_EQ(md.waveCounter, stepped ? 0 : c.counter + 1);
        EXPECT_EQ(md.gateSpeed, c.speed);
        EXPECT_EQ(md.oneSeqMin, c.seqMin);
        EXPECT_EQ(md.oneSeqMax, c.seqMax);
        EXPECT_EQ(g->intervalUpdatePending, stepped);
        EXPECT_EQ(g->waveCapReached, c.wantWave == 6);
        if (c.highest) {
            EXPECT_EQ(md.settings.*c.highest, "S" + std::to_string(c.wantWave));
        }
        g->createGates();
        EXPECT_EQ(md.gateInterval, c.interval);
        EXPECT_EQ(d->engine().timeLeft(g->gateTimer), stepped ? c.interval : did + firstGate - d->now());
        EXPECT_FALSE(g->intervalUpdatePending);
        EXPECT_EQ(vyOf(*d, g->gateList.back()), (c.mode == 2 ? 1 : -1) * c.speed);

        if (c.wantWave == 6) {
            // The last wave: later points change nothing.
            md.waveCounter = 19;
            g->addScore();
            EXPECT_EQ(md.waveCount, 6);
            EXPECT_EQ(md.gateSpeed, 290);
            EXPECT_EQ(md.oneSeqMin, 7);
            EXPECT_EQ(md.oneSeqMax, 15);
            EXPECT_FALSE(g->intervalUpdatePending);
        }
    }
}

TEST_F(GameplayRun, BestScoreIsCelebratedOnceAtTheFirstPointAboveIt) {
    struct Case {
        const char* name;
        int mode;
        std::int64_t best, from;
        int points;
        std::int64_t celebratedAt;   // 0: never
    };
    const Case cases[] = {
        {"first scoring run of the mode", 1, 0, 0, 3, 0},
        {"passing a best of 12", 1, 12, 10, 5, 13},
        {"reaching the best is not beating it", 2, 12, 10, 2, 0},
        {"the hardcore best counts in hardcore", 3, 2, 0, 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin(c.mode));
        auto& s = data().settings;
        // Only the mode's own best is compared: the others are out of reach.
        s.bestScore = s.revBestScore = s.hcBestScore = 1000;
        (c.mode == 2 ? s.revBestScore : c.mode == 3 ? s.hcBestScore : s.bestScore) = c.best;
        data().score = c.from;
        std::int64_t celebratedAt = 0;
        for (int i = 0; i < c.points; ++i) {
            const int before = sounds("hsSound");
            run()->addScore();
            if (sounds("hsSound") > before) {
                EXPECT_EQ(celebratedAt, 0) << "celebrated twice";
                celebratedAt = data().score;
            }
        }
        EXPECT_EQ(celebratedAt, c.celebratedAt);
        EXPECT_EQ(data().titleBestSeq, c.celebratedAt != 0);
        EXPECT_EQ(data().hasTriggeredBest, c.from + c.points > c.best);
        EXPECT_EQ(sounds("actualCorrect"), c.points);
    }
}

TEST_F(GameplayRun, ScoreTextShrinksAtExactlyOneThousand) {
    struct Case {
        int mode;
        std::int64_t before;
        double scale;
        double top;   // NAN: anywhere in the bottom band
    };
    const Case cases[] = {
        {1, 998, 1, -7}, {1, 999, 0.7, 35}, {1, 1000, 1, -7}, {3, 999, 0.7, 35}, {2, 999, 0.7, NAN}, {2, 1000, 1, 484},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " from " + std::to_string(c.before));
        ASSERT_NO_FATAL_FAILURE(begin(c.mode));
        auto* g = run();
        data().score = c.before;
        g->addScore();
        for (auto& t : {g->scoreDisplayTxt, g->scoreDisplayTxt2}) {
            EXPECT_EQ(t->text, std::to_string(c.before + 1));
            EXPECT_EQ(t->xScale, c.scale);
            EXPECT_EQ(t->yScale, c.scale);
            if (std::isnan(c.top)) {
                EXPECT_GE(t->y, H - 85);
                EXPECT_LE(t->y + 75 * c.scale, H + 10);
            } else {
                EXPECT_EQ(t->y, c.top);
            }
        }
    }
}

// A landscape screen shows the portrait board between wide bars; a click in a bar is a tap.
TEST_F(GameplayRun, TapsInTheLetterboxBarsOfAWideScreenSwap) {
    device.pixelW = 1280;
    device.pixelH = 720;
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1650);
    auto* g = run();
    const double bar = (1280.0 / (720.0 / H) - W) / 2;   // content units each side
    ASSERT_GT(bar, 300);
    for (double x : {-bar + 5, W + bar - 5}) {
        SCOPED_TRACE(x);
        ASSERT_TRUE(data().allowTap);
        const int left = g->leftTailColor;
        d->tap(x, H / 2);
        EXPECT_EQ(g->leftTailColor, 3 - left);
        d->advance(150);
    }
}

// ---------------------------------------------------------------- pause and quit

TEST_F(GameplayRun, SuspendPausesTheGateClockUntilTheCountdownEnds) {
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1650);
    auto* g = run();
    ASSERT_EQ(births.size(), 1u);
    auto gate = g->gateList[0];
    const std::int64_t S = d->now();
    const std::int64_t left = d->engine().timeLeft(g->gateTimer);
    ASSERT_EQ(left, did + 2250 - S);
    d->suspend();
    d->resume();
    EXPECT_EQ(d->overlay(), "pauseOverlay");
    engine::Scene* overlay = d->engine().scenes().overlay();
    EXPECT_TRUE(g->isPaused);
    EXPECT_FALSE(data().allowTap);
    EXPECT_EQ(vyOf(*d, gate), 0);
    const double y = gate->obj->y;

    auto named = [&](const char* n) { return testsupport::findNamed(d->engine().overlayLayer(), n); };
    struct Sample {
        std::int64_t at;       // ms after the suspend
        const char* number;    // nullptr: "Paused" is shown
    };
    const Sample samples[] = {{700, nullptr}, {800, "3"}, {1800, "2"}, {2800, "1"}, {3700, "1"}};
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.at);
        while (d->now() < S + s.at) d->advance(1);
        auto paused = named("pausedTxt"), countdown = named("countdownTxt");
        ASSERT_TRUE(paused && countdown);
        EXPECT_EQ(paused->visible, s.number == nullptr);
        EXPECT_EQ(countdown->visible, s.number != nullptr);
        if (s.number) {
            EXPECT_EQ(countdown->text, s.number);
        }
        EXPECT_TRUE(g->isPaused);
        EXPECT_EQ(gate->obj->y, y);
        EXPECT_EQ(births.size(), 1u);
    }
    // Tails keep streaming under the overlay.
    EXPECT_FALSE(g->tailsLayer->children.empty());
    // A second suspend while the overlay fades out opens nothing new and changes no timing.
    while (d->now() < S + 3850) d->advance(1);
    d->suspend();
    d->resume();
    EXPECT_EQ(d->engine().scenes().overlay(), overlay);

    ASSERT_TRUE(stepUntil([&] { return !g->isPaused; }, 400));
    const std::int64_t resumed = d->now();
    EXPECT_GE(resumed, S + 750 + 3000 + 200);
    EXPECT_LT(resumed, S + 750 + 3000 + 200 + kFrame);
    EXPECT_TRUE(data().allowTap);
    EXPECT_EQ(vyOf(*d, gate), -200);
    d->advance(300);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_FALSE(g->isPaused);
    // The next gate comes exactly the time that was left when the run was paused.
    ASSERT_TRUE(stepUntil([&] { return births.size() == 2; }, 1000));
    EXPECT_GE(births[1], S + 3950 + left);
    EXPECT_LT(births[1], S + 3950 + left + kFrame);
}

// Away for 20 s at three moments of a run: the game is frozen, audio held, and on return it
// goes on from where it stood; a running run shows the pause overlay only from then on.
TEST_F(GameplayRun, SuspendFreezesTheWholeGameUntilResume) {
    struct Case {
        const char* name;
        std::int64_t at;   // ms after the run's scene appeared (negative: during the cross-fade)
        bool pauses;
    };
    const Case cases[] = {{"entry cross-fade", -150, false}, {"first 250 ms", 100, false}, {"running", 1650, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopInFade = c.at < 0;
        ASSERT_NO_FATAL_FAILURE(begin());
        advanceTo(c.at);
        ASSERT_EQ(d->engine().scenes().transitioning(), c.at < 0);
        ASSERT_EQ(births.size(), c.at >= 1650 ? 1u : 0u);
        auto* g = run();
        const std::int64_t gameAt = d->now(), platformAt = d->clock();
        const double blockY = g->visibleBlock1->y;
        const std::size_t tails = g->tailsLayer->children.size();
        const double gateY = births.empty() ? 0 : g->gateList[0]->obj->y;
        d->suspend();
        EXPECT_TRUE(d->fakes.audio.paused);
        d->advance(20000);
        EXPECT_EQ(d->clock(), platformAt + 20000);
        EXPECT_EQ(d->now(), gameAt);
        EXPECT_EQ(g->visibleBlock1->y, blockY);
        EXPECT_EQ(g->tailsLayer->children.size(), tails);
        if (!births.empty()) {
            EXPECT_EQ(g->gateList[0]->obj->y, gateY);
        }
        EXPECT_EQ(d->currentScene(), "gameplay");
        d->resume();
        EXPECT_FALSE(d->fakes.audio.paused);
        EXPECT_EQ(g->isPaused, c.pauses);
        if (c.pauses) {
            // The countdown starts from the return, not from the suspend.
            d->advance(700);
            auto paused = testsupport::findNamed(d->engine().overlayLayer(), "pausedTxt");
            ASSERT_TRUE(paused);
            EXPECT_TRUE(paused->visible);
            ASSERT_TRUE(stepUntil([&] { return !g->isPaused; }, 4000));
            EXPECT_GE(d->now(), gameAt + 3950);
            EXPECT_LT(d->now(), gameAt + 3950 + kFrame);
        } else {
            // Nothing was missed: the first gate comes at its usual game time.
            ASSERT_TRUE(stepUntil([&] { return births.size() == 1; }, 2000));
            EXPECT_GE(births[0], did + 1250);
            EXPECT_LT(births[0], did + 1250 + kFrame);
            EXPECT_FALSE(g->gameOver);
        }
    }
}

// Once the run has ended its gate clock is off: a suspend opens no pause overlay, and the
// way to the title goes on.
TEST_F(GameplayRun, SuspendAfterTheRunEndedPausesNothing) {
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1600);
    auto* g = run();
    g->killGame();
    const std::int64_t died = d->now();
    ASSERT_FALSE(data().gateTimerStarted);
    d->advance(100);
    d->suspend();
    d->advance(1000);
    d->resume();
    EXPECT_FALSE(g->isPaused);
    EXPECT_EQ(d->overlay(), "");
    ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "title"; }, 3000));
    EXPECT_LT(d->now(), died + 1500 + 2 * kFrame);
}

// A swap still moving, or a pair passed less than 20 ms before the suspend, must not give taps
// back under the pause overlay.
TEST_F(GameplayRun, TapsStayRefusedUntilThePauseCountdownEnds) {
    struct Case {
        const char* name;
        std::function<void()> before;   // brings the run to the moment of the suspend
    };
    const Case cases[] = {
        {"swap moving", [this] {
             advanceTo(1650);
             tapPad();
             d->advance(50);
         }},
        {"pair just passed", [this] { ASSERT_TRUE(playUntil([&] { return data().score == 1; }, 10000)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin());
        ASSERT_NO_FATAL_FAILURE(c.before());
        auto* g = run();
        ASSERT_FALSE(data().allowTap);
        d->suspend();
        d->resume();
        ASSERT_TRUE(g->isPaused);
        const int swaps = sounds("switchSound");
        const int left = g->leftTailColor;
        const std::int64_t S = d->now();
        while (d->now() + 120 + kFrame < S + 3950) {
            d->advance(120);
            EXPECT_FALSE(data().allowTap) << "at " << d->now() - S << " ms of the pause";
            tapPad();
        }
        EXPECT_EQ(sounds("switchSound"), swaps);
        EXPECT_EQ(g->leftTailColor, left);
        ASSERT_TRUE(stepUntil([&] { return !g->isPaused; }, 1000));
        EXPECT_TRUE(data().allowTap);
    }
}

TEST_F(GameplayRun, QuitPromptAnsweredNoResumesTheRun) {
    struct Case {
        const char* name;
        std::function<void()> answer;
        std::int64_t resumeAfter;   // ms after the answer
        int buttonSounds;
    };
    const Case cases[] = {
        {"back key", [this] { d->key("back"); }, 0, 0},
        {"tap outside the panel", [this] { d->tap(W / 2, H / 2 - 120); }, 70, 1},
        {"No", [this] { d->tap(W / 2 - 60, H / 2 + 25); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin());
        advanceTo(1650);
        auto* g = run();
        auto gate = g->gateList[0];
        const std::int64_t left = d->engine().timeLeft(g->gateTimer);
        const int sounds0 = sounds("buttonSound");
        d->key("back");
        EXPECT_TRUE(g->isPaused);
        EXPECT_FALSE(data().allowTap);
        EXPECT_EQ(vyOf(*d, gate), 0);
        d->advance(600);
        ASSERT_EQ(d->overlay(), "quitGameplay");
        ASSERT_FALSE(d->engine().scenes().transitioning());
        EXPECT_EQ(d->engine().timeLeft(g->gateTimer), left);

        const std::int64_t answered = d->now();
        c.answer();
        if (c.resumeAfter > 0) {
            while (d->now() < answered + c.resumeAfter - kFrame) d->advance(1);
            EXPECT_TRUE(g->isPaused);
            while (d->now() < answered + c.resumeAfter) d->advance(1);
        }
        EXPECT_FALSE(g->isPaused);
        EXPECT_TRUE(data().allowTap);
        EXPECT_EQ(vyOf(*d, gate), -200);
        // The clock kept its time left; a late answer resumes it at the end of its step.
        const std::int64_t nowLeft = d->engine().timeLeft(g->gateTimer);
        EXPECT_LE(nowLeft, left);
        EXPECT_GT(nowLeft, c.resumeAfter > 0 ? left - kFrame : left - 1);
        EXPECT_EQ(sounds("buttonSound") - sounds0, c.buttonSounds);

        // The back key is the run's again only 300 ms later.
        const std::int64_t resumed = d->now();
        while (d->now() < resumed + 100) d->advance(1);
        d->key("back");
        EXPECT_FALSE(g->isPaused);
        while (d->now() < resumed + 320) d->advance(1);
        d->key("back");
        EXPECT_TRUE(g->isPaused);
        EXPECT_EQ(d->currentScene(), "gameplay");
    }
}

TEST_F(GameplayRun, QuitPromptAnsweredYesLeavesForTheTitle) {
    ASSERT_NO_FATAL_FAILURE(begin());
    advanceTo(1650);
    d->key("back");
    d->advance(600);
    ASSERT_EQ(d->overlay(), "quitGameplay");
    const std::int64_t answered = d->now();
    const int sounds0 = sounds("buttonSound");
    d->tap(W / 2 + 60, H / 2 + 25);
    EXPECT_EQ(sounds("buttonSound") - sounds0, 1);
    while (d->now() < answered + 300 - kFrame) d->advance(1);
    EXPECT_EQ(d->currentScene(), "gameplay");
    EXPECT_TRUE(run()->isPaused);
    while (d->now() < answered + 300) d->advance(1);
    EXPECT_EQ(d->currentScene(), "title");
}

// On Android both the back key and "b" pause a live run behind its quit prompt.
TEST_F(GameplayRun, BackAndBOpenTheQuitPrompt) {
    for (const char* key : {"back", "b"}) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(begin());
        advanceTo(400);
        const std::int64_t pressed = d->now();
        EXPECT_TRUE(d->engine().key({key, "down"}));
        EXPECT_TRUE(d->engine().key({key, "up"}));
        EXPECT_TRUE(run()->isPaused);
        EXPECT_FALSE(data().allowTap);
        EXPECT_EQ(d->overlay(), "");
        while (d->now() < pressed + 1 + 500 + kFrame) d->advance(1);
        EXPECT_EQ(d->overlay(), "quitGameplay");
    }
}

TEST_F(GameplayRun, BackKeyIsIgnoredUntilTheRunIsLive) {
    struct Case {
        const char* name;
        std::int64_t at;
        bool tapFirst;
    };
    const Case cases[] = {{"before the gate clock starts", 100, false}, {"while a swap moves", 1650, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(begin());
        advanceTo(c.at);
        if (c.tapFirst) {
            tapPad();
            d->advance(30);
        }
        d->key("back");
        d->advance(600);
        EXPECT_EQ(d->overlay(), "");
        EXPECT_FALSE(run()->isPaused);
        EXPECT_TRUE(data().allowTap);
    }
}

// ---------------------------------------------------------------- from one run to the next

TEST_F(GameplayRun, NextRunStartsFromWaveOneWhereverTheLastRunGot) {
    ASSERT_NO_FATAL_FAILURE(begin());
    game::MyData& md = data();
    advanceTo(300);
    for (int i = 0; i < 3; ++i) {
        md.waveCounter = 19;
        run()->addScore();
    }
    ASSERT_EQ(md.waveCount, 4);
    ASSERT_EQ(md.oneSeqMin, 3);
    advanceTo(1650);
    d->key("back");
    d->advance(600);
    d->tap(W / 2 + 60, H / 2 + 25);
    d->advance(700);
    ASSERT_EQ(d->currentScene(), "title");

    ASSERT_NO_FATAL_FAILURE(enterRun());
    auto* g = run();
    EXPECT_EQ(md.waveCount, 1);
    EXPECT_EQ(md.oneSeqMin, 1);
    EXPECT_EQ(md.oneSeqMax, 2);
    EXPECT_EQ(md.gateSpeed, 200);
    EXPECT_EQ(md.gateInterval, 1000);
    EXPECT_EQ(md.score, 0);
    EXPECT_EQ(g->scoreDisplayTxt->text, "0");
    EXPECT_TRUE(g->leftIdHistory.empty());
    EXPECT_TRUE(g->gateList.empty());
    EXPECT_FALSE(g->isPaused);
}

// The demo player, watching only the screen, plays a run the same way twice with one seed.
TEST_F(GameplayRun, DemoRunIsReproducible) {
    struct Outcome {
        std::int64_t score = 0;
        std::vector<int> leftIds;
        std::vector<std::string> pairs;
    };
    auto play = [](std::uint32_t seed) {
        Outcome out;
        DriverOptions o;
        o.seed = seed;
        Driver d(o);
        d.start();
        d.runner().game().myData.settings.loadTute = false;
        app::DemoPlayer demo(d.runner(), {.missPairs = {9}, .runs = 0});
        d.runner().afterStep = [&] { demo.afterStep(); };
        for (int i = 0; i < 2000; ++i) {
            d.advance(1);
            auto* g = dynamic_cast<game::Gameplay*>(d.engine().scenes().current());
            if (g && g->gameOver) {
                out.score = d.runner().game().myData.score;
                out.leftIds = g->leftIdHistory;
                for (auto& p : d.runner().game().myData.colorSetArray) out.pairs.push_back(nameOf(p));
                break;
            }
        }
        d.runner().afterStep = nullptr;
        return out;
    };
    Outcome a = play(11), b = play(11);
    EXPECT_EQ(a.score, 8) << "the demo lets the ninth pair fail";
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.leftIds, b.leftIds);
    EXPECT_EQ(a.pairs, b.pairs);
    EXPECT_GE(a.leftIds.size(), 9u);
}

}  // namespace
