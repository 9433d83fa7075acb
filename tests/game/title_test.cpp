// The title screen, driven in virtual time: its buttons, the back key, the wave, the new-best
// display and the share pulse and what its hide leaves behind, the first showing, push
// registration, the sound switch and the best score's line.
#include "GameTestUtil.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "engine/Scenes.h"
#include "game/scenes/gameplay.h"
#include "game/scenes/scenes.h"

using namespace gametest;

namespace {

// A screen that does nothing: stands in for the overlays the title opens, and gives the title
// somewhere to go to and come back from.
class StandIn : public game::GameScene {
public:
    using GameScene::GameScene;
};

std::string stemOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

DriverOptions iPhone() { return onDevice("iPhone7,2", 750, 1334); }

struct Write {
    std::int64_t at;
    int square;   // 1 to 16, left to right
};

// A started app with a stored record (no tutorial due), standing on the title.
class TitleTest : public ::testing::Test {
protected:
    void boot(DriverOptions o = {}, const std::function<void(json&)>& edit = {}) {
        d = std::make_unique<Driver>(std::move(o));
        json rec = newRecord("1222", "en");
        rec["loadTute"] = false;
        if (edit) edit(rec);
        storeRecord(*d, rec.dump());
        d->start();
        auto& sm = d->engine().scenes();
        sm.define("elsewhere", [this](engine::Engine&) { return std::make_unique<StandIn>(gameOf(*d)); });
        W = d->engine().contentW();
        H = d->engine().contentH();
        // Every write to a square of either row, whatever colour it brings: each frame the
        // squares are reset to a colour the title never uses.
        d->engine().onFrame([this] {
            engine::Scene* t = d->engine().scenes().get("title");
            if (!t) return;
            for (int i = 1; i <= 16; ++i)
                for (auto* row : {"topSquare", "bottomSquare"}) {
                    auto sq = testsupport::findNamed(t->view, row + std::to_string(i));
                    if (!sq || sq->fill == kUnused) continue;
                    if (row[0] == 't') topWrites.push_back({d->now(), i});
                    else ++bottomWrites;
                    sq->fill = kUnused;
                }
        });
        ASSERT_NO_FATAL_FAILURE(untilShown());
    }

    // Steps until the title has appeared (its show's did phase has run).
    void untilShown() {
        auto& sm = d->engine().scenes();
        const std::int64_t limit = d->now() + 5000;
        while (sm.currentName() != "title" || sm.transitioning()) {
            ASSERT_LT(d->now(), limit) << "the title did not appear";
            d->advance(1);
        }
        shownAt = d->now();
        topWrites.clear();
        bottomWrites = 0;
    }
    // Away from the title and back to it, as after a run (which clears the new-best flag): a
    // later showing.
    void showAgain(const std::function<void()>& meanwhile = {}) {
        auto& sm = d->engine().scenes();
        sm.gotoScene("elsewhere");
        d->advance(400);
        ASSERT_EQ(d->currentScene(), "elsewhere");
        data().titleBestSeq = false;
        if (meanwhile) meanwhile();
        sm.gotoScene("title", "crossFade", 300);
        ASSERT_NO_FATAL_FAILURE(untilShown());
    }
    // The next showing comes with the new-best display.
    void showAgainWithNewBest() {
        showAgain([this] {
            data().titleBestSeq = true;
            data().settings.lastScore = 12;
        });
    }

    game::MyData& data() { return gameOf(*d).myData; }
    engine::Obj named(const std::string& n) {
        engine::Scene* t = d->engine().scenes().get("title");
        return t ? testsupport::findNamed(t->view, n) : nullptr;
    }
    void tapOn(const std::string& n) {
        auto o = named(n);
        ASSERT_TRUE(o) << n;
        d->tap(o->x, o->y);
    }
    void advanceTo(std::int64_t since, std::int64_t ms) {
        while (d->now() < since + ms) d->advance(1);
    }
    bool locked() { return d->engine().focus() == data().fakeFocusObj; }
    int played(const std::string& file) {
        auto& p = d->fakes.audio.played;
        return static_cast<int>(std::count_if(p.begin(), p.end(), [&](const std::string& s) { return stemOf(s) == file; }));
    }
    int logged(const std::string& e) { return d->fakes.analytics.count(e); }

    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }
    // Play, then steps until the run takes taps and its back key.
    void playIntoLiveRun() {
        tapOn("playBu");
        const std::int64_t limit = d->now() + 3000;
        while (!run() || d->engine().scenes().transitioning() || !data().gateTimerStarted || !data().allowTap) {
            ASSERT_LT(d->now(), limit) << "the run did not start";
            d->advance(1);
        }
    }
    // The back key in a live run: its quit prompt, which holds the run still.
    void promptInRun() {
        const std::int64_t limit = d->now() + 3000;
        while (!data().gateTimerStarted || !data().allowTap || d->engine().scenes().transitioning()) {
            ASSERT_LT(d->now(), limit) << "the run did not start";
            d->advance(1);
        }
        d->key("back");
        d->advance(520);
        ASSERT_EQ(d->overlay(), "quitGameplay");
    }
    // Yes on the run's quit prompt: back to the title.
    void quitRun() {
        if (d->overlay() != "quitGameplay") {
            ASSERT_NO_FATAL_FAILURE(promptInRun());
        }
        d->tap(W / 2 + 60, H / 2 + 25);
        ASSERT_NO_FATAL_FAILURE(untilShown());
    }
    void tapNo() { d->tap(W / 2 - 60, H / 2 + 25); }

    // The top row's writes since the title appeared are one idle wave: the first 400 + 275 ms
    // after it appeared, at square 16, then one square further left every 275 ms.
    void expectOneWave(std::int64_t startsAfter = 400) {
        ASSERT_GE(topWrites.size(), 3u);
        EXPECT_NEAR(static_cast<double>(topWrites[0].at - shownAt), static_cast<double>(startsAfter + 275), 17);
        EXPECT_EQ(topWrites[0].square, 16);
        for (std::size_t i = 1; i < topWrites.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(topWrites[i].at - topWrites[i - 1].at), 275, 17) << "write " << i;
            EXPECT_EQ(topWrites[i].square, topWrites[i - 1].square == 1 ? 16 : topWrites[i - 1].square - 1);
        }
    }

    static constexpr engine::Color kUnused{0.5, 0.25, 0.125};
    std::unique_ptr<Driver> d;
    double W = 0, H = 0;
    std::int64_t shownAt = 0;
    std::vector<Write> topWrites;
    int bottomWrites = 0;
};

// ---------------------------------------------------------------- the buttons

struct ButtonCase {
    const char* name;
    const char* button;
    bool android = true;
    const char* event = "";       // analytics event of the tap
    bool eventAtOnce = true;      // false: logged with the delayed action
    const char* sound = "buttonSfx1.mp3";
    const char* pressed = "";     // the pressed image shown for 150 ms
    std::int64_t actionAt = 220;  // ms after the tap
    const char* overlay = "";     // opened by the action
    bool fromRight = false;
    bool unlocks = true;          // the action releases the touch lock
    const char* url = "";         // opened by the action ("social": the publisher's page)
};
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class TitleButtons : public TitleTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(TitleButtons, LockAtOnceThenActOnTime) {
    const ButtonCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot(c.android ? DriverOptions{} : iPhone()));
    d->fakes.system.platform = c.android ? "Android" : "iPhone OS";
    ASSERT_NO_FATAL_FAILURE(showAgain());   // the share button answers from the second showing on
    auto& sm = d->engine().scenes();
    for (const char* o : {"modeSelect", "settingsOverlay", "statsOverlay"})
        sm.define(o, [this](engine::Engine&) { return std::make_unique<StandIn>(gameOf(*d)); });
    d->advance(2000);   // the share button has faded in
    const int sounds = static_cast<int>(d->fakes.audio.played.size());
    const std::size_t events = d->fakes.analytics.events.size();

    const std::int64_t t = d->now();
    tapOn(c.button);
    EXPECT_EQ(locked(), c.actionAt > 0);
    ASSERT_EQ(static_cast<int>(d->fakes.audio.played.size()), sounds + 1);
    EXPECT_EQ(stemOf(d->fakes.audio.played.back()), c.sound);
    EXPECT_EQ(d->fakes.analytics.events.size(), events + (*c.event && c.eventAtOnce ? 1 : 0));
    if (*c.event && c.eventAtOnce) {
        EXPECT_EQ(d->fakes.analytics.events.back(), c.event);
    }
    if (*c.pressed) {
        EXPECT_TRUE(named(c.pressed)->visible);
        EXPECT_FALSE(named(c.button)->visible);
    }
    // Locked: a quick second tap, on play, does nothing.
    if (c.actionAt > 0) {
        tapOn("playBu");
        EXPECT_EQ(logged("QL_play_normal"), 0);
    }

    if (*c.pressed) {
        advanceTo(t, 150 - 17);
        EXPECT_TRUE(named(c.pressed)->visible);
        advanceTo(t, 150 + 17);
        EXPECT_FALSE(named(c.pressed)->visible);
        EXPECT_TRUE(named(c.button)->visible);
    }
    if (c.actionAt > 0) {
        advanceTo(t, c.actionAt - 17);
        EXPECT_TRUE(locked());
        EXPECT_EQ(d->overlay(), "");
        EXPECT_TRUE(d->fakes.ui.urls.empty());
        if (!c.eventAtOnce) {
            EXPECT_EQ(logged(c.event), 0);
        }
    }
    advanceTo(t, c.actionAt + 17);
    EXPECT_EQ(locked(), !c.unlocks);
    EXPECT_EQ(d->overlay(), c.overlay);
    if (*c.overlay) {
        EXPECT_TRUE(sm.overlay()->view->modal);
        if (c.fromRight) {
            EXPECT_GT(sm.overlay()->view->x, 0) << "slides in from the right";
        }
        // The title gave its back key up for the overlay.
        d->key("back");
        d->advance(20);
        EXPECT_EQ(d->overlay(), c.overlay);
    }
    if (*c.event) {
        EXPECT_EQ(logged(c.event), 1);
    }
    std::vector<std::string> urls;
    if (std::string(c.url) == "social") urls.push_back(data().config.socialPage);
    else if (*c.url) urls.push_back(c.url);
    if (std::string(c.button) == "rateBu") urls.push_back(gameOf(*d).rateit.androidURL);
    EXPECT_EQ(d->fakes.ui.urls, urls);
    d->advance(600);
    EXPECT_EQ(d->currentScene(), "title");
}

INSTANTIATE_TEST_SUITE_P(
    Each, TitleButtons,
    ::testing::Values(
        ButtonCase{.name = "mode", .button = "modeBu", .pressed = "modeBuAlt", .overlay = "modeSelect",
                   .unlocks = false},
        ButtonCase{.name = "settings", .button = "settingsBu", .event = "QL_title_settings",
                   .pressed = "settingsBuAlt", .overlay = "settingsOverlay", .fromRight = true},
        ButtonCase{.name = "stats", .button = "statsBu", .event = "QL_title_stats", .eventAtOnce = false,
                   .pressed = "statsBuAlt", .overlay = "statsOverlay", .fromRight = true},
        ButtonCase{.name = "rate", .button = "rateBu", .event = "QL_title_rate", .pressed = "rateBuAlt"},
        ButtonCase{.name = "social", .button = "fbLikeBu", .event = "QL_title_FBLike", .pressed = "fbLikeBuAlt",
                   .url = "social"},
        ButtonCase{.name = "achievements", .button = "gameCentBuAch", .sound = "buttonSfx.mp3"},
        ButtonCase{.name = "leaderboards", .button = "gameCentBu", .sound = "buttonSfx.mp3"},
        // Elsewhere the game network's screens open at once.
        ButtonCase{.name = "leaderboardsApple", .button = "gameCentBu", .android = false, .sound = "buttonSfx.wav",
                   .actionAt = 0},
        ButtonCase{.name = "share", .button = "shareBareBuBu", .event = "QL_title_share"}),
    [](const ::testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

// Both rows of squares sit centred on the board, on every board shape: sixteen squares of a
// side of 30 / 2.225, their centres 4.13 + side apart, 51.7 / 2 + 9.5 above and 51.7 / 2 + 7.75
// below the name's centre.
TEST_F(TitleTest, TheRowsOfSquaresAreCentredOnTheBoard) {
    for (DriverOptions o : {DriverOptions{}, iPhone(), onDevice("Pixel 7", 1080, 2400)}) {
        boot(o);
        SCOPED_TRACE(std::to_string(W) + "x" + std::to_string(H));
        engine::Scene* t = d->engine().scenes().get("title");
        auto name = testsupport::findNamed(t->view, "titleTxt");
        const double side = 30 / 2.225, pitch = 4.13 + side;
        for (auto* row : {"topSquare", "bottomSquare"}) {
            SCOPED_TRACE(row);
            for (int i = 1; i <= 16; ++i) {
                auto sq = testsupport::findNamed(t->view, row + std::to_string(i));
                ASSERT_TRUE(sq);
                EXPECT_NEAR(sq->x, W / 2 + (i - 8.5) * pitch, 1e-9) << "square " << i;
                EXPECT_NEAR(sq->width, side, 1e-9);
                EXPECT_NEAR(sq->y, name->y + (row[0] == 't' ? -(51.7 / 2 + 9.5) : 51.7 / 2 + 7.75), 1e-9);
            }
        }
    }
}

TEST_F(TitleTest, SocialPageFallsBackToTheWebPage) {
    ASSERT_NO_FATAL_FAILURE(boot());
    d->fakes.ui.canOpenURLs = false;
    tapOn("fbLikeBu");
    d->advance(240);
    EXPECT_EQ(d->fakes.ui.urls, (std::vector<std::string>{data().config.socialPage, data().config.socialPageWeb}));
    EXPECT_FALSE(locked());
}

// Play takes no lock: it turns the title's handlers off, so a second tap starts nothing more.
TEST_F(TitleTest, PlayStartsOneRunWithTheButtonSoundFiftyMsLater) {
    ASSERT_NO_FATAL_FAILURE(boot());
    data().settings.mode = 2;
    const std::int64_t t = d->now();
    tapOn("playBu");
    EXPECT_FALSE(locked());
    tapOn("playBu");
    tapOn("modeBu");
    EXPECT_EQ(logged("QL_play_reverse"), 1);
    EXPECT_EQ(logged("QL_play_normal"), 0);
    EXPECT_EQ(played("buttonSfx1.mp3"), 0);
    advanceTo(t, 50 + 17);
    EXPECT_EQ(played("buttonSfx1.mp3"), 1);
    EXPECT_EQ(d->currentScene(), "gameplay");
    d->advance(400);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(played("buttonSfx1.mp3"), 1);
}

// ---------------------------------------------------------------- the back key

TEST_F(TitleTest, BackKeyOpensTheQuitPromptAndComesBackHalfASecondAfterNo) {
    for (const char* key : {"back", "b"}) {
        SCOPED_TRACE(key);
        ASSERT_NO_FATAL_FAILURE(boot());
        d->key(key);
        d->advance(520);
        ASSERT_EQ(d->overlay(), "quit");
        tapNo();
        const std::int64_t no = d->now();
        advanceTo(no, 300);
        ASSERT_EQ(d->overlay(), "");
        // The prompt has gone, the handler not yet back.
        d->key(key);
        d->advance(20);
        EXPECT_EQ(d->overlay(), "");
        advanceTo(no, 70 + 500 + 17);
        d->key(key);
        d->advance(520);
        EXPECT_EQ(d->overlay(), "quit");
    }
}

TEST_F(TitleTest, BackKeyIsTheTitlesOnAndroidOnly) {
    ASSERT_NO_FATAL_FAILURE(boot(iPhone()));
    d->key("back");
    d->advance(520);
    EXPECT_EQ(d->overlay(), "");
}

// Play within the half second after No: the delayed attach must not follow the title into the
// run, where it would swallow the run's back key.
TEST_F(TitleTest, QuickPlayAfterNoLeavesTheRunItsBackKey) {
    ASSERT_NO_FATAL_FAILURE(boot());
    d->key("back");
    d->advance(520);
    ASSERT_EQ(d->overlay(), "quit");
    tapNo();
    const std::int64_t no = d->now();
    while (d->overlay() != "") d->advance(1);
    d->advance(100);
    ASSERT_LT(d->now(), no + 70 + 500 - 50) << "Play must come before the attach was due";
    ASSERT_NO_FATAL_FAILURE(playIntoLiveRun());
    ASSERT_GT(d->now(), no + 70 + 500 + 17);
    d->key("back");
    d->advance(520);
    EXPECT_EQ(d->overlay(), "quitGameplay");
    tapNo();
    d->advance(1000);
    // And back on the title after the run, the title's own back key works, once.
    ASSERT_NO_FATAL_FAILURE(quitRun());
    d->key("back");
    d->advance(520);
    EXPECT_EQ(d->overlay(), "quit");
}

// ---------------------------------------------------------------- the first showing

struct FirstShowCase {
    const char* name;
    bool android;
    int normalGames;
    std::int64_t soundAt, waveAt;   // ms after the title appeared
};
void PrintTo(const FirstShowCase& c, std::ostream* os) { *os << c.name; }

class TitleFirstShowing : public TitleTest, public ::testing::WithParamInterface<FirstShowCase> {};

TEST_P(TitleFirstShowing, StartSoundOnceThenTheWaveNoShareNoPush) {
    const FirstShowCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot(c.android ? DriverOptions{} : iPhone(), [&](json& r) {
        r["normalGames"] = c.normalGames;
        r["lastScore"] = 4;
    }));
    const std::string start = c.android ? "startUpSound2.mp3" : "startUpSound2.wav";
    if (c.soundAt > 0) {
        advanceTo(shownAt, c.soundAt - 17);
        EXPECT_EQ(played(start), 0);
    }
    advanceTo(shownAt, c.soundAt + 17);
    EXPECT_EQ(played(start), 1);
    EXPECT_TRUE(topWrites.empty());

    // The share button stays invisible and deaf.
    auto share = named("shareBareBuBu");
    EXPECT_EQ(share->alpha, 0);
    tapOn("shareBareBuBu");
    EXPECT_EQ(logged("QL_title_share"), 0);
    EXPECT_FALSE(locked());

    advanceTo(shownAt, 4000);
    expectOneWave(c.waveAt);
    EXPECT_EQ(share->alpha, 0);
    EXPECT_EQ(played(start), 1);
    EXPECT_FALSE(named("bestScoreTxtOver")->visible);
    EXPECT_TRUE(d->fakes.push.registrations.empty());
}

INSTANTIATE_TEST_SUITE_P(Devices, TitleFirstShowing,
                         ::testing::Values(FirstShowCase{"androidNeverPlayed", true, 0, 200, 600},
                                           FirstShowCase{"androidPlayedBefore", true, 4, 0, 400},
                                           FirstShowCase{"appleNeverPlayed", false, 0, 0, 400}),
                         [](const ::testing::TestParamInfo<FirstShowCase>& info) { return std::string(info.param.name); });

// Play inside the 200 ms before the first showing's start sound: neither the sound nor the
// wave may follow the title into the run, and the next showing has one wave.
TEST_F(TitleTest, QuickFirstPlayLeavesNoSoundAndNoSecondWave) {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_EQ(data().settings.normalGames, 0);
    advanceTo(shownAt, 100);
    tapOn("playBu");
    d->advance(100);
    ASSERT_EQ(d->currentScene(), "gameplay");
    engine::Scene* runScene = d->engine().scenes().current();
    // The run's own start sound comes 200 ms after the run has appeared; none before it.
    while (d->engine().scenes().transitioning()) d->advance(1);
    const std::int64_t runShown = d->now();
    advanceTo(runShown, 200 - 17);
    EXPECT_EQ(played("startUpSound2.mp3"), 0);
    advanceTo(runShown, 200 + 17);
    EXPECT_EQ(played("startUpSound2.mp3"), 1);
    ASSERT_EQ(d->engine().scenes().current(), runScene);

    // Nothing touches the hidden title's squares during the run.
    topWrites.clear();
    bottomWrites = 0;
    ASSERT_NO_FATAL_FAILURE(promptInRun());
    d->advance(2000);
    EXPECT_TRUE(topWrites.empty());
    EXPECT_EQ(bottomWrites, 0);

    ASSERT_NO_FATAL_FAILURE(quitRun());
    advanceTo(shownAt, 6000);
    expectOneWave();
}

// ---------------------------------------------------------------- what the hide stops

struct HideCase {
    const char* name;
    bool newBest;
    std::int64_t playAt;   // ms after the title appeared
};
void PrintTo(const HideCase& c, std::ostream* os) { *os << c.name; }

class TitleHide : public TitleTest, public ::testing::WithParamInterface<HideCase> {};

TEST_P(TitleHide, LeavesNoWaveSweepFlashingOrPulseRunning) {
    const HideCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot());
    d->advance(1000);   // the first showing's wave is under way
    if (c.newBest) {
        ASSERT_NO_FATAL_FAILURE(showAgainWithNewBest());
    }
    else ASSERT_NO_FATAL_FAILURE(showAgain());
    advanceTo(shownAt, c.playAt);
    tapOn("playBu");
    auto share = named("shareBareBuBu");
    auto best = named("bestTxt");
    // The flashing may go on during the cross-fade; from the hide's end nothing moves. The
    // run's quit prompt holds the run still meanwhile.
    ASSERT_NO_FATAL_FAILURE(promptInRun());
    topWrites.clear();
    bottomWrites = 0;
    const double shareAlpha = share->alpha;
    d->advance(1);
    const auto bestFill = best->fill;
    d->advance(6000);
    EXPECT_TRUE(topWrites.empty()) << topWrites.size() << " writes, the first at " << topWrites[0].at - shownAt;
    EXPECT_EQ(bottomWrites, 0);
    EXPECT_EQ(share->alpha, shareAlpha);
    EXPECT_EQ(best->fill, bestFill) << "the colour cycling stopped";
    if (c.newBest) {
        EXPECT_EQ(best->alpha, 0.5);
        EXPECT_FALSE(named("bestScoreTxtOver")->visible);
    }

    // The next showing has one wave and one pulse.
    ASSERT_NO_FATAL_FAILURE(quitRun());
    advanceTo(shownAt, 100 + 400 + 800 + 17);
    EXPECT_NEAR(share->alpha, 0.6, 1e-9);
    advanceTo(shownAt, 100 + 3000 + 800 + 17);
    EXPECT_NEAR(share->alpha, 0, 1e-9);
    advanceTo(shownAt, 100 + 3000 + 900 + 400);
    EXPECT_NEAR(share->alpha, 0.3, 0.03);
    advanceTo(shownAt, 6000);
    expectOneWave();
}

INSTANTIATE_TEST_SUITE_P(Moments, TitleHide,
                         ::testing::Values(HideCase{"beforeThePulse", false, 40}, HideCase{"beforeTheWave", false, 200},
                                           HideCase{"duringTheWave", false, 1500},
                                           HideCase{"beforeTheSweep", true, 40}, HideCase{"duringTheSweep", true, 500},
                                           HideCase{"beforeTheFlashing", true, 100 + 16 * 70 + 40},
                                           HideCase{"duringTheFlashing", true, 2500}),
                         [](const ::testing::TestParamInfo<HideCase>& info) { return std::string(info.param.name); });

TEST_F(TitleTest, NewBestSweepsThenFlashesInsteadOfTheWave) {
    ASSERT_NO_FATAL_FAILURE(boot());
    const int hs = played("powerUpCollect.mp3");
    ASSERT_NO_FATAL_FAILURE(showAgainWithNewBest());
    EXPECT_EQ(played("powerUpCollect.mp3"), hs + 1);
    EXPECT_TRUE(named("bestScoreTxtOver")->visible);
    EXPECT_EQ(named("bestTxt")->alpha, 0.85);
    // The sweep: one square of each row every 70 ms from 100 ms on, 16 down to 1.
    advanceTo(shownAt, 100 + 16 * 70 + 20);
    ASSERT_EQ(topWrites.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(topWrites[i].square, 16 - static_cast<int>(i));
        EXPECT_NEAR(static_cast<double>(topWrites[i].at - shownAt), 100 + 70 * (static_cast<double>(i) + 1), 17);
    }
    // The flashing: all sixteen squares at once, 100 ms after the sweep, then every 250 ms.
    topWrites.clear();
    advanceTo(shownAt, 100 + 16 * 70 + 100 + 3 * 250 + 20);
    ASSERT_EQ(topWrites.size(), 4u * 16);
    for (std::size_t step = 0; step < 4; ++step)
        EXPECT_NEAR(static_cast<double>(topWrites[step * 16].at - shownAt), 100 + 16 * 70 + 100 + 250 * static_cast<double>(step),
                    17);
    EXPECT_TRUE(d->fakes.push.registrations.empty());
}

TEST_F(TitleTest, FirstEverBestGivesNoNewBestDisplay) {
    ASSERT_NO_FATAL_FAILURE(boot());
    ASSERT_NO_FATAL_FAILURE(showAgain([this] {
        data().titleBestSeq = false;   // the run beat a best of 0
        data().settings.lastScore = 12;
    }));
    EXPECT_FALSE(named("bestScoreTxtOver")->visible);
    advanceTo(shownAt, 3000);
    expectOneWave();
}

// ---------------------------------------------------------------- push registration

TEST_F(TitleTest, PushRegistersOnceAfterTheThirdRunOnAnOrdinaryShowing) {
    ASSERT_NO_FATAL_FAILURE(boot());
    data().gamesInSession = {1, 0, 1};
    ASSERT_NO_FATAL_FAILURE(showAgain());
    EXPECT_TRUE(d->fakes.push.registrations.empty()) << "two runs";
    data().gamesInSession = {1, 1, 1};
    ASSERT_NO_FATAL_FAILURE(showAgainWithNewBest());
    EXPECT_TRUE(d->fakes.push.registrations.empty()) << "not with the new-best display";

    ASSERT_NO_FATAL_FAILURE(showAgain());
    ASSERT_EQ(d->fakes.push.registrations.size(), 1u);
    json cfg = buildConfig();
    EXPECT_EQ(d->fakes.push.registrations[0].appId, cfg["pushAppId"].get<std::string>());
    EXPECT_EQ(d->fakes.push.registrations[0].senderId, cfg["androidSenderId"].get<std::string>());
    EXPECT_TRUE(data().settings.pushShown);
    EXPECT_EQ(savedRecord(*d)["pushShown"], true);

    data().gamesInSession = {4, 2, 1};
    ASSERT_NO_FATAL_FAILURE(showAgain());
    EXPECT_EQ(d->fakes.push.registrations.size(), 1u);
}

// ---------------------------------------------------------------- sound

struct SoundCase {
    const char* name;
    bool android;
    const char* sfxOn;   // as stored: "true", "false" or absent ("")
    const char* startFile;
    bool heard;
};
void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class TitleSound : public TitleTest, public ::testing::WithParamInterface<SoundCase> {};

// Start-up leaves the volume at 1; the title applies the stored switch as it starts to show,
// before its start sound.
TEST_P(TitleSound, SwitchAppliedAsTheTitleStartsToShow) {
    const SoundCase& c = GetParam();
    d = std::make_unique<Driver>(c.android ? DriverOptions{} : iPhone());
    json rec = newRecord("1222", "en");
    rec["loadTute"] = false;
    if (*c.sfxOn) rec["sfxOn"] = std::string(c.sfxOn) == "true";
    else rec.erase("sfxOn");
    storeRecord(*d, rec.dump());
    d->start();
    auto& sm = d->engine().scenes();
    auto& audio = d->fakes.audio;
    EXPECT_EQ(audio.loaded.size(), 8u);
    EXPECT_EQ(audio.loadedEvents.size(), c.android ? 8u : 0u);
    for (auto& p : audio.loaded) EXPECT_EQ(p.substr(p.size() - 4), ".wav");
    for (auto& p : audio.loadedEvents) EXPECT_EQ(p.substr(p.size() - 4), ".mp3");
    while (sm.currentName() != "title") {
        EXPECT_EQ(audio.volume, 1);
        d->advance(1);
    }
    ASSERT_TRUE(sm.transitioning()) << "the title has started to show, not yet appeared";
    EXPECT_TRUE(audio.played.empty());
    EXPECT_EQ(audio.volume, c.heard ? 1 : 0);
    EXPECT_TRUE(data().settings.sfxOn == c.heard);
    d->advance(1000);
    ASSERT_EQ(audio.played.size(), 1u);
    EXPECT_EQ(stemOf(audio.played[0]), c.startFile);
    EXPECT_EQ(audio.audible[0], c.heard);
    EXPECT_EQ(savedRecord(*d)["sfxOn"], c.heard);

    // A button's sound takes the same path.
    tapOn("rateBu");
    ASSERT_EQ(audio.played.size(), 2u);
    const std::string start = c.startFile;
    EXPECT_EQ(stemOf(audio.played[1]), "buttonSfx1" + start.substr(start.find('.')));
    EXPECT_EQ(audio.audible[1], c.heard);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, TitleSound,
    ::testing::Values(SoundCase{"androidOn", true, "true", "startUpSound2.mp3", true},
                      SoundCase{"androidOffPlaysSilentlyOnTheMixer", true, "false", "startUpSound2.wav", false},
                      SoundCase{"androidAbsentCountsAsOn", true, "", "startUpSound2.mp3", true},
                      SoundCase{"appleOn", false, "true", "startUpSound2.wav", true},
                      SoundCase{"appleOff", false, "false", "startUpSound2.wav", false}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return std::string(info.param.name); });

TEST_F(TitleTest, SwitchTurnedOffMeanwhileMutesAtTheNextShowing) {
    ASSERT_NO_FATAL_FAILURE(boot());
    data().settings.sfxOn = false;
    ASSERT_NO_FATAL_FAILURE(showAgain());
    EXPECT_EQ(d->fakes.audio.volume, 0);
    tapOn("settingsBu");
    EXPECT_EQ(stemOf(d->fakes.audio.played.back()), "buttonSfx1.wav");
    EXPECT_FALSE(d->fakes.audio.audible.back());
    data().settings.sfxOn = true;
    ASSERT_NO_FATAL_FAILURE(showAgain());
    EXPECT_EQ(d->fakes.audio.volume, 1);
}

// ---------------------------------------------------------------- the best score's line

struct BestCase {
    const char* name;
    const char* language;
    int mode;
    std::int64_t best;
};
void PrintTo(const BestCase& c, std::ostream* os) { *os << c.name; }

class TitleBestLine : public TitleTest, public ::testing::WithParamInterface<BestCase> {};

// Label and value share a baseline and one size, and end at least 8 units left of the
// leaderboard button; they shrink only as much as that needs.
TEST_P(TitleBestLine, FitsLeftOfTheLeaderboardButton) {
    const BestCase& c = GetParam();
    DriverOptions o;
    o.locale = c.language;
    ASSERT_NO_FATAL_FAILURE(boot(o, [&](json& r) {
        r["language"] = c.language;
        r["mode"] = c.mode;
        r[c.mode == 2 ? "revBestScore" : c.mode == 3 ? "hcBestScore" : "bestScore"] = c.best;
    }));
    auto label = named("bestTxt"), value = named("bestScoreTxt"), over = named("bestScoreTxtOver");
    auto leader = named("gameCentBu");
    EXPECT_EQ(value->text, std::to_string(c.best));
    EXPECT_EQ(label->fontSize, value->fontSize);
    EXPECT_EQ(over->fontSize, value->fontSize);
    EXPECT_EQ(over->x, value->x);
    EXPECT_NEAR(label->y + label->baseline, value->y + value->baseline, 1e-9);
    const double right = leader->x - leader->width / 2 - 8;
    EXPECT_LE(value->x + value->width, right);
    EXPECT_NEAR(value->x, label->x + label->width + 10, 1e-9);
    EXPECT_EQ(label->x, named("titleTxt")->x - named("titleTxt")->width / 2);
    // The language's size for the best line; a long score may only make it smaller.
    const std::map<std::string, double> sizes = {{"en", 28}, {"de", 24}, {"fr", 24}, {"it", 24},
                                                 {"es", 26}, {"ru", 26}, {"ko", 28}};
    const double size = sizes.at(c.language);
    EXPECT_LE(value->fontSize, size);
    if (c.best < 100) {
        EXPECT_EQ(value->fontSize, size);
    }
    if (value->fontSize < size) {
        // Half a unit larger would not fit.
        double lw = 0, lh = 0, vw = 0, vh = 0;
        auto* m = d->engine().textMetrics();
        m->measure(label->font, value->fontSize + 0.5, label->text, lw, lh);
        m->measure(value->font, value->fontSize + 0.5, value->text, vw, vh);
        EXPECT_GT(label->x + lw + 10 + vw, right);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TitleBestLine,
    ::testing::Values(BestCase{"enShort", "en", 1, 7}, BestCase{"en1234", "en", 1, 1234},
                      BestCase{"de1234", "de", 1, 1234}, BestCase{"fr1234", "fr", 1, 1234},
                      BestCase{"it1234", "it", 1, 1234}, BestCase{"es150", "es", 1, 150},
                      BestCase{"ru150", "ru", 1, 150}, BestCase{"ko150", "ko", 1, 150},
                      BestCase{"ko1234", "ko", 1, 1234}, BestCase{"esReverse150", "es", 2, 150},
                      BestCase{"ruHardcore99999", "ru", 3, 99999}),
    [](const ::testing::TestParamInfo<BestCase>& info) { return std::string(info.param.name); });

TEST_F(TitleTest, BestOfTheCurrentModeAndTheLastScore) {
    ASSERT_NO_FATAL_FAILURE(boot(DriverOptions{}, [](json& r) {
        r["bestScore"] = 11;
        r["revBestScore"] = 22;
        r["lastScore"] = 5;
    }));
    EXPECT_EQ(named("bestScoreTxt")->text, "11");
    EXPECT_EQ(named("lastScoreTxt")->text, "5");
    for (auto [mode, best] : {std::pair{2, "22"}, {3, "0"}, {1, "11"}}) {
        data().settings.mode = mode;
        ASSERT_NO_FATAL_FAILURE(showAgain());
        EXPECT_EQ(named("bestScoreTxt")->text, best) << "mode " << mode;
        EXPECT_EQ(named("bestScoreTxtOver")->text, best);
    }
}

}  // namespace
