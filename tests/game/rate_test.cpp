// The rate prompt after a death and the store review addresses.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameTestUtil.h"
#include "Looks.h"
#include "app/DemoPlayer.h"
#include "engine/Scenes.h"
#include "game/helpers/rateit.h"
#include "game/scenes/gameplay.h"

namespace {

using namespace gametest;
using testsupport::findNamed;

// ---------------------------------------------------------------- review addresses

TEST(Rateit, ReviewAddressByPlatformAndVersion) {
    const std::string path = "/WebObjects/MZStore.woa/wa/viewContentsUserReviews";
    const std::string web = "http://itunes.apple.com" + path + "?id=1634829175&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8";
    const std::string app = "itms-apps://itunes.apple.com" + path + "?type=Purple+Software&id=1634829175";
    struct Case {
        const char* platform;
        const char* version;
        std::string opened;   // empty: nothing opens
    };
    // On iPhone OS the split lies between major versions 6 and 7: 6.1.3 opens the app-scheme
    // address and 7.0 the web one. "10" and "17.2" would sort before "7" as text, so these rows
    // also hold the comparison to numbers. "beta" and the empty version give no number, and then
    // nothing opens.
    const Case cases[] = {
        {"iPhone OS", "6.1.3", app}, {"iPhone OS", "7.0", web},  {"iPhone OS", "10", web},
        {"iPhone OS", "17.2", web},  {"iPhone OS", "beta", ""}, {"iPhone OS", "", ""},
        {"Android", "4.4", "market://details?id=com.kestrane.quillop"},
        // No store: the game's web site, where a desktop or browser player can leave a word.
        {"Linux", "6.1.0", "https://quillop.app"}, {"Web", "", "https://quillop.app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " " + c.version);
        testsupport::FakeSystem sys;
        sys.platform = c.platform;
        sys.version = c.version;
        testsupport::FakeUI ui;
        game::Rateit r;
        // The store id, the package name and the web site are set in each case, so platform and
        // version alone decide which of them openURL picks.
        r.setiTunesURL("1634829175", &sys);
        r.setAndroidURL("com.kestrane.quillop");
        r.webSite = "https://quillop.app";
        r.openURL(&sys, &ui);
        // The whole list is compared, so opening the right address twice fails as well. An empty
        // expectation stands for an empty list, not for a list with one empty address.
        EXPECT_EQ(ui.urls, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
    }
}

// ---------------------------------------------------------------- the prompt

class RateTest : public ::testing::Test {
protected:
    void SetUp() override {
        d = std::make_unique<Driver>();
        d->start();
        d->advance(3400);
        rec().loadTute = false;
        rec().bestScore = 50;   // no run here beats it
        W = d->engine().contentW();
        H = d->engine().contentH();
    }
    game::Game& game() { return gameOf(*d); }
    game::MyData& data() { return game().myData; }
    game::Settings& rec() { return data().settings; }
    // Null when the current scene is not the gameplay scene, which is what startRun checks before
    // it lets time pass.
    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }

    void startRun() {
        d->engine().scenes().gotoScene("gameplay");
        ASSERT_NE(run(), nullptr);
        d->advance(1700);
    }
    // Dies with a score that earns no offer and returns the moment of death.
    std::int64_t die(std::int64_t score = 3) {
        // The score has to be in place before killGame, which handles the death within the call.
        // No time is advanced here, so the returned moment is the base for the later delays, and
        // rateCount can be checked as soon as die returns.
        data().score = score;
        run()->killGame();
        return d->now();
    }
    void tapYes() { d->tap(W / 2 + 60, H / 2 + 25); }
    void tapNo() { d->tap(W / 2 - 60, H / 2 + 25); }

    std::unique_ptr<Driver> d;
    double W = 0, H = 0;
};

TEST_F(RateTest, The25thCountedGameAsksAndTheCountStartsAgain) {
    struct Case {
        const char* name;
        std::int64_t rateCount;
        bool hasRated, beatBest;
        bool asks;
    };
    // The death adds one before the test for 25: 23 becomes 24 and stays silent, 24 becomes 25 and
    // asks. 40 becomes 41 and asks too, so the rule is "25 or more", not "exactly 25". An earlier
    // yes or a new best in this run holds the prompt back, but the count still goes up to 25.
    const Case cases[] = {
        {"24th", 23, false, false, false}, {"25th", 24, false, false, true}, {"later", 40, false, false, true},
        {"rated", 24, true, false, false}, {"newBest", 24, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rec().rateCount = c.rateCount;
        rec().hasRated = c.hasRated;
        startRun();
        // Set after startRun, so the value stands at the death whatever the start of a run does
        // with the flag.
        data().hasTriggeredBest = c.beatBest;
        const std::int64_t t = die();
        // The count goes back to 0 at the death itself, before the prompt is on screen and
        // whatever the answer will be.
        EXPECT_EQ(rec().rateCount, c.asks ? 0 : c.rateCount + 1);
        // The prompt is due 400 ms after the death. The checks at 370 and 420 ms enclose that
        // moment with more than one step of 1/60 s on either side.
        d->advance(t + 370 - d->now());
        EXPECT_EQ(d->overlay(), "");
        d->advance(50);
        EXPECT_EQ(d->overlay(), c.asks ? "rateOverlay" : "");
        if (c.asks) {
            // That makes 1920 ms since the death, past the 1500 ms after which a run without a
            // prompt leaves for the title. The prompt therefore has to hold that change back until
            // it is answered.
            d->advance(1500);   // the prompt waits for its answer
            EXPECT_EQ(d->currentScene(), "gameplay");
            tapNo();
            d->advance(400 + 20);
        } else {
            d->advance(t + 1500 + 20 - d->now());
        }
        EXPECT_EQ(d->currentScene(), "title");
        d->advance(200);
    }
}

TEST_F(RateTest, NoPromptWhenAContinueIsOfferedOrWasUsed) {
    struct Ads : game::AdManager {
        bool rewardedAvaliable(game::Game&) override { return true; }
        void showRewarded(game::Game& g) override { g.engine.emit("reward_continue"); }
    };
    game().adManager = std::make_unique<Ads>();
    data().continueFrequency = 1;
    rec().bestScore = 30;
    // Well over 25 from the start, so the count alone would bring the prompt at both deaths. They
    // take it to 31 and 32, and it is not set back to 0 because nothing was asked.
    rec().rateCount = 30;
    startRun();
    die(20);
    d->advance(400 + 500 + 20);
    ASSERT_EQ(d->overlay(), "continue");
    EXPECT_EQ(rec().rateCount, 31);
    // The continue overlay has its Yes at the same place as the rate prompt, so the same helper
    // serves both.
    tapYes();
    d->advance(2500);
    ASSERT_EQ(d->currentScene(), "gameplay");
    // The second death of the continued run goes to the title without asking.
    const std::int64_t t = die(25);
    // The score of 25 is below the best of 30, so a new best is not what keeps the prompt away at
    // this death.
    d->advance(t + 1500 + 20 - d->now());
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(d->currentScene(), "title");
    EXPECT_EQ(rec().rateCount, 32);
}

TEST_F(RateTest, AnswersAndWhatFollows) {
    // With this platform a Yes opens the market address. The driver's own default is Linux, which
    // would open the web site instead.
    d->fakes.system.platform = "Android";
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        rec().rateCount = 24;
        rec().hasRated = false;
        d->fakes.ui.urls.clear();
        startRun();
        const std::int64_t t = die();
        // The prompt appears at 400 ms and slides for 500, so at 860 ms it is still moving, 40 ms
        // short of its place.
        d->advance(t + 400 + 460 - d->now());
        ASSERT_EQ(d->overlay(), "rateOverlay");
        ASSERT_TRUE(d->engine().scenes().transitioning());
        // It answers already while it slides in; a second tap answers nothing.
        const std::int64_t a = d->now();
        yes ? tapYes() : tapNo();
        EXPECT_EQ(d->engine().focus(), data().fakeFocusObj) << "the answer locks the touch";
        // The opposite button is tapped on purpose: if the second tap counted, hasRated and the
        // opened address would come out the wrong way round.
        yes ? tapNo() : tapYes();
        d->key("back");
        // Steps are 1/60 s: stay clear of the 300 and 400 ms marks.
        d->advance(270);
        EXPECT_FALSE(rec().hasRated);
        d->advance(50);
        EXPECT_EQ(rec().hasRated, yes);
        EXPECT_EQ(d->fakes.ui.urls, yes ? std::vector<std::string>{"market://details?id=com.kestrane.quillop"}
                                        : std::vector<std::string>{});
        // A Yes gives the touch free at the 300 ms mark, together with opening the address. After
        // a No the lock stays until the title is there.
        EXPECT_EQ(d->engine().focus() == nullptr, yes);
        // Measured from the answer, 370 ms is still before the change of scene at 400. The next 50
        // ms pass that mark, and 300 more leave the title time to release the lock.
        d->advance(a + 370 - d->now());
        EXPECT_EQ(d->currentScene(), "gameplay");
        d->advance(50 + 300);
        EXPECT_EQ(d->currentScene(), "title");
        EXPECT_EQ(d->engine().focus(), nullptr) << "the title releases the lock";
        EXPECT_EQ(savedRecord(*d)["rateCount"], 0);
        EXPECT_EQ(savedRecord(*d)["hasRated"], yes);
    }
}

// A desktop has no store: each of the three rate controls opens the game's web site instead
// of doing nothing, and the prompt keeps its rules.
TEST_F(RateTest, OnAPlatformWithoutAStoreTheRateControlsOpenTheWebSite) {
    // The test rests on the driver's default platform; if that changed, the addresses below would
    // no longer be those of a platform without a store.
    ASSERT_EQ(d->fakes.system.platform, "Linux");
    const std::vector<std::string> site = {"https://quillop.app"};
    auto titleButton = [&](const std::string& n) {
        return findNamed(d->engine().scenes().get("title")->view, n);
    };
    // The title's star.
    auto star = titleButton("rateBu");
    ASSERT_TRUE(star);
    d->tap(star->x, star->y);
    d->advance(240);
    EXPECT_EQ(d->fakes.ui.urls, site) << "title";
    // The settings' row.
    d->fakes.ui.urls.clear();
    auto settings = titleButton("settingsBu");
    d->tap(settings->x, settings->y);
    d->advance(700);
    ASSERT_EQ(d->overlay(), "settingsOverlay");
    auto row = findNamed(d->engine().overlayLayer(), "rateRow");
    d->tap(row->x, row->y);
    d->advance(240);
    EXPECT_EQ(d->fakes.ui.urls, site) << "settings";
    d->key("back");
    d->advance(500);
    ASSERT_EQ(d->overlay(), "");
    // The prompt's Yes, on its 25th counted game.
    d->fakes.ui.urls.clear();
    rec().rateCount = 24;
    rec().hasRated = false;
    startRun();
    const std::int64_t t = die();
    // At 920 ms the slide is over, so this Yes meets a prompt at rest, unlike the one in
    // AnswersAndWhatFollows.
    d->advance(t + 400 + 520 - d->now());
    ASSERT_EQ(d->overlay(), "rateOverlay");
    tapYes();
    d->advance(400);
    EXPECT_EQ(d->fakes.ui.urls, site) << "prompt";
    EXPECT_TRUE(rec().hasRated);
}

// The flag is cleared by the start of a run and not by a death: with 300 total games it is false
// right after startRun, while 99, 101 and 299 leave it set. In the loop rateCount is already over
// 25, so reaching the title shows that hasRated alone holds the prompt back.
TEST_F(RateTest, AYesHoldsUntilTheNextMilestone) {
    rec().hasRated = true;
    rec().rateCount = 30;
    for (std::int64_t total : {99, 101, 299}) {
        rec().totalGames = total;
        startRun();
        EXPECT_TRUE(rec().hasRated) << total;
        const std::int64_t t = die();
        d->advance(t + 1500 + 350 - d->now());
        EXPECT_EQ(d->currentScene(), "title");
    }
    rec().totalGames = 300;
    rec().rateCount = 24;
    startRun();
    EXPECT_FALSE(rec().hasRated);
    die();
    d->advance(420);
    EXPECT_EQ(d->overlay(), "rateOverlay");
}

TEST_F(RateTest, PromptSlidesInFromTheLeftAndTakesOnlyItsTwoButtons) {
    rec().rateCount = 24;
    startRun();
    const std::int64_t t = die();
    // Half of the 500 ms slide. The view travels from -W to 0, and the bounds are wide so that
    // they don't depend on the exact curve of the movement.
    d->advance(t + 400 + 250 - d->now());
    ASSERT_EQ(d->overlay(), "rateOverlay");
    auto view = d->engine().scenes().overlay()->view;
    EXPECT_LT(view->x, -W / 10) << "half way in from the left";
    EXPECT_GT(view->x, -W);
    EXPECT_TRUE(view->modal);
    d->advance(300);
    ASSERT_FALSE(d->engine().scenes().transitioning());
    EXPECT_EQ(view->x, 0);
    const engine::Color white{1, 1, 1};
    // The button centres here are the points that tapYes and tapNo hit, so moving a button means
    // changing those helpers too.
    expectLooks([&](const std::string& n) { return findNamed(d->engine().overlayLayer(), n); },
                {
                    {"ratePanel", W / 2, H / 2, W, 150, grey(32), 1},
                    {"rateQuestion", W / 2, H / 2 - 35, kAny, kAny, white, 1, 30},
                    {"noBu", W / 2 - 60, H / 2 + 25, 100, 55, grey(143), 1},
                    {"noBuTxt", W / 2 - 60, H / 2 + 25, kAny, kAny, white, 0.4, 30},
                    {"yesBu", W / 2 + 60, H / 2 + 25, 100, 55, grey(143), 1},
                    {"yesBuTxt", W / 2 + 60, H / 2 + 25, kAny, kAny, white, 1, 30},
                });
    EXPECT_EQ(findNamed(d->engine().overlayLayer(), "rateQuestion")->text, "RATE QUILLOP?");
    // No backdrop, no back key: taps beside the buttons, on the board above and the key answer nothing.
    const int sounds = soundsPlayed(*d, "buttonSound");
    // Each button is 100 by 55 around its centre, so No ends 10 left of the middle and Yes begins
    // 10 right of it. The point in the centre of the panel falls into that gap of 20, and x = 10
    // lies at button height near the left edge.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{W / 2, 20}, {W / 2, H - 20}, {W / 2, H / 2}, {10, H / 2 + 25}})
        d->tap(x, y);
    d->key("back");
    d->advance(20);
    d->key("b");
    d->advance(1500);
    EXPECT_EQ(d->overlay(), "rateOverlay");
    EXPECT_EQ(d->currentScene(), "gameplay");
    EXPECT_EQ(soundsPlayed(*d, "buttonSound"), sounds);
    tapNo();
    EXPECT_EQ(soundsPlayed(*d, "buttonSound"), sounds + 1);
    d->advance(400 + 20);
    EXPECT_EQ(d->currentScene(), "title");
}

TEST_F(RateTest, QuestionAndButtonsFitInEveryLanguage) {
    struct Size {
        const char* lang;
        double question;
    };
    const Size sizes[] = {{"en", 30}, {"fr", 28}, {"de", 26}, {"it", 22},      {"es", 27}, {"nl", 24},
                          {"tr", 23}, {"pt-br", 30}, {"ru", 28}, {"ja", 22}, {"zh-hans", 30}, {"ko", 22}};
    for (const Size& z : sizes) {
        const char* lang = z.lang;
        SCOPED_TRACE(lang);
        data().language = lang;
        // The language is changed in a running game, so the text sizes are worked out again before
        // the overlay is shown.
        game().loc.updateTextSizes();
        d->engine().scenes().showOverlay("rateOverlay", true, "fromLeft", 500);
        d->advance(520);
        auto named = [&](const char* n) { return findNamed(d->engine().overlayLayer(), n); };
        ASSERT_TRUE(named("rateQuestion"));
        EXPECT_EQ(named("rateQuestion")->fontSize, z.question);
        EXPECT_LE(named("rateQuestion")->width, W - 10) << named("rateQuestion")->text;
        for (const char* bu : {"yesBu", "noBu"})
            EXPECT_LE(named((std::string(bu) + "Txt").c_str())->width, named(bu)->width - 6);
        tapNo();
        d->advance(250);
        EXPECT_EQ(d->overlay(), "");
        d->engine().setFocus(nullptr);   // the title, not shown again here, would release it
    }
}

// The demo answers from the screen: No, once, on the 25th run.
TEST_F(RateTest, DemoDeclinesThePromptOnce) {
    auto demo = std::make_shared<app::DemoPlayer>(d->runner(), app::DemoOptions{.missPairs = {2}, .runs = 26});
    // The hook holds the demo through its own shared pointer and runs it after a step. It is taken
    // off again before the results are checked.
    d->runner().afterStep = [demo] { demo->afterStep(); };
    rec().bestScore = 1;
    testing::internal::CaptureStdout();
    // The bound of 4000 rounds, 400 seconds of game time, ends the loop if the demo gets stuck
    // before its 26th run.
    for (int i = 0; i < 4000 && demo->runsDone() < 26; ++i) d->advance(100);
    std::string out = testing::internal::GetCapturedStdout();
    d->runner().afterStep = nullptr;
    EXPECT_EQ(demo->runsDone(), 26);
    std::size_t n = 0;
    // Moving one past each hit keeps find from returning the same place again. "prompt " without
    // the word "rate" also counts prompts of another kind, so those would fail the test too.
    for (std::size_t at = 0; (at = out.find("prompt ", at)) != std::string::npos; ++at) ++n;
    EXPECT_EQ(n, 1u) << out;
    EXPECT_NE(out.find("prompt rate answer=no\n"), std::string::npos);
    // It comes at the end of the 25th run, before that run's line.
    const std::string before = out.substr(0, out.find("prompt rate"));
    // A finished run prints one line, so 24 line ends before the prompt place it in the 25th run.
    // That death sets the count to 0 and the 26th run takes it to 1.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 24);
    EXPECT_EQ(rec().rateCount, 1);
    EXPECT_FALSE(rec().hasRated);
}

}  // namespace
