// The end of a run: counting the game, the free continue and its overlay, what follows a
// death, the run's record, the bookkeeping of a run's start and the score flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/helpers/Factories.h"
#include "game/helpers/gnHelper.h"
#include "game/scenes/gameplay.h"
#include "GameTestUtil.h"
#include "support/Driver.h"

namespace {

using testsupport::Driver;
using testsupport::DriverOptions;

// A rewarded video that is there when asked and closes at once, or `closeAfter` ms later as a
// real one does.
struct FakeAds : game::AdManager {
    // Read again on each ask, so a test can withdraw the video after the overlay has been offered.
    bool available = true;
    int shows = 0;
    // In milliseconds of the driven clock. Zero or less emits the close before showRewarded
    // returns, which is why tests can check the resumed run right after the tap.
    std::int64_t closeAfter = 0;
    bool rewardedAvaliable(game::Game&) override { return available; }
    void showRewarded(game::Game& g) override {
        // Counted before the close is emitted, so the count holds whichever way the video ends.
        ++shows;
        if (closeAfter > 0) g.engine.after(closeAfter, [&g] { g.engine.emit("reward_continue"); });
        else g.engine.emit("reward_continue");
    }
};

// Records posted scores in order and ignores every other request. No listener is ever called, so
// code waiting for a reply from the network gets none.
struct FakeNetwork : platform::GameNetwork {
    std::vector<std::pair<std::string, std::int64_t>> scores;
    void init(const std::string&, platform::GameNetworkListener) override {}
    void login(bool, platform::GameNetworkListener) override {}
    void loadLocalPlayer(platform::GameNetworkListener) override {}
    void unlockAchievement(const std::string&, double, bool, platform::GameNetworkListener) override {}
    void setHighScore(const std::string& board, std::int64_t value, platform::GameNetworkListener) override {
        scores.emplace_back(board, value);
    }
    void showLeaderboards(const std::string&, std::function<void()>) override {}
    void showAchievements(std::function<void()>) override {}
};

// Compares only r, g and b, each within 1e-6, so rounding in stored channels does not fail a
// match.
bool sameColour(const engine::Color& a, const engine::Color& b) {
    return std::abs(a.r - b.r) < 1e-6 && std::abs(a.g - b.g) < 1e-6 && std::abs(a.b - b.b) < 1e-6;
}

constexpr engine::Color kWhite{1, 1, 1};

// A game on the title, with a video always ready.
class RunEndTest : public ::testing::Test {
protected:
    // The fixed seed makes random draws repeat from one execution to the next. Booting is a
    // separate method so that a test can start afresh in the middle, as
    // ARunOnANewDayIsItsFirstGame does for each of its cases.
    void SetUp() override { boot(7); }

    // Replaces the whole driver, so references and scene pointers taken from the game before a
    // second boot must not be used after it. The fixture's own ads, W and H are renewed here.
    void boot(std::uint32_t seed) {
        DriverOptions o;
        o.seed = seed;
        d = std::make_unique<Driver>(o);
        d->start();
        d->advance(3400);
        auto a = std::make_unique<FakeAds>();
        // The raw pointer is taken before the move, because the game owns the fake from then on.
        // It stays good until the next boot.
        ads = a.get();
        game().adManager = std::move(a);
        rec().loadTute = false;
        W = d->engine().contentW();
        H = d->engine().contentH();
    }

    // Looked up through the driver on each call, as are data() and rec(), so that they follow a
    // reboot instead of holding on to the old game.
    game::Game& game() { return d->runner().game(); }
    game::MyData& data() { return game().myData; }
    game::Settings& rec() { return data().settings; }
    // Null whenever the current scene is not gameplay, for example on the title. Callers that
    // dereference it must be inside a run.
    game::Gameplay* run() { return dynamic_cast<game::Gameplay*>(d->engine().scenes().current()); }
    std::string scene() { return d->currentScene(); }

    // Enters a new run of `mode` and plays until the caterpillar is at its play height and
    // the first gate is on its way.
    void startRun(int mode = 1) {
        // Set before the scene is entered, so that the run begins in the wanted mode.
        rec().mode = mode;
        d->engine().scenes().gotoScene("gameplay");
        // A fatal assertion in a helper leaves only the helper. The calling test carries on, so
        // the first failure reported here is the one to read.
        ASSERT_NE(run(), nullptr);
        d->advance(1700);
        // Guards against a gate ending the run during the wait, which would spoil the later,
        // deliberate death.
        ASSERT_FALSE(run()->gameOver);
    }
    // Ends the run by hand with a chosen score. The score has to be in place first, because the
    // offer is already decided when killGame returns. The time is taken before the kill, so all
    // later delays count from the death. Needs a live gameplay scene.
    void die(std::int64_t score) {
        data().score = score;
        diedAt = d->now();
        run()->killGame();
    }
    // To `ms` after `since`, give or take one step of the 60 Hz clock.
    void advanceTo(std::int64_t since, std::int64_t ms) {
        // Measures to a fixed point, so waits do not add up: with 420 ms already gone,
        // advanceTo(diedAt, 920) moves 500. A point in the past moves nothing, so calls must come
        // in rising order. The tests look 20 ms either side of a deadline because one 60 Hz step
        // is about 16.7 ms.
        std::int64_t left = since + ms - d->now();
        if (left > 0) d->advance(left);
    }
    // Sets the bests of all three modes alike, so a test can change mode without losing its
    // reference score.
    void setBests(std::int64_t best) { rec().bestScore = rec().revBestScore = rec().hcBestScore = best; }
    // The answers sit 60 units to either side of the centre and 25 below it. Taps land there only
    // once the overlay has finished sliding.
    void tapYes() { d->tap(W / 2 + 60, H / 2 + 25); }
    void tapNo() { d->tap(W / 2 - 60, H / 2 + 25); }
    // Dies with a score that earns an offer (best 30, every death offers) and waits until the
    // overlay has slid in.
    void dieIntoOffer(int mode = 1) {
        // With a best of 30 and the usual divisor of 2, an offer needs a score from 15 to 29, and
        // 20 lies well inside.
        data().continueFrequency = 1;
        setBests(30);
        startRun(mode);
        die(20);
        // The overlay appears 400 ms after the death and slides for 500; the last 20 cover one
        // clock step.
        advanceTo(diedAt, 400 + 500 + 20);
        ASSERT_EQ(d->overlay(), "continue");
    }
    bool logged(const std::string& e) { return d->fakes.analytics.count(e) > 0; }
    // rfind with position 0 can only match at the start, so this counts events that begin with the
    // prefix and not those that merely contain it.
    int logCount(const std::string& prefix) {
        int n = 0;
        for (auto& e : d->fakes.analytics.events) n += e.rfind(prefix, 0) == 0;
        return n;
    }

    std::unique_ptr<Driver> d;
    FakeAds* ads = nullptr;
    // Lent to the game by plain pointer. It is declared after the driver and so destroyed before
    // it, which is why a test that installs it sets the pointer back to null before ending.
    FakeNetwork net;
    double W = 0, H = 0;
    std::int64_t diedAt = 0;
};

// ---------------------------------------------------------------- the continue decision

struct OfferCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    double frequency;
    int mode = 1;
    // The defaults describe a death that earns an offer, so each case names only what it changes.
    std::int64_t best = 30, score = 20;
    // consecBefore is the number of counting runs already waited, and randomOffer the number
    // needed under a pattern above 1.
    int consecBefore = 0, randomOffer = 2;
    bool hasOffered = false, timerAllow = true, beatBest = false, video = true;
    bool offer = false;
    // The wait after the death: back to 0 on an offer, otherwise raised by one if the run counts.
    int consecAfter = 0;
    bool timerAllowAfter = true;
};

// Makes GoogleTest print a failing case by its name instead of as raw bytes.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class ContinueDecision : public RunEndTest, public ::testing::WithParamInterface<OfferCase> {};

// Sets up one row of the table, dies once and checks the decision twice: first in the data
// directly after the death, then in what the player sees, the overlay and the scene.
TEST_P(ContinueDecision, OffersExactlyWhenThePatternAndTheRunAllow) {
    const OfferCase& c = GetParam();
    game::MyData& m = data();
    m.continueFrequency = c.frequency;
    m.consecGames = c.consecBefore;
    m.randomOffer = c.randomOffer;
    m.contTimerAllow = c.timerAllow;
    ads->available = c.video;
    setBests(c.best);
    startRun(c.mode);
    // Set after the start, because this flag and the next belong to a single run; a later run can
    // be offered a continue again.
    m.hasOffered = c.hasOffered;   // a continue already taken in this run
    m.hasTriggeredBest = c.beatBest;
    die(c.score);

    EXPECT_EQ(m.offerContinue, c.offer);
    EXPECT_EQ(m.consecGames, c.consecAfter);
    EXPECT_EQ(m.contTimerAllow, c.timerAllowAfter);
    if (c.offer) {
        // An offer marks the run as used and draws the next wait. The draw may give the old value
        // again, so only its range is checked.
        EXPECT_TRUE(m.hasOffered);
        EXPECT_GE(m.randomOffer, 1);
        EXPECT_LE(m.randomOffer, 3);
    }
    // Too early for the slide to have ended, but the overlay already exists by now.
    advanceTo(diedAt, 400 + 20);
    EXPECT_EQ(d->overlay(), c.offer ? "continue" : "");
    // Without an offer the title follows 1500 ms after the death. With one, the run stays on
    // screen until it is answered.
    advanceTo(diedAt, 1500 + 20);
    EXPECT_EQ(scene(), c.offer ? "gameplay" : "title");
}

// A pattern of 0 goes by the timer flag, 1 offers at every worthwhile death, and anything above 1
// waits for counting runs. In afterRunsSecondCounting one run is already waited, the death makes
// it 2, which meets randomOffer 2, so the offer comes and the count returns to 0. In
// afterRunsFirstCounting 0 becomes 1 and the wait goes on.
INSTANTIATE_TEST_SUITE_P(
    ContinuePatterns, ContinueDecision,
    ::testing::Values(
        OfferCase{.name = "timedAllowed", .frequency = 0, .offer = true, .timerAllowAfter = false},
        OfferCase{.name = "timedWaiting", .frequency = 0, .timerAllow = false, .consecAfter = 1, .timerAllowAfter = false},
        OfferCase{.name = "timedAlreadyOffered", .frequency = 0, .hasOffered = true},
        OfferCase{.name = "everyDeath", .frequency = 1, .offer = true},
        OfferCase{.name = "everyDeathAlreadyOffered", .frequency = 1, .hasOffered = true},
        OfferCase{.name = "fractionNever", .frequency = 0.5, .consecAfter = 1},
        OfferCase{.name = "negativeNever", .frequency = -1, .consecAfter = 1},
        OfferCase{.name = "afterRunsSecondCounting", .frequency = 2, .consecBefore = 1, .offer = true},
        OfferCase{.name = "afterRunsFirstCounting", .frequency = 2, .consecAfter = 1},
        // Ten points are worth an offer against a best of 20, but do not count as a run.
        OfferCase{.name = "afterRunsTenPointsDoNotCount", .frequency = 2, .best = 20, .score = 10, .consecBefore = 1,
                  .consecAfter = 1},
        OfferCase{.name = "afterRunsFractionAboveOne", .frequency = 1.5, .consecBefore = 1, .offer = true},
        OfferCase{.name = "reverseUsesItsBest", .frequency = 1, .mode = 2, .offer = true},
        OfferCase{.name = "hardcoreNeverButCounts", .frequency = 1, .mode = 3, .consecAfter = 1},
        OfferCase{.name = "bestBeaten", .frequency = 1, .beatBest = true, .consecAfter = 1},
        OfferCase{.name = "noVideo", .frequency = 1, .video = false, .consecAfter = 1},
        OfferCase{.name = "firstScoringRun", .frequency = 1, .best = 0, .score = 12, .consecAfter = 1},
        OfferCase{.name = "scoreFarBelowBest", .frequency = 1, .score = 14, .consecAfter = 1}),
    [](const ::testing::TestParamInfo<OfferCase>& i) { return std::string(i.param.name); });

class ContinueAcrossRuns : public RunEndTest {};

TEST_F(ContinueAcrossRuns, EveryFewCountingRunsTheOfferComesAgain) {
    data().continueFrequency = 2;
    setBests(30);
    // 15 counts, 8 does not, the second 15 completes the wait of 2.
    for (std::int64_t score : {15, 8}) {
        startRun();
        die(score);
        EXPECT_FALSE(data().offerContinue) << score;
        // The extra 400 ms let the change to the title settle before the next run is entered.
        advanceTo(diedAt, 1500 + 400);
        ASSERT_EQ(scene(), "title");
    }
    // Only the 15 was counted. The 8 neither added to the wait nor cleared it.
    EXPECT_EQ(data().consecGames, 1);
    startRun();
    die(15);
    EXPECT_TRUE(data().offerContinue);
    EXPECT_EQ(data().consecGames, 0);
}

// The wait starts when the continue is accepted and has to outlive the gameplay scene. The second
// death comes about 2000 ms after the tap and the title by about 3900, so the flag turns at 5000
// with the run already gone.
TEST_F(ContinueAcrossRuns, TimedPatternWaitsContTimerAfterAContinueEvenPastTheRun) {
    data().contTimer = 5000;
    // Pattern 1 guarantees the first offer without touching the timer flag. Pattern 0 is switched
    // on afterwards, so that the last death of the test depends on the flag alone.
    data().continueFrequency = 1;   // the first offer, then the timed pattern
    dieIntoOffer();
    data().continueFrequency = 0;
    data().contTimerAllow = false;   // as the timed pattern leaves it when it offers
    std::int64_t acceptedAt = d->now();
    tapYes();
    ASSERT_EQ(ads->shows, 1);
    d->advance(2000);
    die(20);   // a second death ends the run: no second offer in a run
    EXPECT_FALSE(data().offerContinue);
    advanceTo(diedAt, 1500 + 400);
    ASSERT_EQ(scene(), "title");
    advanceTo(acceptedAt, 5000 - 20);
    EXPECT_FALSE(data().contTimerAllow);
    advanceTo(acceptedAt, 5000 + 20);
    EXPECT_TRUE(data().contTimerAllow);
    // A fresh run under the timed pattern proves that the flag set on the title is really used for
    // the next decision.
    startRun();
    die(20);
    EXPECT_TRUE(data().offerContinue);
}

// ---------------------------------------------------------------- chooseContinue, continueWorkout

class ContinueChoice : public RunEndTest {};

// Draws 300 times for each pattern and compares the set of values seen, so both a missing value
// and one outside the range fail.
TEST_F(ContinueChoice, WaitsAWholeNumberOfRunsInThePatternsRange) {
    struct Case {
        double frequency;
        std::set<int> range;
    };
    // The patterns 3 to 7 have narrower ranges of their own. Those without one, here 0, 1.5 and 9,
    // fall back to 1 to 3.
    const Case cases[] = {{2, {1, 2, 3}}, {3, {1, 2}}, {4, {2, 3}}, {5, {3, 4}}, {6, {2}},
                          {7, {3}},       {0, {1, 2, 3}}, {1.5, {1, 2, 3}}, {9, {1, 2, 3}}};
    for (const Case& c : cases) {
        data().continueFrequency = c.frequency;
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) seen.insert(game::mydata::chooseContinue(game()));
        EXPECT_EQ(seen, c.range) << "continueFrequency " << c.frequency;
    }
}

// A score is worth an offer when it is at least 10, at least the whole part of best divided by
// trigger, and still below the best of its mode. For 30 and 2 that is 15 to 29: 14 is too low and
// 30 is no longer below the best.
TEST_F(ContinueChoice, WorthwhileScoresLieBetweenThePartOfTheBestAndTheBest) {
    struct Case {
        int mode;
        std::int64_t best, revBest;
        double trigger;
        std::int64_t score;
        bool worth;
    };
    // The columns are mode, normal best, reverse best, divisor, score and expected answer. In the
    // last row the divisor 1 puts the lower limit at the best itself, 20, so no score can satisfy
    // both limits and 19 fails.
    const Case cases[] = {
        {1, 30, 0, 2, 14, false}, {1, 30, 0, 2, 15, true},  {1, 30, 0, 2, 29, true},  {1, 30, 0, 2, 30, false},
        {1, 30, 0, 2, 31, false},
        {1, 31, 0, 2, 15, true},    // the whole part of 15.5
        {1, 30, 0, 4, 9, false},    // below 10 even though past a quarter of the best
        {1, 0, 0, 2, 12, false},    // no best yet
        {1, 9, 0, 2, 9, false},     // a best below 10
        {2, 0, 30, 2, 20, true},  {2, 30, 0, 2, 20, false},   // reverse measures against its own best
        {3, 30, 30, 2, 20, false},  // hardcore never
        {1, 30, 0, 0, 20, false},   // an unusable divisor
        // A divisor that is not whole is used as it is: the whole part of 20 / 1.5 is 13.
        {1, 20, 0, 1.5, 13, true},  {1, 20, 0, 1.5, 12, false}, {1, 20, 0, 1.5, 15, true},
        {1, 30, 0, 2.5, 12, true},  {1, 30, 0, 2.5, 11, false}, {1, 20, 0, 1, 19, false},
    };
    for (const Case& c : cases) {
        rec().mode = c.mode;
        rec().bestScore = c.best;
        rec().revBestScore = c.revBest;
        // Hardcore gets a usable best too, so its refusal comes from the mode and not from a
        // missing score.
        rec().hcBestScore = c.best;
        data().continueTrigger = c.trigger;
        data().score = c.score;
        EXPECT_EQ(game::mydata::continueWorkout(game()), c.worth)
            << "mode " << c.mode << " best " << c.best << "/" << c.revBest << " trigger " << c.trigger << " score "
            << c.score;
    }
}

// ---------------------------------------------------------------- what follows a death

class RunEndOrder : public RunEndTest {};

TEST_F(RunEndOrder, WithoutAnOfferTheTitleFollowsAfterSceneSwapTime) {
    // A value other than the usual 1500 shows that the delay is read from the data. The score of 5
    // is too low for an offer under any pattern.
    data().sceneSwapTime = 900;
    startRun();
    die(5);
    advanceTo(diedAt, 900 - 20);
    EXPECT_EQ(scene(), "gameplay");
    advanceTo(diedAt, 900 + 20);
    EXPECT_EQ(scene(), "title");
}

TEST_F(RunEndOrder, AnOfferSlidesTheModalOverlayInFromTheLeft) {
    data().continueFrequency = 1;
    setBests(30);
    startRun();
    die(20);
    advanceTo(diedAt, 400 - 20);
    EXPECT_EQ(d->overlay(), "");
    advanceTo(diedAt, 400 + 20);
    ASSERT_EQ(d->overlay(), "continue");
    auto* o = d->engine().scenes().overlay();
    EXPECT_TRUE(o->view->modal);
    // Caught 20 ms into the slide, when the view is still left of its resting place at 0.
    EXPECT_LT(o->view->x, 0);
    advanceTo(diedAt, 400 + 500 + 20);
    EXPECT_EQ(o->view->x, 0);
    // No time limit: the board waits for the answer.
    d->advance(10000);
    // Ten seconds is far beyond the 1500 ms that lead to the title without an offer, so a scene
    // change left pending by the death would show here.
    EXPECT_EQ(d->overlay(), "continue");
    EXPECT_EQ(scene(), "gameplay");
    EXPECT_TRUE(run()->gameOver);
}

TEST_F(RunEndOrder, DecliningReturnsToTheTitleAfter400AndAllowsTimedOffers) {
    dieIntoOffer();
    // Cleared by hand, so that the check below can only pass if declining sets it again.
    data().contTimerAllow = false;
    // Sounds already played are subtracted, since starting the run may have added some.
    const int sounds = gametest::soundsPlayed(*d, "buttonSound");
    std::int64_t tappedAt = d->now();
    tapNo();
    tapNo();   // while it fades
    // One sound for two taps: the second tap is ignored once an answer has been given.
    EXPECT_EQ(gametest::soundsPlayed(*d, "buttonSound") - sounds, 1);
    EXPECT_TRUE(data().contTimerAllow);
    EXPECT_EQ(ads->shows, 0);
    advanceTo(tappedAt, 400 - 20);
    EXPECT_EQ(scene(), "gameplay");
    advanceTo(tappedAt, 400 + 20);
    EXPECT_EQ(scene(), "title");
}

TEST_F(RunEndOrder, AcceptingWhenTheVideoHasGoneCountsAsDeclining) {
    dieIntoOffer();
    // The video was there when the offer was made and is gone at the tap, so availability has to
    // be asked again on accepting.
    ads->available = false;
    data().contTimerAllow = false;
    std::int64_t tappedAt = d->now();
    tapYes();
    EXPECT_EQ(ads->shows, 0);
    EXPECT_TRUE(data().contTimerAllow);
    advanceTo(tappedAt, 400 + 20);
    EXPECT_EQ(scene(), "title");
}

TEST_F(RunEndOrder, AcceptingPlaysTheVideoAndTheRunGoesOnUntilTheNextDeath) {
    dieIntoOffer();
    std::int64_t tappedAt = d->now();
    tapYes();
    EXPECT_EQ(ads->shows, 1);
    EXPECT_EQ(rec().continueCount, 1);
    EXPECT_FALSE(run()->gameOver);
    // The start sequence again: blocks back at play height, gates coming.
    advanceTo(tappedAt, 500 + static_cast<std::int64_t>(data().blockSpeed) + 100);
    EXPECT_EQ(scene(), "gameplay");
    EXPECT_EQ(run()->visibleBlock1->y, data().blockStartY);
    EXPECT_TRUE(data().gateTimerStarted);
    // A stray second close resumes nothing more.
    game().engine.emit("reward_continue");
    EXPECT_EQ(rec().continueCount, 1);

    // The second death: no second offer, the title after sceneSwapTime.
    die(25);
    EXPECT_FALSE(data().offerContinue);
    // Each death counts as a game, so one continued run adds two to the total.
    EXPECT_EQ(rec().totalGames, 2);
    advanceTo(diedAt, 1500 - 20);
    // Shortly before the title no overlay has come up, although the pattern would offer at every
    // death.
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(scene(), "gameplay");
    advanceTo(diedAt, 1500 + 20);
    EXPECT_EQ(scene(), "title");
    // Off the scene, a close finds no listener.
    game().engine.emit("reward_continue");
    EXPECT_EQ(rec().continueCount, 1);
}

// The real order: the overlay has faded and gone while the video plays; its close, seconds
// later, resumes the board where it stood.
TEST_F(RunEndOrder, AVideoClosingLaterResumesTheRunWhenItCloses) {
    dieIntoOffer();
    // Set before the tap, because the fake reads it when the video is shown.
    ads->closeAfter = 5000;
    // Kept across the video on purpose: the same scene object has to survive and be resumed, not
    // be built anew.
    auto* g = run();
    const std::int64_t tappedAt = d->now();
    tapYes();
    // By 290 ms after the tap the overlay is gone while the video is still playing, so the resume
    // cannot depend on the overlay being there.
    advanceTo(tappedAt, 70 + 200 + 20);
    EXPECT_EQ(ads->shows, 1);
    EXPECT_EQ(d->overlay(), "");
    // Watching: the board waits, over, and nothing leaves for the title.
    advanceTo(tappedAt, 4900);
    EXPECT_TRUE(g->gameOver);
    EXPECT_EQ(scene(), "gameplay");
    // The continue is counted when the video closes and not when the player accepts.
    EXPECT_EQ(rec().continueCount, 0);
    EXPECT_FALSE(data().gateTimerStarted);
    advanceTo(tappedAt, 5000 + 20);
    EXPECT_FALSE(g->gameOver);
    EXPECT_EQ(rec().continueCount, 1);
    // The start sequence is timed from the close at 5000, not from the tap.
    advanceTo(tappedAt, 5000 + 500 + static_cast<std::int64_t>(data().blockSpeed) + 100);
    EXPECT_EQ(scene(), "gameplay");
    EXPECT_EQ(g->visibleBlock1->y, data().blockStartY);
    EXPECT_TRUE(data().gateTimerStarted);
}

// Dies in an advanced reverse run, accepts, and checks that progress, speed and history are kept
// while the old gates are dropped. It then follows the next four pairs of gates: all wear the
// carried colours and the fourth pair is the trigger.
TEST_F(RunEndOrder, AContinuedRunCarriesItsStateAndItsColoursLastFourGates) {
    // The steps of dieIntoOffer are written out here, because the run's state has to be changed
    // between its start and its death.
    data().continueFrequency = 1;
    setBests(30);
    startRun(2);
    game::MyData& m = data();
    auto* g = run();
    // Entry 3 is used below, so the array needs at least four entries.
    ASSERT_GT(m.colorSetArray.size(), 3u);
    // A slow, advanced run, so the new gates can be watched before any reaches the caterpillar.
    m.waveCount = 3;
    m.waveCounter = 7;
    m.gateSpeed = 50;
    m.gateInterval = 850;
    m.triggerCount = 3;
    m.colors = m.colorSetArray[3];
    m.cycleCount = 6;
    // A copy, so that it can be compared with the live history after the continue.
    auto history = g->leftIdHistory;
    ASSERT_FALSE(history.empty());
    die(20);
    advanceTo(diedAt, 900 + 20);
    std::int64_t tappedAt = d->now();
    tapYes();

    EXPECT_EQ(m.score, 20);
    EXPECT_EQ(m.waveCount, 3);
    EXPECT_EQ(m.waveCounter, 7);
    EXPECT_EQ(m.gateSpeed, 50);
    EXPECT_EQ(m.gateInterval, 850);
    EXPECT_EQ(m.triggerCount, 3);
    EXPECT_EQ(m.cycleCount, 6);
    EXPECT_EQ(g->leftIdHistory, history);
    EXPECT_TRUE(m.hasOffered);
    // Continues are counted per mode, so a reverse run leaves the normal counter at 0.
    EXPECT_EQ(rec().continueCountRev, 1);
    EXPECT_EQ(rec().continueCount, 0);
    // The continue check saw one continue.
    EXPECT_TRUE(rec().continueBooleans[0]);
    std::string first = game::gcCode(game(), "useContGcCodes", 1);
    EXPECT_NE(std::find(m.achievesMade.begin(), m.achievesMade.end(), first), m.achievesMade.end());
    // The failed gates went with the leftovers.
    for (auto& h : g->gateList) EXPECT_TRUE(h->dead);

    // Gates come every 850 ms, the first sequence beginning 250 ms after the resume: 250 + 3400 +
    // 20 gives 3670 ms, time for four pairs and not a fifth.
    advanceTo(tappedAt, 250 + 4 * 850 + 20);
    std::vector<game::GatePtr> fresh;
    for (auto& h : g->gateList)
        if (!h->dead) fresh.push_back(h);
    // Each wave has two gates, so four waves make eight. The assertion also protects the indexing
    // below.
    ASSERT_EQ(fresh.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        // Entries 6 and 7 are the two halves of the fourth pair; i / 2 + 1 gives the pair's number
        // in the messages.
        bool fourth = i >= 6;
        EXPECT_EQ(fresh[i]->isTrigger, fourth) << "gate " << i / 2 + 1;
        bool inCaterpillarColours =
            sameColour(fresh[i]->obj->fill, m.colors[0]) || sameColour(fresh[i]->obj->fill, m.colors[1]);
        EXPECT_TRUE(inCaterpillarColours) << "gate " << i / 2 + 1;
        // Reverse: downwards, at the carried speed.
        double vx = 0, vy = 0;
        d->engine().physics().velocity(fresh[i]->body, vx, vy);
        EXPECT_EQ(vy, 50);
    }
}

// ---------------------------------------------------------------- counting and recording

class RunEndRecord : public RunEndTest {};

TEST_F(RunEndRecord, ADeathCountsOneGameOfItsMode) {
    for (int mode : {1, 2, 3}) {
        // A copy taken before the run. The reference s below reads the live record instead, so the
        // two can be compared.
        game::Settings before = rec();
        auto session = data().gamesInSession;
        startRun(mode);
        die(3);
        const game::Settings& s = rec();
        EXPECT_EQ(s.rateCount, before.rateCount + 1);
        EXPECT_EQ(s.totalGames, before.totalGames + 1);
        EXPECT_EQ(s.totalGamesToday, before.totalGamesToday + 1);
        // The comparison adds 1 for the mode just played and 0 for the others, so a death counted
        // under the wrong mode fails twice.
        EXPECT_EQ(s.normalGames, before.normalGames + (mode == 1));
        EXPECT_EQ(s.reverseGames, before.reverseGames + (mode == 2));
        EXPECT_EQ(s.hcGames, before.hcGames + (mode == 3));
        EXPECT_EQ(s.totalGamesTodayNorm, before.totalGamesTodayNorm + (mode == 1));
        EXPECT_EQ(s.totalGamesTodayRev, before.totalGamesTodayRev + (mode == 2));
        EXPECT_EQ(s.totalGamesTodayHc, before.totalGamesTodayHc + (mode == 3));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(data().gamesInSession[static_cast<std::size_t>(i)],
                      session[static_cast<std::size_t>(i)] + (i == mode - 1));
        advanceTo(diedAt, 1500 + 400);
        ASSERT_EQ(scene(), "title");
    }
}

// The day's statistics roll over when a run starts on a new date, before that run is counted:
// it is the new day's first game. On the same day the run adds to them.
TEST_F(RunEndRecord, ARunOnANewDayIsItsFirstGame) {
    for (bool newDay : {false, true}) {
        SCOPED_TRACE(newDay ? "new day" : "same day");
        // Each case needs its own game, since the first one changes the record and its date. The
        // reference s is taken after the boot for the same reason.
        boot(7);
        game::Settings& s = rec();
        // The date is kept as month and day, so 23 December, set below, becomes 1223.
        ASSERT_EQ(s.resetStatsDate, "1222");
        s.totalGamesToday = 5;
        s.totalGamesTodayNorm = 3;
        s.totalGamesTodayRev = 1;
        s.totalGamesTodayHc = 1;
        s.bestScoreToday = 40;
        s.bestScoreTodayRev = 8;
        s.bestScoreTodayHc = 6;
        s.totalScoresToday = 90;
        s.totalScoresTodayRev = 8;
        s.totalScoresTodayHc = 6;
        s.totalGames = 9;
        // Only the clock moves, and it does so before the run starts, because the start is where
        // the date is compared.
        if (newDay) d->fakes.system.time = {2026, 12, 23, 0, 0, 5, 3, 357};
        startRun(1);
        EXPECT_EQ(s.resetStatsDate, newDay ? "1223" : "1222");
        // Read from the saved record before the death: the cleared statistics are already stored
        // when the run begins, not only when it ends.
        EXPECT_EQ(gametest::savedRecord(*d)["totalGamesToday"], newDay ? 0 : 5);
        die(12);
        advanceTo(diedAt, 1500 + 400);
        ASSERT_EQ(scene(), "title");
        // The lifetime total goes from 9 to 10 in both cases; only the day's figures are cleared.
        EXPECT_EQ(s.totalGames, 10);
        EXPECT_EQ(s.totalGamesToday, newDay ? 1 : 6);
        EXPECT_EQ(s.totalGamesTodayNorm, newDay ? 1 : 4);
        EXPECT_EQ(s.totalGamesTodayRev, newDay ? 0 : 1);
        EXPECT_EQ(s.totalGamesTodayHc, newDay ? 0 : 1);
        EXPECT_EQ(s.bestScoreToday, newDay ? 12 : 40);
        EXPECT_EQ(s.bestScoreTodayRev, newDay ? 0 : 8);
        EXPECT_EQ(s.bestScoreTodayHc, newDay ? 0 : 6);
        // On the same day 90 + 12 gives 102. On a new day the sum starts from 0 and holds just the
        // 12.
        EXPECT_EQ(s.totalScoresToday, newDay ? 12 : 102);
        EXPECT_EQ(s.totalScoresTodayRev, newDay ? 0 : 8);
        EXPECT_EQ(s.totalScoresTodayHc, newDay ? 0 : 6);
    }
}

TEST_F(RunEndRecord, TheBlocksReturnToRestAfterADeath) {
    startRun();
    // The handles are taken while the run exists and used for both checks, so the same four
    // objects are followed from play height to rest.
    auto blocks = {run()->visibleBlock1, run()->visibleBlock2, run()->block1, run()->block2};
    d->advance(500);   // the start slide is over
    die(3);
    for (auto& b : blocks) EXPECT_EQ(b->y, data().blockStartY);
    // The return starts 50 ms after the death and takes blockSpeed milliseconds.
    advanceTo(diedAt, 50 + static_cast<std::int64_t>(data().blockSpeed) + 20);
    for (auto& b : blocks) EXPECT_EQ(b->y, data().blockEndY);
}

TEST_F(RunEndRecord, ANewBestLogsItsModeAndBand) {
    struct Case {
        int mode;
        std::int64_t score;
        const char* event;
    };
    // The scores sit on the edges of the bands, where a slip by one would show: 10 still belongs
    // to the first band and 11 to the second, while 151 and above share the last.
    const Case cases[] = {
        {1, 1, "QL_bestScore_1-10"},         {1, 10, "QL_bestScore_1-10"},        {1, 11, "QL_bestScore_11-30"},
        {2, 30, "QL_REV_bestScore_11-30"},   {2, 42, "QL_REV_bestScore_31-60"},   {3, 60, "QL_HC_Best_Score_31-60"},
        {3, 61, "QL_HC_Best_Score_61-90"},   {1, 90, "QL_bestScore_61-90"},       {2, 91, "QL_REV_bestScore_91-120"},
        {3, 120, "QL_HC_Best_Score_91-120"}, {1, 121, "QL_bestScore_121-150"},    {2, 150, "QL_REV_bestScore_121-150"},
        {3, 151, "QL_HC_Best_Score_151+s"},  {1, 1000, "QL_bestScore_151+s"},
    };
    for (const Case& c : cases) {
        // Each case starts without a best, so even a score of 1 is a new one.
        setBests(0);
        // Events of earlier cases would otherwise be collected again below.
        d->fakes.analytics.events.clear();
        startRun(c.mode);
        die(c.score);
        advanceTo(diedAt, 1500 + 400);
        ASSERT_EQ(scene(), "title");
        std::int64_t best = c.mode == 2 ? rec().revBestScore : c.mode == 3 ? rec().hcBestScore : rec().bestScore;
        EXPECT_EQ(best, c.score) << c.event;
        std::vector<std::string> bestEvents;
        for (auto& e : d->fakes.analytics.events)
            for (const char* prefix : {"QL_bestScore", "QL_REV_bestScore", "QL_HC_Best_Score"})
                if (e.rfind(prefix, 0) == 0) bestEvents.push_back(e);
        // Comparing the whole list shows that one event was logged, with neither a second band nor
        // another mode's name beside it.
        EXPECT_EQ(bestEvents, std::vector<std::string>{c.event});
    }
}

TEST_F(RunEndRecord, EveryRunEntersTheTotalsOfItsModeAndLastScore) {
    rec().bestScore = 50;
    rec().revBestScore = 50;
    // The 9 scored below beats the day's best of 6 but not the best of 50, which separates the two
    // records.
    rec().bestScoreTodayRev = 6;
    // Belongs to the normal mode and has to come through a reverse run unchanged.
    rec().totalScores = 100;
    startRun(2);
    die(9);
    // The network is there only while the run is left: the title's own achievement sending is
    // not what this test is about.
    game().services.gameNetwork = &net;
    advanceTo(diedAt, 1500 + 20);
    ASSERT_EQ(scene(), "title");
    game().services.gameNetwork = nullptr;
    const game::Settings& s = rec();
    EXPECT_EQ(s.revBestScore, 50);
    EXPECT_EQ(s.bestScoreTodayRev, 9);
    EXPECT_EQ(s.totalScoresRev, 9);
    EXPECT_EQ(s.totalScoresTodayRev, 9);
    EXPECT_EQ(s.totalScores, 100);
    EXPECT_EQ(s.totalScoresToday, 0);
    EXPECT_EQ(s.bestScoreToday, 0);
    EXPECT_EQ(s.lastScore, 9);
    EXPECT_EQ(logCount("QL_REV_bestScore"), 0);
    // The score is posted although it is no new best; 9 goes to the reverse board while the stored
    // best stays 50.
    ASSERT_EQ(net.scores.size(), 1u);
    EXPECT_EQ(net.scores[0].first, data().config.all["gameNetwork"]["android"]["leaderBoardRev"].get<std::string>());
    EXPECT_EQ(net.scores[0].second, 9);

    // A lower run keeps the day's best; a run of nothing posts nothing.
    d->advance(400);
    startRun(2);
    die(0);
    game().services.gameNetwork = &net;
    advanceTo(diedAt, 1500 + 20);
    ASSERT_EQ(scene(), "title");
    game().services.gameNetwork = nullptr;
    EXPECT_EQ(s.bestScoreTodayRev, 9);
    EXPECT_EQ(s.totalScoresRev, 9);
    EXPECT_EQ(s.lastScore, 0);
    // Still the one post from the first run, so the 0 was not sent, although it did become the
    // last score.
    EXPECT_EQ(net.scores.size(), 1u);
}

TEST_F(RunEndRecord, AConfirmedQuitCountsNoGameButRecordsTheScore) {
    rec().bestScore = 10;
    startRun();
    game::Settings before = rec();
    data().score = 14;
    // Leaves the run without going through killGame, which is why the counters stay as they were
    // while the score of 14 is still recorded.
    run()->quitAction(true);
    d->advance(300 + 400);
    ASSERT_EQ(scene(), "title");
    const game::Settings& s = rec();
    EXPECT_EQ(s.totalGames, before.totalGames);
    EXPECT_EQ(s.rateCount, before.rateCount);
    EXPECT_EQ(s.normalGames, before.normalGames);
    EXPECT_EQ(data().gamesInSession[0], 0);
    EXPECT_EQ(s.bestScore, 14);
    // The score enters the mode's total just as it does after a death.
    EXPECT_EQ(s.totalScores, before.totalScores + 14);
    EXPECT_EQ(s.lastScore, 14);
    EXPECT_TRUE(logged("QL_bestScore_11-30"));
    EXPECT_FALSE(data().offerContinue);
}

TEST_F(RunEndRecord, ARunStartLogsGamesMilestonesAndReArmsTheRatePrompt) {
    struct Case {
        std::int64_t totalGames;
        const char* milestone;   // empty: none
        bool reArmed;
    };
    // Milestones are matched exactly: 20 logs, 19 and 21 do not. Re-arming is a separate rule: 300
    // and 1900 re-arm without logging, 5000 and 10000 log without re-arming, and 100 does both.
    const Case cases[] = {{19, "", false},   {20, "QL_gamesMS = 20", false},       {21, "", false},
                          {100, "QL_gamesMS = 100", true}, {300, "", true},         {1900, "", true},
                          {1901, "", false}, {10000, "QL_gamesMS = 10000", false}, {5000, "QL_gamesMS = 5000", false}};
    for (const Case& c : cases) {
        rec().totalGames = c.totalGames;
        // Set to true, so that a re-arm is visible as the flag turning false.
        rec().hasRated = true;
        d->fakes.analytics.events.clear();
        startRun();
        // The first character of an empty milestone is the terminating zero, so the expected count
        // is 0 there and 1 otherwise.
        EXPECT_EQ(logCount("QL_gamesMS"), *c.milestone ? 1 : 0) << c.totalGames;
        if (*c.milestone) {
            EXPECT_TRUE(logged(c.milestone)) << c.totalGames;
        }
        EXPECT_EQ(rec().hasRated, !c.reArmed) << c.totalGames;
        // Quitting returns to the title without counting a game, so the total under test is not
        // raised by the test itself.
        run()->quitAction(true);
        d->advance(300 + 400);
        ASSERT_EQ(scene(), "title");
    }
}

// ---------------------------------------------------------------- the score flash

class RunEndFlash : public RunEndTest {
protected:
    // Climbs above a best of 12 with one more point.
    void beatBest() {
        // The stored best must be above 0, or no flash follows. The score is set to 12 and
        // addScore makes it 13, the first value above the best.
        rec().bestScore = 12;
        startRun();
        data().score = 12;
        run()->addScore();
        flashAt = d->now();
        // Confirms that the best was passed; without it the flash checks would have nothing to
        // look at.
        ASSERT_TRUE(data().hasTriggeredBest);
        // Hold the gates, so no contact ends the run before the test does.
        d->engine().cancelTimer(run()->gateTimer);
        for (auto& h : run()->gateList) d->engine().physics().setVelocity(h->body, 0, 0);
    }
    engine::Obj score() { return run()->scoreDisplayTxt; }
    engine::Obj veil() { return run()->scoreDisplayTxt2; }
    std::int64_t flashAt = 0;
};

TEST_F(RunEndFlash, CyclesTheScoreUnderAVeilForTwoSeconds) {
    beatBest();
    EXPECT_EQ(score()->alpha, 1);
    EXPECT_TRUE(veil()->visible);
    EXPECT_EQ(veil()->alpha, 0.6);
    advanceTo(flashAt, 100);
    EXPECT_FALSE(sameColour(score()->fill, kWhite));
    advanceTo(flashAt, 2000 + 50);
    // The flash runs for 2000 ms, but the veil stays up to 100 ms longer to cover a final colour
    // step.
    EXPECT_TRUE(veil()->visible);   // the last step may still land
    advanceTo(flashAt, 2000 + 100 + 20);
    EXPECT_FALSE(veil()->visible);
    // The resting look: the score slightly transparent again and white.
    EXPECT_EQ(score()->alpha, 0.8);
    EXPECT_TRUE(sameColour(score()->fill, kWhite));
    // A colour step still pending after the clean-up would tint the score during this wait.
    d->advance(500);
    EXPECT_TRUE(sameColour(score()->fill, kWhite));
}

TEST_F(RunEndFlash, ADeathEndsTheFlashAndTheScoreIsWhiteAgain200Later) {
    beatBest();
    // A quarter of the way through the 2000 ms, so the death has to cut the flash short.
    advanceTo(flashAt, 500);
    die(data().score);
    advanceTo(diedAt, 100 + 20);
    // The flash is not cleared at the moment of death; the veil is still there after 120 ms and
    // gone by 220.
    EXPECT_TRUE(veil()->visible);
    advanceTo(diedAt, 200 + 20);
    EXPECT_FALSE(veil()->visible);
    EXPECT_EQ(score()->alpha, 0.8);
    EXPECT_TRUE(sameColour(score()->fill, kWhite));
    advanceTo(diedAt, 1000);   // the cycling stopped with the death
    EXPECT_TRUE(sameColour(score()->fill, kWhite));
}

TEST_F(RunEndFlash, NoFlashWithoutAStoredBest) {
    startRun();
    // With no best stored, the very first point already marks the best as beaten, yet it starts no
    // effect. The flag and the flash are therefore separate decisions.
    run()->addScore();
    EXPECT_TRUE(data().hasTriggeredBest);
    EXPECT_FALSE(veil()->visible);
    EXPECT_EQ(score()->alpha, 0.8);
    d->advance(300);
    EXPECT_TRUE(sameColour(score()->fill, kWhite));
}

// The colour cycling on plain objects of its own scope.
class RunEndCrazy : public RunEndTest {
protected:
    // Placed in the top layer, outside any scene, so each test has to remove its squares itself.
    engine::Obj square() {
        auto o = engine::newRect(d->engine().topLayer(), 0, 0, 10, 10);
        o->fill = kWhite;
        return o;
    }
    // The celebration's cycle: cyan, magenta, yellow, green.
    bool shows(const engine::Obj& o, int entry) {
        static const engine::Color cycle[4] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
        // Entries count from 1, as startColor does, hence the minus one for the array.
        return sameColour(o->fill, cycle[entry - 1]);
    }
};

TEST_F(RunEndCrazy, ALaterEffectStartsWhereTheLastOneLeftTheCursor) {
    // Owns the effect's timers. It is cancelled before the squares are removed, so no step runs on
    // an object that has gone.
    engine::Scope scope(d->engine());
    auto a = square(), b = square();
    data().startColor = 1;
    std::int64_t t0 = d->now();
    engine::TimerId ta = game::crazy(game(), scope, a, "a");
    // Still for 80 ms, entry 1 for 40 ms, then a step along the cycle every 80 ms.
    advanceTo(t0, 60);
    EXPECT_TRUE(sameColour(a->fill, kWhite));
    advanceTo(t0, 100);
    EXPECT_TRUE(shows(a, 1));
    advanceTo(t0, 140);
    EXPECT_TRUE(shows(a, 2));
    advanceTo(t0, 180);
    EXPECT_TRUE(shows(a, 2));
    // The cursor runs ahead of the display: at 160 ms it moved to 3, but the square shows entry 2
    // until the step at 200.
    EXPECT_EQ(data().startColor, 3);
    // Stops the first effect, so that only b moves the cursor from here on.
    d->engine().cancelTimer(ta);

    std::int64_t t1 = d->now();
    game::crazy(game(), scope, b, "b");
    advanceTo(t1, 60);
    EXPECT_TRUE(sameColour(b->fill, kWhite));
    advanceTo(t1, 100);
    EXPECT_TRUE(shows(b, 3));
    advanceTo(t1, 140);
    EXPECT_TRUE(shows(b, 4));
    // The cursor wraps after entry 4.
    advanceTo(t1, 220);
    EXPECT_TRUE(shows(b, 1));
    // b began at 3, moved the cursor to 4 at its first tick and back to 1 at its second, 160 ms
    // after its start.
    EXPECT_EQ(data().startColor, 1);
    scope.cancelAll();
    a->removeSelf();
    b->removeSelf();
}

// Two effects share one cursor. Each starts from the entry it found, but the later step reads
// whatever the cursor holds at that moment, so effects that overlap influence each other's
// colours.
TEST_F(RunEndCrazy, AStepShowsTheColourAnotherEffectHasJustChosen) {
    engine::Scope scope(d->engine());
    auto a = square(), b = square();
    data().startColor = 1;
    std::int64_t t0 = d->now();
    game::crazy(game(), scope, a, "a");
    advanceTo(t0, 50);
    std::int64_t t1 = d->now();
    // The first effect moves the cursor 80 ms after its start. If b began later than that, it
    // would start from entry 2 and the timing below would not apply.
    ASSERT_LT(t1, t0 + 80);   // b takes cursor 1 too
    game::crazy(game(), scope, b, "b");
    advanceTo(t1, 100);
    EXPECT_TRUE(shows(b, 1));
    // a moved the cursor to 3 at 160, between b's tick and b's step: alone b would show 2.
    advanceTo(t1, 140);
    EXPECT_TRUE(shows(b, 3));
    scope.cancelAll();
    a->removeSelf();
    b->removeSelf();
}

}  // namespace
