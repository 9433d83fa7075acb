// The tutorial run, driven in virtual time: its script of six gate pairs, the three stops that
// wait for one tap each, the tap hint, the back key and suspend, and the hand-over to a normal run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

constexpr std::int64_t kFrame = 17;   // longest engine step, ms

struct Born {
    std::int64_t at = 0;
    int leftId = 0, rightId = 0;
    engine::Color left, right;
    bool trigger = false;
};

// A fresh record (so the next run is the tutorial) on the default 16:9 Android-like desktop
// (content 320 x 569), standing at the moment the tutorial's scene has appeared.
class Tutorial : public ::testing::Test {
protected:
    void begin(int mode = 1, const std::string& locale = "en", DriverOptions o = {},
               const std::function<void(game::Settings&)>& prepare = {}) {
        o.locale = locale;
        d = std::make_unique<Driver>(o);
        d->start();
        data().settings.mode = mode;
        if (prepare) prepare(data().settings);
        hintAt = -1;
        d->advance(3400);
        ASSERT_EQ(d->currentScene(), "title");
        W = d->engine().contentW();
        H = d->engine().contentH();
        watched_ = nullptr;
        born.clear();
        d->engine().onFrame([this] {
            auto* g = run();
            if (!g) return;
            if (g != watched_) {
                watched_ = g;
                born.clear();
                hintAt = -1;
            }
            if (hintAt < 0 && g->tapTxt->alpha == 0.5) hintAt = d->now();
            while (born.size() * 2 < g->gateList.size()) {
                auto& l = g->gateList[born.size() * 2];
                auto& r = g->gateList[born.size() * 2 + 1];
                born.push_back({d->now(), l->id, r->id, l->obj->fill, r->obj->fill, l->isTrigger});
            }
        });
        ASSERT_NO_FATAL_FAILURE(play());
    }

    // Taps Play on the title and waits until the run's scene has appeared.
    void play() {
        auto playBu = testsupport::findNamed(d->engine().sceneLayer(), "playBu");
        ASSERT_TRUE(playBu);
        d->tap(playBu->x, playBu->y);
        ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "gameplay"; }, 1000));
        did = d->now() + 300;
        while (d->now() < did) d->advance(1);
        ASSERT_FALSE(d->engine().scenes().transitioning());
        ASSERT_NE(run(), nullptr);
    }

    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }
    game::MyData& data() { return d->runner().game().myData; }
    int sounds(const std::string& name) { return gametest::soundsPlayed(*d, name); }
    double vy(const game::GatePtr& h) {
        double vx = 0, v = 0;
        d->engine().physics().velocity(h->body, vx, v);
        return v;
    }
    // The newest gate stands still: the tutorial waits at a stop.
    bool atStop() {
        auto* g = run();
        return g && !g->gameOver && !g->gateList.empty() && !g->gateList.back()->dead && vy(g->gateList.back()) == 0;
    }
    bool stepUntil(const std::function<bool()>& done, std::int64_t maxMs) { return gametest::stepUntil(*d, done, maxMs); }
    void tapPad() { d->tap(W / 2, H / 2); }
    // Waits at the next stop until the hint has come up, then taps once.
    void tapAtNextStop() {
        ASSERT_TRUE(stepUntil([&] { return atStop(); }, 6000));
        ASSERT_TRUE(stepUntil([&] { return run()->tuteCircle->alpha >= 0.3; }, 1500));
        tapPad();
    }

    std::unique_ptr<Driver> d;
    std::vector<Born> born;   // gates of the watched scene, in order of birth
    std::int64_t did = 0;
    std::int64_t hintAt = -1;   // the frame the watched scene's tap hint came up
    double W = 0, H = 0;

private:
    game::Gameplay* watched_ = nullptr;
};

TEST_F(Tutorial, ScriptStopsTwiceThenOnceMoreAndWaitsForATapEachTime) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_NO_FATAL_FAILURE(begin(mode));
        auto* g = run();
        ASSERT_TRUE(g->inTutorial());
        const double cy = mode == 2 ? H / 1.4 : H / 3.5;
        for (auto& o : {g->tuteCircle, g->tapTxt, g->tuteNo}) {
            EXPECT_EQ(o->x, 3 * W / 4 + 10) << o->name;
            EXPECT_EQ(o->y, cy) << o->name;
            EXPECT_EQ(o->alpha, o == g->tapTxt ? 0.6 : 0) << o->name;
        }
        EXPECT_EQ(g->tuteNo->image, "images/tute/noTap.png");
        EXPECT_EQ(g->tuteNo->width, 56);
        EXPECT_EQ(g->tuteNo->height, 56);
        EXPECT_EQ(g->tuteTitle->x, W / 2);
        EXPECT_EQ(g->tuteTitle->text, "TUTORIAL");
        EXPECT_EQ(g->tuteTitle->y, mode == 2 ? H - 30 : 30);
        EXPECT_EQ(g->tuteTitle->alpha, 0.3);
        EXPECT_EQ(g->scoreDisplayTxt->alpha, 0);
        EXPECT_FALSE(data().allowTap);

        const std::int64_t interval = mode == 3 ? 700 : 1000;
        const double speed = mode == 3 ? 280 : 200, dir = mode == 2 ? 1 : -1;
        std::vector<int> stops;
        while (stops.size() < 3) {
            ASSERT_TRUE(stepUntil([&] { return atStop(); }, 6000)) << "stop " << stops.size() + 1;
            const std::int64_t S = d->now();
            const int gate = data().gateCounter;
            stops.push_back(gate);
            SCOPED_TRACE("stop at gate " + std::to_string(gate));
            ASSERT_EQ(born.size(), static_cast<std::size_t>(gate));
            EXPECT_NEAR(S - born.back().at, interval + 200, kFrame);
            // Every live half stands between the birth line and the caterpillar.
            for (auto& h : g->gateList)
                if (!h->dead) {
                    EXPECT_EQ(vy(h), 0);
                    EXPECT_GT((h->obj->y - g->visibleBlock1->y) * -dir, 30);
                }
            const std::int64_t left = d->engine().timeLeft(g->gateTimer);
            EXPECT_NEAR(left, 1300 - interval - 200, kFrame);
            // The hint comes up at 200 ms, taps are taken from 300 ms.
            while (d->now() < S + 250) d->advance(1);
            EXPECT_GT(g->tuteCircle->alpha, 0);
            EXPECT_EQ(g->tapTxt->alpha, 0.5);
            EXPECT_FALSE(data().allowTap);
            while (d->now() < S + 300 + kFrame) d->advance(1);
            EXPECT_TRUE(data().allowTap);
            ASSERT_TRUE(stepUntil([&] { return g->tuteCircle->alpha >= 0.3; }, 1500));
            EXPECT_EQ(d->engine().timeLeft(g->gateTimer), left) << "the gate clock waits too";

            const int leftBefore = g->leftTailColor;
            const std::int64_t T = d->now();
            tapPad();
            EXPECT_FALSE(data().allowTap);
            EXPECT_EQ(g->leftTailColor, 3 - leftBefore);
            for (auto& h : g->gateList)
                if (!h->dead) {
                    EXPECT_EQ(vy(h), dir * speed);
                }
            // The next gate comes the time that was left when the gates stopped.
            const std::size_t n = born.size();
            ASSERT_TRUE(stepUntil([&] { return born.size() > n; }, 2000));
            EXPECT_NEAR(born.back().at - T, left, kFrame);
            while (d->now() < T + 420) d->advance(1);
            EXPECT_EQ(g->tuteCircle->alpha, 0);
            EXPECT_GT(g->tuteNo->alpha, 0) << "the no-tap sign shows while the gates move";
        }
        EXPECT_EQ(stops, (std::vector<int>{1, 2, 4}));

        ASSERT_TRUE(stepUntil([&] { return d->currentScene() != "gameplay"; }, 8000));
        ASSERT_GE(born.size(), 6u);
        // The tutorial's pairs 1 to 3 by mode: (cyan, magenta), (green, red), (green, yellow) in normal;
        // (green, yellow), (magenta, cyan), (red, green) in reverse; (red, magenta), (blue, yellow),
        // (cyan, magenta) in hardcore.
        constexpr engine::Color cyan{0, 1, 1}, magenta{1, 0, 1}, yellow{1, 1, 0}, blue{0, 0, 1}, red{1, 0, 0},
            green{0, 1, 0};
        const std::vector<std::vector<game::ColorPair>> pairsOf = {
            {{cyan, magenta}, {green, red}, {green, yellow}},
            {{green, yellow}, {magenta, cyan}, {red, green}},
            {{red, magenta}, {blue, yellow}, {cyan, magenta}},
        };
        const auto& tc = pairsOf[static_cast<std::size_t>(mode - 1)];
        struct Want {
            int leftId, pair;
            bool trigger;
        };
        const Want want[6] = {{2, 1, false}, {1, 1, false}, {1, 1, true}, {2, 2, true}, {2, 3, false}, {2, 3, true}};
        for (std::size_t k = 0; k < 6; ++k) {
            SCOPED_TRACE("gate " + std::to_string(k + 1));
            EXPECT_EQ(born[k].leftId, want[k].leftId);
            EXPECT_EQ(born[k].rightId, 3 - want[k].leftId);
            const auto& p = tc[static_cast<std::size_t>(want[k].pair - 1)];
            EXPECT_EQ(born[k].left, p[static_cast<std::size_t>(born[k].leftId - 1)]);
            EXPECT_EQ(born[k].right, p[static_cast<std::size_t>(born[k].rightId - 1)]);
            EXPECT_EQ(born[k].trigger, want[k].trigger);
        }
    }
}

// Every normal run opens with the tap hint: the circle comes up to 0.3 in a second, and 2000 ms
// after the start it fades out over a second, the text going with it.
TEST_F(Tutorial, EveryNormalRunShowsTheHintAndFadesItTwoSecondsLater) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ASSERT_NO_FATAL_FAILURE(begin(mode, "en", {}, [](game::Settings& s) {
            s.loadTute = false;
            s.normalGames = s.reverseGames = s.totalGames = 3;
        }));
        auto* g = run();
        ASSERT_FALSE(g->inTutorial());
        ASSERT_GE(hintAt, 0) << "the hint came up as the scene appeared";
        const std::int64_t D = hintAt;
        EXPECT_EQ(g->tuteCircle->y, mode == 2 ? H / 1.4 : H / 3.5);
        EXPECT_EQ(g->tuteTitle->alpha, 0);
        struct At {
            std::int64_t t;
            double circle, text;
        };
        // The scene appeared within the frame before D, so each value may be up to a frame early.
        const At at[] = {{500, 0.15, 0.5}, {1000, 0.3, 0.5}, {1980, 0.3, 0.5}, {2500, 0.15, 0.5}, {2960, 0.012, 0.5},
                         {3000 + kFrame, 0, 0}};
        for (const At& a : at) {
            SCOPED_TRACE(a.t);
            if (a.t < 2000 || a.t > 3000) {
                d->advance(D + a.t - d->now());
            } else {
                gametest::stepUpTo(*d, D + a.t);
            }
            const double late = static_cast<double>(d->now() - D - a.t);   // how far the frame is off
            const double slope = a.t < 1000 ? 0.3 : a.t > 2000 && a.t <= 3000 ? -0.3 : 0;
            EXPECT_NEAR(g->tuteCircle->alpha, std::max(0.0, a.circle + slope * late / 1000), 0.3 * kFrame / 1000.0);
            EXPECT_EQ(g->tapTxt->alpha, a.text);
            EXPECT_EQ(g->tuteNo->alpha, 0);
        }
    }
}

// Around each stop: nothing of the hint for 200 ms, then the circle comes up to 0.3 in 1000 ms and
// the no-tap sign goes in 300 ms; a tap fades the circle out in 400 ms and, 200 ms later, brings
// the no-tap sign up to 0.7 in 200 ms.
TEST_F(Tutorial, HintAndNoTapSignFadeAtTheirOwnPaceAroundEachStop) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    // `slack`: how many ms the start may lie before `start` (a stop is seen on the frame after it).
    const auto near = [&](const engine::Obj& o, double from, double to, std::int64_t start, std::int64_t time,
                          std::int64_t slack = 0) {
        const double f = std::clamp(static_cast<double>(d->now() - start) / static_cast<double>(time), 0.0, 1.0);
        const double tolerance = std::fabs(to - from) * static_cast<double>(slack) / static_cast<double>(time) + 1e-6;
        EXPECT_NEAR(o->alpha, from + (to - from) * f, tolerance) << o->name << " at " << d->now() - start;
    };
    double noTap = 0;   // the sign's alpha when the gates stop
    for (int stop = 1; stop <= 3; ++stop) {
        SCOPED_TRACE("stop " + std::to_string(stop));
        ASSERT_TRUE(stepUntil([&] { return atStop(); }, 6000));
        const std::int64_t S = d->now();
        EXPECT_EQ(g->tuteNo->alpha, noTap);
        gametest::stepUpTo(*d, S + 200 - kFrame - 1);
        EXPECT_EQ(g->tuteCircle->alpha, 0) << "the hint waits 200 ms after the stop";
        EXPECT_EQ(g->tapTxt->alpha, stop == 1 ? 0.6 : 0.5);
        EXPECT_EQ(g->tuteNo->alpha, noTap);
        for (std::int64_t t : {350, 500, 700}) {
            d->advance(S + t - d->now());
            near(g->tuteCircle, 0, 0.3, S + 200, 1000, kFrame);
            near(g->tuteNo, noTap, 0, S + 200, 300, kFrame);
        }
        EXPECT_EQ(g->tapTxt->alpha, 0.5);
        d->advance(S + 1200 + kFrame - d->now());
        EXPECT_DOUBLE_EQ(g->tuteCircle->alpha, 0.3);

        const std::int64_t T = d->now();
        tapPad();
        d->advance(100);
        near(g->tuteCircle, 0.3, 0, T, 400);
        gametest::stepUpTo(*d, T + 199);
        EXPECT_EQ(g->tuteNo->alpha, 0) << "the sign waits 200 ms after the tap";
        for (std::int64_t t : {250, 300, 350}) {
            d->advance(T + t - d->now());
            near(g->tuteNo, 0, 0.7, T + 200, 200);
            near(g->tuteCircle, 0.3, 0, T, 400);
        }
        d->advance(T + 400 + kFrame - d->now());
        EXPECT_EQ(g->tuteCircle->alpha, 0);
        EXPECT_DOUBLE_EQ(g->tuteNo->alpha, 0.7);
        EXPECT_EQ(g->tapTxt->alpha, 0.5) << "the quick fade leaves the text";
        noTap = 0.7;
    }
}

// After the sixth pass: the leftover gates fade out over 300 ms from the end and are gone 350 ms
// after it; 200 ms later the tails stop and fade in 200 ms, the board in 250 ms. A record that
// held a score still ends with a last score of 0.
TEST_F(Tutorial, EndFadesTheBoardClearsTheLeftoverGatesAndRecordsNoScore) {
    ASSERT_NO_FATAL_FAILURE(begin(1, "en", {}, [](game::Settings& s) {
        s.lastScore = 17;
        s.bestScore = 20;
    }));
    auto& s = data().settings;
    auto* g = run();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(tapAtNextStop());
    ASSERT_TRUE(stepUntil([&] { return g->tuteMatches == 6; }, 6000));
    const std::int64_t P = d->now();
    gametest::stepUpTo(*d, P + 199);
    EXPECT_FALSE(g->gameOver);
    d->advance(P + 200 + kFrame - d->now());
    ASSERT_TRUE(g->gameOver);
    const std::int64_t E = P + 200;   // restartGame ran here
    std::vector<game::GatePtr> leftover;
    for (auto& h : g->gateList)
        if (!h->dead) leftover.push_back(h);
    ASSERT_FALSE(leftover.empty()) << "a later gate is still on the board";
    d->advance(E + 150 - d->now());
    for (auto& h : leftover) EXPECT_NEAR(h->obj->alpha, 1 - static_cast<double>(d->now() - E) / 300, 1e-6);
    EXPECT_EQ(g->visibleBlock1->alpha, 1) << "the board waits 200 ms more";
    EXPECT_EQ(g->tuteTitle->alpha, 0.3);
    const std::size_t tails = g->tailsLayer->children.size();
    const std::int64_t F = E + 200;   // the board's fade starts here
    d->advance(F + 100 - d->now());
    const double f = static_cast<double>(d->now() - F);
    for (auto& o : {g->visibleBlock1, g->visibleBlock2, g->whiteLine}) EXPECT_NEAR(o->alpha, 1 - f / 250, 1e-6) << o->name;
    EXPECT_NEAR(g->tuteTitle->alpha, 0.3 * (1 - f / 250), 1e-6);
    for (auto& t : g->tailsLayer->children) EXPECT_LE(t->alpha, 1 - f / 200 + 1e-6);
    d->advance(E + 350 + kFrame - d->now());
    for (auto& h : leftover) {
        EXPECT_FALSE(h->obj->parent()) << "deleted";
        EXPECT_EQ(std::count(g->gateList.begin(), g->gateList.end(), h), 0);
    }
    EXPECT_LE(g->tailsLayer->children.size(), tails) << "no new tails after the stop";
    ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "blankScene"; }, 1000));
    ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "gameplay"; }, 1000));
    EXPECT_EQ(s.lastScore, 0);
    EXPECT_EQ(s.bestScore, 20);
    EXPECT_EQ(s.totalGames, 0);
}

TEST_F(Tutorial, StrayTapsDoNothingAndAnUnansweredStopWaitsForEver) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    // Taps while the gates move, before the first stop.
    for (std::int64_t t : {250, 1000, 2000, 2700}) {
        while (d->now() < did + t) d->advance(1);
        tapPad();
    }
    ASSERT_TRUE(stepUntil([&] { return atStop(); }, 3000));
    tapPad();   // at the stop, before taps are taken
    d->advance(100);
    tapPad();
    EXPECT_EQ(sounds("switchSound"), 0);
    EXPECT_EQ(g->leftTailColor, 1);

    // Nobody taps: the gates wait, no new gate comes, the tails stream on.
    const double y = g->gateList.back()->obj->y;
    const int gates = data().gateCounter;
    d->advance(20000);
    EXPECT_EQ(g->gateList.back()->obj->y, y);
    EXPECT_EQ(data().gateCounter, gates);
    EXPECT_FALSE(g->tailsLayer->children.empty());
    EXPECT_FALSE(g->gameOver);
    EXPECT_TRUE(data().allowTap);

    // One tap is taken; a second, quick or late, before the next stop is not.
    tapPad();
    d->advance(150);
    tapPad();
    d->advance(500);
    tapPad();
    EXPECT_EQ(sounds("switchSound"), 1);
    EXPECT_EQ(g->leftTailColor, 2);
    // Gate 1 passes; its pass gives no tap back.
    ASSERT_TRUE(stepUntil([&] { return g->tuteMatches == 1; }, 2000));
    d->advance(100);
    EXPECT_FALSE(data().allowTap);
    EXPECT_EQ(sounds("actualCorrect"), 1);
}

TEST_F(Tutorial, SixthPassHandsOverToANormalRunWithoutTheTitle) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto& s = data().settings;
    auto* g = run();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(tapAtNextStop());
    ASSERT_TRUE(stepUntil([&] { return g->tuteMatches == 6; }, 6000));
    const std::int64_t P = d->now();
    EXPECT_EQ(sounds("actualCorrect"), 5) << "the sixth pass plays no match sound";
    EXPECT_EQ(data().colors, (game::ColorPair{engine::Color{1, 1, 0}, engine::Color{0, 0, 1}}))
        << "gate 6 was a trigger: the fourth pair, yellow and blue";
    EXPECT_FALSE(d->engine().timerActive(g->gateTimer));

    // Taps every step from here until the next run's scene shows do nothing.
    std::vector<std::string> scenes{"gameplay"};
    const int swaps = sounds("switchSound");
    while (scenes.size() < 3) {
        ASSERT_LT(d->now(), P + 2000);
        d->advance(1);
        tapPad();
        if (scenes.back() != d->currentScene()) scenes.push_back(d->currentScene());
        if (d->now() < P + 200) {
            EXPECT_TRUE(s.loadTute);
        }
        if (d->now() >= P + 200 + kFrame && d->now() < P + 300) {
            EXPECT_TRUE(g->gameOver);
            EXPECT_FALSE(s.loadTute);
            for (auto& h : g->gateList)
                if (!h->dead) {
                    EXPECT_EQ(vy(h), 0);
                }
        }
        if (d->now() >= P + 480 && d->now() < P + 560) {
            // The board fades under the cross-fade (the scene is gone at 600 ms).
            EXPECT_LT(g->visibleBlock1->alpha, 1);
            EXPECT_LT(g->whiteLine->alpha, 1);
            EXPECT_LT(g->tuteTitle->alpha, 0.3);
        }
    }
    EXPECT_EQ(sounds("switchSound"), swaps);
    EXPECT_EQ(scenes, (std::vector<std::string>{"gameplay", "blankScene", "gameplay"}));
    EXPECT_FALSE(run()->inTutorial());
    EXPECT_EQ(s.totalGames, 0);
    EXPECT_EQ(s.normalGames, 0);
    EXPECT_EQ(s.lastScore, 0);
    EXPECT_EQ(s.bestScore, 0);
    // The new run saved the record with the tutorial done.
    auto saved = d->fakes.files.read(platform::Folder::Documents, "settings.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(nlohmann::json::parse(*saved, nullptr, false).value("loadTute", true), false);
    // The title logged the tutorial once, before the mode's event, and nothing since.
    EXPECT_EQ(d->fakes.analytics.events, (std::vector<std::string>{"QL_play_tute", "QL_play_normal"}));
    // The new run is a normal one: the score shows and taps are taken.
    EXPECT_EQ(run()->scoreDisplayTxt->alpha, 0.8);
    EXPECT_EQ(run()->tuteTitle->alpha, 0);
    EXPECT_TRUE(data().allowTap);
}

TEST_F(Tutorial, BackKeyOpensTheQuitPromptOnlyAtAStop) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    auto back = [&] { return d->engine().key({"back", "down"}); };
    d->advance(1500);
    EXPECT_TRUE(back()) << "the key is consumed";
    d->advance(600);
    EXPECT_EQ(d->overlay(), "");

    // At the first stop, answered No: the gates still wait and the tap moves them on.
    ASSERT_TRUE(stepUntil([&] { return atStop(); }, 3000));
    back();   // before taps are taken
    d->advance(600);
    EXPECT_EQ(d->overlay(), "");
    back();
    d->advance(600);
    ASSERT_EQ(d->overlay(), "quitGameplay");
    EXPECT_FALSE(g->isPaused);
    d->tap(W / 2 - 60, H / 2 + 25);   // No
    d->advance(600);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_TRUE(data().allowTap);
    EXPECT_TRUE(atStop());
    tapPad();
    EXPECT_EQ(sounds("switchSound"), 1);
    EXPECT_NE(vy(g->gateList.back()), 0);

    // Between stops the key does nothing; at the second stop Yes leaves for the title.
    d->advance(700);
    back();
    d->advance(600);
    EXPECT_EQ(d->overlay(), "");
    ASSERT_TRUE(stepUntil([&] { return atStop(); }, 3000));
    d->advance(400);
    back();
    d->advance(600);
    ASSERT_EQ(d->overlay(), "quitGameplay");
    d->tap(W / 2 + 60, H / 2 + 25);   // Yes
    ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "title"; }, 1500));
    auto& s = data().settings;
    EXPECT_TRUE(s.loadTute) << "the tutorial comes again";
    EXPECT_EQ(s.totalGames, 0);
    EXPECT_EQ(s.lastScore, 0);

    d->advance(1000);
    d->fakes.analytics.events.clear();
    ASSERT_NO_FATAL_FAILURE(play());
    EXPECT_TRUE(run()->inTutorial());
    EXPECT_EQ(d->fakes.analytics.events, (std::vector<std::string>{"QL_play_tute", "QL_play_normal"}));
}

TEST_F(Tutorial, SuspendDoesNotPauseIt) {
    ASSERT_NO_FATAL_FAILURE(begin());
    auto* g = run();
    d->advance(1800);   // gates moving
    d->suspend();
    d->resume();
    EXPECT_EQ(d->overlay(), "");
    EXPECT_FALSE(g->isPaused);
    ASSERT_TRUE(stepUntil([&] { return atStop(); }, 3000));
    d->advance(1500);
    d->suspend();
    d->resume();
    EXPECT_EQ(d->overlay(), "");
    EXPECT_TRUE(data().allowTap);
    tapPad();
    EXPECT_EQ(sounds("switchSound"), 1);
}

TEST_F(Tutorial, HintTakesTwoLinesWhereTheLanguageHasASecondLine) {
    struct Case {
        const char* locale;
        const char* line1;   // nullptr: any text
        const char* line2;   // nullptr: one line
        double radius, textSize, titleSize;
    };
    const Case cases[] = {
        {"en", "TAP", nullptr, 30, 18, 38},        {"fr", "TOUCHE", "ICI", 40, 15, 38},
        {"de", "HIER", "TIPPEN", 40, 14.5, 38},    {"it", "PREMI", nullptr, 30, 17, 38},
        {"es", nullptr, nullptr, 30, 14, 38},      {"tr", nullptr, nullptr, 30, 16, 38},
        {"pt-br", nullptr, nullptr, 30, 16, 38},   {"ru", nullptr, nullptr, 36, 15, 38},
        {"ja", nullptr, nullptr, 32, 18, 32},      {"nl", nullptr, nullptr, 30, 18, 38},
        {"zh-hans", nullptr, nullptr, 30, 18, 38}, {"ko", nullptr, nullptr, 30, 18, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        ASSERT_NO_FATAL_FAILURE(begin(1, c.locale));
        auto* g = run();
        const double cy = H / 3.5;
        EXPECT_EQ(g->tuteCircle->radius, c.radius);
        EXPECT_EQ(g->tuteCircle->fill, (engine::Color{1, 1, 1}));
        EXPECT_EQ(g->tuteTitle->fontSize, c.titleSize);
        EXPECT_EQ(g->tuteTitle->fill, (engine::Color{1, 1, 1}));
        for (auto& t : {g->tapTxt, g->tap2Txt}) {
            EXPECT_EQ(t->fontSize, c.textSize);
            EXPECT_EQ(t->fill, (engine::Color{0, 0, 0})) << "the tap text reads only on the white circle";
        }
        if (c.line1) {
            EXPECT_EQ(g->tapTxt->text, c.line1);
        }
        EXPECT_EQ(g->tap2Txt->visible, c.line2 != nullptr);
        if (c.line2) {
            EXPECT_EQ(g->tap2Txt->text, c.line2);
            const double shift = g->tapTxt->height / 2.5;
            EXPECT_GT(shift, 0);
            EXPECT_DOUBLE_EQ(g->tapTxt->y, cy - shift);
            EXPECT_DOUBLE_EQ(g->tap2Txt->y, cy + shift);
        } else {
            EXPECT_EQ(g->tapTxt->y, cy);
        }
        // Both lines lie inside the circle.
        for (auto& t : {g->tapTxt, g->tap2Txt})
            if (t->visible) {
                EXPECT_LE(t->width, 2 * g->tuteCircle->radius) << t->text;
            }
        ASSERT_NO_FATAL_FAILURE(tapAtNextStop());
        EXPECT_EQ(g->tapTxt->alpha, 0.5);
    }
}

// On every screen shape the gates stop well before the caterpillar, so the tutorial cannot be lost.
TEST_F(Tutorial, GatesStopShortOfTheCaterpillarOnEveryScreen) {
    struct Device {
        const char* model;
        int w, h;
    };
    const Device devices[] = {{"iPhone7,2", 640, 960}, {"iPhone5,1", 640, 1136}, {"iPad3,1", 1536, 2048},
                              {"Pixel 3", 1080, 2160}, {"Nexus 10", 800, 1280}};
    for (const Device& dev : devices)
        for (int mode : {1, 2, 3}) {
            SCOPED_TRACE(std::string(dev.model) + " mode " + std::to_string(mode));
            ASSERT_NO_FATAL_FAILURE(begin(mode, "en", gametest::onDevice(dev.model, dev.w, dev.h)));
            auto* g = run();
            for (int i = 0; i < 3; ++i) {
                ASSERT_NO_FATAL_FAILURE(tapAtNextStop());
                const double gap = std::fabs(g->gateList.back()->obj->y - g->visibleBlock1->y);
                EXPECT_GT(gap, 15 + 7.5 + 60);
            }
            ASSERT_TRUE(stepUntil([&] { return g->tuteMatches == 6; }, 6000));
            EXPECT_EQ(sounds("deathSound"), 0);
            ASSERT_TRUE(stepUntil([&] { return d->currentScene() == "blankScene"; }, 1000));
            EXPECT_FALSE(data().settings.loadTute);
        }
}

// The demo player learns the tutorial from the screen: one tap per stop, one line at its end,
// and the normal run after it is the one it counts and lets fail.
TEST_F(Tutorial, DemoTapsOncePerStopAndCountsOnlyTheNormalRun) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        d = std::make_unique<Driver>();
        d->start();
        data().settings.mode = mode;
        app::DemoPlayer demo(d->runner(), {.missPairs = {3}, .runs = 1});
        d->runner().afterStep = [&] { demo.afterStep(); };
        testing::internal::CaptureStdout();
        int swapsInTutorial = -1;
        for (int i = 0; i < 4000 && demo.runsDone() < 1; ++i) {
            d->advance(1);
            if (swapsInTutorial < 0 && d->currentScene() == "blankScene") swapsInTutorial = sounds("switchSound");
        }
        d->runner().afterStep = nullptr;
        std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(demo.runsDone(), 1);
        const std::string m = std::to_string(mode);
        EXPECT_EQ(out.substr(0, out.find(" wave=")), "tutorial mode=" + m + "\nrun mode=" + m + " score=2");
        EXPECT_EQ(swapsInTutorial, 3);
        EXPECT_FALSE(data().settings.loadTute);
        EXPECT_EQ(data().settings.totalGames, 1);
    }
}

}  // namespace
