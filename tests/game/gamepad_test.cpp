// The whole game from a controller, through SDL's virtual driver: the road a real
// controller's buttons and stick take, plugged in before the game or during it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OnTitle.h"
#include "platform/sdl/Gamepads.h"
#include "game/scenes/gameplay.h"

namespace {

using namespace gametest;
using app::VirtualPad;

constexpr auto A = SDL_CONTROLLER_BUTTON_A;
constexpr auto B = SDL_CONTROLLER_BUTTON_B;
constexpr auto Start = SDL_CONTROLLER_BUTTON_START;
constexpr auto Down = SDL_CONTROLLER_BUTTON_DPAD_DOWN;

// The pause overlay: "Paused" for 750 ms, then 3, 2, 1 a second each, then a 200 ms fade.
constexpr std::int64_t kPausedMs = 750, kCountdownMs = 3000, kFadeMs = 200;

class Gamepad : public OnTitle {
protected:
    // Plugged in before the game starts (the fixture boots in SetUp).
    std::unique_ptr<VirtualPad> pad = std::make_unique<VirtualPad>();

    void SetUp() override {
        ASSERT_TRUE(pad->ok()) << SDL_GetError();
        OnTitle::SetUp();
    }
    void press(VirtualPad& p, SDL_GameControllerButton b, std::int64_t wait = 20) {
        p.press(b);
        d->advance(wait);
    }
    std::string focused() {
        auto f = d->engine().keyFocus().focused();
        return f ? f->name : "";
    }
    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }
    engine::Obj overlayObj(const std::string& n) { return engine::findNamed(d->engine().overlayLayer(), n); }
    // From the title, by the controller alone: a normal run, playing.
    void startRun(VirtualPad& p) {
        rec().loadTute = false;
        press(p, A);         // shows the ring on Play
        press(p, A, 1500);   // Play
        ASSERT_EQ(d->currentScene(), "gameplay");
        d->advance(1000);
        ASSERT_NE(run(), nullptr);
        ASSERT_TRUE(data().gateTimerStarted);
        ASSERT_TRUE(data().allowTap);
    }
    // Every key the game hears, with the platform's clock, before anyone takes it.
    std::vector<std::pair<std::int64_t, std::string>> keys;
    void listenToKeys() {
        d->engine().onTopKey([this](const engine::KeyEvent& k) {
            if (k.phase == "down") keys.emplace_back(d->clock(), k.name);
            return false;
        });
    }
};

TEST_F(Gamepad, OnTheTitleTheFirstButtonShowsTheRingThenAPressesAndBAndStartGoBack) {
    ASSERT_FALSE(d->engine().keyFocus().ringShown());
    press(*pad, A, 1000);
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    EXPECT_EQ(focused(), "playBu");
    EXPECT_EQ(d->currentScene(), "title") << "the first press only shows where the focus is";
    EXPECT_EQ(d->overlay(), "");
    press(*pad, Down);
    EXPECT_EQ(focused(), "modeBu");
    press(*pad, A, 1000);
    EXPECT_EQ(d->overlay(), "modeSelect");
    press(*pad, B, 1000);
    EXPECT_EQ(d->overlay(), "");
    // Outside a run Start is the back key: on the title, the quit prompt.
    press(*pad, Start, 1000);
    EXPECT_EQ(d->overlay(), "quit");
    press(*pad, B, 1000);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_FALSE(d->fakes.ui.exitRequested);
}

TEST_F(Gamepad, ATapsDuringARunOncePerPress) {
    startRun(*pad);
    const int left = run()->leftTailColor;
    press(*pad, A, 200);
    EXPECT_NE(run()->leftTailColor, left);
    press(*pad, A, 200);
    EXPECT_EQ(run()->leftTailColor, left);
    EXPECT_EQ(soundsPlayed(*d, "switchSound"), 2);
}

// Start pauses a run and holds it: no countdown, whatever else is pressed, until Start or A
// again (the keyboard's Pause, then Enter, alike); then the countdown runs as after a resume,
// and nothing pressed during it shortens or extends it.
TEST_F(Gamepad, StartHoldsThePauseUntilStartOrAThenCountsDown) {
    struct Case {
        const char* name;
        std::function<void()> pause, resume;
    };
    const Case cases[] = {
        {"Start, then Start", [&] { press(*pad, Start, 1); }, [&] { press(*pad, Start, 1); }},
        {"Start, then A", [&] { press(*pad, Start, 1); }, [&] { press(*pad, A, 1); }},
        {"the keyboard's Pause, then Enter", [&] { d->key("pause"); d->advance(1); },
         [&] { d->key("enter"); d->advance(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        startRun(*pad);
        const int left = run()->leftTailColor;
        c.pause();
        ASSERT_EQ(d->overlay(), "pauseOverlay");
        EXPECT_TRUE(run()->isPaused);
        d->advance(10000);
        press(*pad, B, 300);
        press(*pad, Down, 300);
        d->tap(d->engine().contentW() / 2, 300);
        d->advance(300);
        EXPECT_EQ(d->overlay(), "pauseOverlay") << "held, after 10 s and other buttons";
        EXPECT_TRUE(overlayObj("pausedTxt")->visible);
        EXPECT_FALSE(overlayObj("countdownTxt")->visible);
        c.resume();
        d->advance(kPausedMs + 10);
        ASSERT_TRUE(overlayObj("countdownTxt")->visible);
        EXPECT_EQ(overlayObj("countdownTxt")->text, "3");
        press(*pad, Start, 1);   // during the countdown: nothing more
        press(*pad, A, 1);
        d->advance(kCountdownMs + kFadeMs - 100 - 12);
        EXPECT_EQ(d->overlay(), "pauseOverlay");
        d->advance(150);
        EXPECT_EQ(d->overlay(), "");
        EXPECT_FALSE(run()->isPaused);
        EXPECT_TRUE(data().allowTap);
        EXPECT_EQ(run()->leftTailColor, left) << "the presses that ended the pause tapped nothing";
    }
}

TEST_F(Gamepad, BOpensTheQuitPromptDuringARun) {
    startRun(*pad);
    press(*pad, B, 600);
    EXPECT_EQ(d->overlay(), "quitGameplay");
    press(*pad, B, 400);   // not confirmed: the run goes on
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(d->currentScene(), "gameplay");
    EXPECT_TRUE(data().allowTap);
}

TEST_F(Gamepad, UnpluggingMidRunHoldsThePauseUntilThePlayerIsBack) {
    startRun(*pad);
    const int left = run()->leftTailColor;
    pad.reset();
    d->advance(20);
    ASSERT_EQ(d->overlay(), "pauseOverlay");
    d->advance(10000);
    EXPECT_EQ(d->overlay(), "pauseOverlay") << "no countdown while nobody holds the controller";
    EXPECT_TRUE(overlayObj("pausedTxt")->visible);
    EXPECT_FALSE(overlayObj("countdownTxt")->visible);
    // Plugging one in says nothing; its first button is the player coming back.
    VirtualPad again;
    d->advance(500);
    EXPECT_EQ(d->overlay(), "pauseOverlay");
    EXPECT_TRUE(overlayObj("pausedTxt")->visible);
    press(again, A, kPausedMs + 20);
    EXPECT_TRUE(overlayObj("countdownTxt")->visible);
    EXPECT_EQ(overlayObj("countdownTxt")->text, "3");
    d->advance(kCountdownMs + kFadeMs + 20);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_FALSE(run()->isPaused);
    EXPECT_EQ(run()->leftTailColor, left) << "the press that ended the pause tapped nothing";
    press(again, A, 200);
    EXPECT_NE(run()->leftTailColor, left);
}

TEST_F(Gamepad, ALostControllerDuringTheCountdownHoldsItAgain) {
    startRun(*pad);
    press(*pad, Start, 20);
    press(*pad, Start, kPausedMs + 1100);   // held until the second
    ASSERT_TRUE(overlayObj("countdownTxt")->visible);
    ASSERT_EQ(overlayObj("countdownTxt")->text, "2");
    pad.reset();
    d->advance(20);
    EXPECT_TRUE(overlayObj("pausedTxt")->visible);
    EXPECT_FALSE(overlayObj("countdownTxt")->visible);
    d->advance(10000);
    EXPECT_EQ(d->overlay(), "pauseOverlay");
    VirtualPad again;
    d->advance(20);
    press(again, B, kPausedMs + 20);   // any button is the player back
    EXPECT_EQ(overlayObj("countdownTxt")->text, "3");
    d->advance(kCountdownMs + kFadeMs + 20);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_FALSE(run()->isPaused);
}

TEST_F(Gamepad, UnpluggingWhereNoRunIsPlayingPausesNothing) {
    struct Case {
        const char* where;
        std::int64_t afterRunMs;   // -1: on the title
    };
    for (const Case c : {Case{"on the title", -1}, Case{"5 ms after the run is lost", 5}}) {
        SCOPED_TRACE(c.where);
        boot();
        if (c.afterRunMs >= 0) {
            startRun(*pad);
            ASSERT_TRUE(stepUntil(*d, [&] { return run()->gameOver; }, 60000));
            d->advance(c.afterRunMs);
        }
        pad.reset();
        d->advance(1000);
        EXPECT_NE(d->overlay(), "pauseOverlay");
        pad = std::make_unique<VirtualPad>();
    }
}

TEST_F(Gamepad, TheStickHasADeadZoneAndRepeatsLikeAHeldKey) {
    listenToKeys();
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 7000);   // resting off centre
    d->advance(1000);
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 12000);
    d->advance(1000);
    EXPECT_TRUE(keys.empty()) << "inside the dead zone, or not pushed far enough to point";
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 28000);
    d->advance(1);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].second, "down");
    const std::int64_t t0 = keys[0].first;
    d->advance(950);
    // The first repeat 400 ms after the push, then every 120 ms, each on the first step due.
    const std::vector<std::int64_t> due = {400, 520, 640, 760, 880};
    ASSERT_EQ(keys.size(), 1 + due.size());
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(keys[i + 1].second, "down");
        const std::int64_t at = keys[i + 1].first - t0;
        EXPECT_GE(at, due[i]) << i;
        EXPECT_LT(at, due[i] + 17) << i;
    }
    // Eased back, but not into the dead zone: still held, still repeating.
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 12000);
    const std::size_t held = keys.size();
    d->advance(300);
    EXPECT_GE(keys.size(), held + 2);
    // Let go: nothing more.
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 0);
    d->advance(20);
    const std::size_t released = keys.size();
    d->advance(1000);
    EXPECT_EQ(keys.size(), released);
    // A diagonal push is one direction, the stronger one.
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTX, -20000);
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, -26000);
    d->advance(300);
    ASSERT_EQ(keys.size(), released + 1);
    EXPECT_EQ(keys.back().second, "up");
}

TEST_F(Gamepad, TheStickMovesTheFocusAsTheArrowsDo) {
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 30000);
    d->advance(20);
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    EXPECT_EQ(focused(), "playBu") << "the first push only shows the ring";
    d->advance(400);
    EXPECT_EQ(focused(), "modeBu");
    pad->tilt(SDL_CONTROLLER_AXIS_LEFTY, 0);
    d->advance(500);
    EXPECT_EQ(focused(), "modeBu");
}

TEST_F(Gamepad, ASecondControllerWorksAlongside) {
    VirtualPad second;   // plugged in during the game
    ASSERT_TRUE(second.ok());
    d->advance(20);
    press(second, A);
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    press(*pad, Down);
    EXPECT_EQ(focused(), "modeBu");
    press(second, SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(focused(), "playBu");
    rec().loadTute = false;
    press(second, A, 1500);
    ASSERT_EQ(d->currentScene(), "gameplay");
    d->advance(1000);
    ASSERT_TRUE(data().allowTap);
    const int left = run()->leftTailColor;
    press(*pad, A, 200);
    EXPECT_NE(run()->leftTailColor, left);
    press(second, A, 200);
    EXPECT_EQ(run()->leftTailColor, left);
    // Either one going away is the player's hands off the game.
    pad.reset();
    d->advance(20);
    EXPECT_EQ(d->overlay(), "pauseOverlay");
}

TEST_F(Gamepad, ALostRunShakesTheControllerInUseWithTheSoundOn) {
    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        boot();
        VirtualPad idle;   // plugged in, never used
        rec().sfxOn = sound;
        startRun(*pad);
        EXPECT_EQ(pad->rumbles(), 0);
        ASSERT_TRUE(stepUntil(*d, [&] { return run() && run()->gameOver; }, 60000));
        EXPECT_EQ(pad->rumbles(), sound ? 1 : 0);
        EXPECT_EQ(idle.rumbles(), 0);
        d.reset();
        pad = std::make_unique<VirtualPad>();
    }
}

TEST(GamepadScript, PadLinesAloneTakeAFreshRecordThroughTheTutorialToAReverseRun) {
    std::string s = "at 4000 pad a\nat 4300 pad a\n";   // the ring on Play, then Play: the tutorial
    // Its taps, until it hands over (about 16 s); none after, on the run or the title.
    for (int t = 5000; t < 16400; t += 400) s += "at " + std::to_string(t) + " pad a\n";
    // The run after the tutorial is lost without a tap. On the title again (its taps hid the
    // ring): the ring, Mode, Reverse.
    s += "at 26000 pad down\nat 26200 pad down\nat 26500 pad a\nat 27700 pad down\nat 28000 pad a\n";
    DriverOptions o;
    o.script = s;
    Driver d(o);
    d.start();
    d.advance(31000);
    const auto& ev = d.fakes.analytics.events;
    EXPECT_NE(std::find(ev.begin(), ev.end(), "QL_play_tute"), ev.end());
    EXPECT_NE(std::find(ev.begin(), ev.end(), "QL_play_reverse"), ev.end());
    EXPECT_EQ(savedRecord(d)["mode"], 2);
    EXPECT_EQ(d.currentScene(), "gameplay");
    EXPECT_EQ(gameOf(d).myData.settings.normalGames, 1);
}

TEST(GamepadScript, PadLinesNameAButtonOrPlugOrUnplug) {
    std::vector<app::ScriptEvent> out;
    std::string why;
    EXPECT_TRUE(app::parseScript("at 0 pad plug\nat 5 pad a\nat 6 pad b\nat 7 pad start\nat 8 pad up\n"
                                 "at 9 pad down\nat 10 pad left\nat 11 pad right\nat 12 pad unplug\n",
                                 out, why))
        << why;
    ASSERT_EQ(out.size(), 9u);
    EXPECT_EQ(out[1].kind, "pad");
    EXPECT_EQ(out[1].arg, "a");
    for (const char* bad : {"at 5 pad x\n", "at 5 pad\n", "at 5 pad a b\n", "at 5 pad A\n"}) {
        out.clear();
        EXPECT_FALSE(app::parseScript(bad, out, why)) << bad;
        EXPECT_NE(why.find("line 1"), std::string::npos) << why;
    }
}

}  // namespace
