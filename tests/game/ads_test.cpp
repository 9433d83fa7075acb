// The rewarded video: which network serves each show, keeping AppLovin supplied, one
// "reward_continue" per closed video, the device rules, and the desktop stand-ins end to end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Scenes.h"
#include "game/helpers/ads/adManager.h"
#include "game/scenes/gameplay.h"
#include "platform/standin/StandInAds.h"
#include "game/GameTestUtil.h"

namespace {

using gametest::Driver;
using gametest::DriverOptions;
using gametest::gameOf;
using platform::AdServiceReport;
using platform::KitReport;

// A game with the two fake networks, on the title.
class AdsTest : public ::testing::Test {
protected:
    // Each call builds a new driver and drops the one before it, so a test can boot once per case
    // and find the fakes' counters at zero. `rewards` belongs to the fixture and is not reset by a
    // reboot.
    void boot(DriverOptions o = gametest::onDevice("Linux Desktop", 405, 720), std::string version = "6.1.0",
              bool simulator = false) {
        d = std::make_unique<Driver>(o);
        // The fakes are set before start(), because start-up already hands the networks their keys
        // and decides whether Vungle may run; a version set later would come too late for that
        // choice.
        d->fakes.withAds = true;
        d->fakes.system.version = std::move(version);
        d->fakes.system.simulator = simulator;
        d->start();
        d->engine().onEvent("reward_continue", [this](const engine::Payload&) { ++rewards; });
    }
    game::Game& game() { return gameOf(*d); }
    game::AdManager& ads() { return *game().adManager; }
    testsupport::FakeKit& kit() { return d->fakes.kit; }
    testsupport::FakeAdService& service() { return d->fakes.adService; }

    // Which network a show reached: "applovin", "vungle" or "" (none yet).
    std::string lastShow(int kitBefore, int serviceBefore) {
        // Compares with counts the caller took before the show, so earlier shows do not matter.
        // The empty result also covers AppLovin's 400 ms wait, when neither count has risen yet.
        if (kit().shows > kitBefore) return "applovin";
        if (service().shows() > serviceBefore) return "vungle";
        return "";
    }

    std::unique_ptr<Driver> d;
    int rewards = 0;
};

// No time passes between boot() and the checks, so start-up alone must have handed over both keys.
// The default desktop model is expected to use the Android app id.
TEST_F(AdsTest, InitStartsBothNetworksWithTheirKeys) {
    boot();
    EXPECT_EQ(kit().key, gametest::buildConfig()["applovinId"].get<std::string>());
    EXPECT_EQ(kit().key.size(), 86u);
    EXPECT_EQ(service().initProvider, "vungle");
    EXPECT_EQ(service().appId, gametest::buildConfig()["vungleIdAndroid"].get<std::string>());
    // Asking selects Vungle as the service's current provider.
    service().current.clear();
    // With neither network ready the answer is no, yet the question itself has set the cleared
    // provider back to "vungle".
    EXPECT_FALSE(ads().rewardedAvaliable(game()));
    EXPECT_EQ(service().current, "vungle");
}

// The five slots of a case hold the same number, so the cursor's position has no bearing on the
// result. A slot is a preference, not an order: with {2, 2, 2, 2, 2} and only AppLovin ready,
// AppLovin serves.
TEST_F(AdsTest, ThePoolPicksAReadyNetworkAndAppLovinGoesUpAfter400ms) {
    struct Case {
        const char* name;
        std::array<int, 5> pool;
        bool appLovinReady, vungleReady;
        std::string network;
    } cases[] = {
        {"slot prefers AppLovin", {1, 1, 1, 1, 1}, true, true, "applovin"},
        {"slot prefers Vungle", {2, 2, 2, 2, 2}, true, true, "vungle"},
        {"Vungle preferred but only AppLovin ready", {2, 2, 2, 2, 2}, true, false, "applovin"},
        {"AppLovin preferred but only Vungle ready", {1, 1, 1, 1, 1}, false, true, "vungle"},
        {"neither ready: Vungle is asked anyway", {1, 1, 1, 1, 1}, false, false, "vungle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh driver per case starts the show counts at zero, which is why lastShow() can be
        // given 0 and 0 below.
        boot();
        game().myData.rewardedPool = c.pool;
        kit().loaded = c.appLovinReady;
        service().available = c.vungleReady;
        ads().showRewarded(game());
        if (c.network == "applovin") {
            EXPECT_EQ(lastShow(0, 0), "");
            // 383 ms falls just short of the 400 ms wait; 34 more, about two 60 Hz steps, make 417
            // and pass it. A change to the wait means moving both numbers.
            d->advance(383);
            EXPECT_EQ(kit().shows, 0) << "AppLovin waits 400 ms";
            d->advance(34);
            EXPECT_EQ(kit().shows, 1);
            EXPECT_EQ(service().current, "vungle") << "Vungle is selected again right before the show";
        } else {
            EXPECT_EQ(lastShow(0, 0), "vungle") << "Vungle shows at once";
            EXPECT_EQ(service().log.back(), "show incentivized");
            // Waiting 500 ms, longer than AppLovin's 400, rules out a delayed second show after
            // Vungle's.
            d->advance(500);
            EXPECT_EQ(kit().shows, 0);
        }
    }
}

// With both networks ready the slot alone decides, so the order of shows reveals which slot was
// used. Seven shows pass through the five slots and two more: AppLovin comes first and sixth, and
// the cursor ends at 7 - 5 = 2.
TEST_F(AdsTest, TheCursorCyclesThroughTheFiveSlots) {
    boot();
    game().myData.rewardedPool = {1, 2, 2, 2, 2};
    kit().loaded = service().available = true;
    std::vector<std::string> order;
    for (int i = 0; i < 7; ++i) {
        int k = kit().shows, s = service().shows();
        ads().showRewarded(game());
        // An AppLovin show comes 400 ms after it is asked for, so each round waits 500 ms before
        // reading the counts; with a shorter wait the show would be credited to the next round.
        d->advance(500);
        order.push_back(lastShow(k, s));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"applovin", "vungle", "vungle", "vungle", "vungle", "applovin",
                                               "vungle"}));
    EXPECT_EQ(ads().cursor, 2);
}

// The kit's reports drive the loading: boot() leaves the count at 0 until Started is sent, and a
// further loadIncent() is turned away while a request is in flight or a video is loaded.
TEST_F(AdsTest, AppLovinLoadsOnStartOnceAtATimeAndAfterEveryClose) {
    boot();
    EXPECT_EQ(kit().requests, 0);
    kit().send(KitReport::Started);
    EXPECT_EQ(kit().requests, 1);
    ads().appLovin.loadIncent();
    EXPECT_EQ(kit().requests, 1) << "a request is already in flight";
    kit().send(KitReport::LoadFinished);
    kit().loaded = true;
    ads().appLovin.loadIncent();
    EXPECT_EQ(kit().requests, 1) << "a video is already loaded";

    // The video on show is used up, so `loaded` goes back to false before the reports of one
    // showing arrive. Of these, Hidden alone may raise the reward count.
    kit().loaded = false;
    kit().send(KitReport::Displayed);
    kit().send(KitReport::PlaybackBegan);
    kit().send(KitReport::PlaybackEnded);
    kit().send(KitReport::Clicked);
    EXPECT_EQ(rewards, 0) << "only the close rewards";
    kit().send(KitReport::Hidden);
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(kit().requests, 2) << "a close asks for the next video directly";
    // The first Hidden spent the reward, so a repeated one neither pays nor asks for another
    // video. Displayed arms it again, and is enough for that without PlaybackBegan.
    kit().send(KitReport::Hidden);
    EXPECT_EQ(rewards, 1) << "a second close of the same video";
    EXPECT_EQ(kit().requests, 2);
    kit().send(KitReport::Displayed);
    kit().send(KitReport::Hidden);
    EXPECT_EQ(rewards, 2) << "the next video's close";
}

// LoadFailed clears the in-flight flag but sends no new request, so a minute later the count is
// still the single one from Started. The slots prefer AppLovin, yet the show goes to Vungle, which
// has the video.
TEST_F(AdsTest, AFailedLoadLeavesAppLovinDryAndVungleServes) {
    boot();
    kit().send(KitReport::Started);
    kit().send(KitReport::LoadFailed);
    EXPECT_FALSE(ads().appLovin.requestInFlight);
    d->advance(60000);
    EXPECT_EQ(kit().requests, 1) << "a failed load is not retried";
    service().available = true;
    game().myData.rewardedPool = {1, 1, 1, 1, 1};
    EXPECT_TRUE(ads().rewardedAvaliable(game()));
    ads().showRewarded(game());
    d->advance(500);
    EXPECT_EQ(kit().shows, 0);
    EXPECT_EQ(service().shows(), 1);
}

// VideoStarted arms one reward and Ended spends it, so two Ended reports after one start pay once.
// Cached and Viewed pay nothing.
TEST_F(AdsTest, VungleRewardsOncePerStartedVideo) {
    boot();
    service().send(AdServiceReport::VideoStarted);
    service().send(AdServiceReport::Cached);
    service().send(AdServiceReport::Viewed);
    EXPECT_EQ(rewards, 0);
    service().send(AdServiceReport::Ended);
    service().send(AdServiceReport::Ended);
    EXPECT_EQ(rewards, 1);
    // A start that failed arms the trigger but nothing closes.
    service().send(AdServiceReport::VideoStarted, true);
    EXPECT_EQ(rewards, 1);
    service().send(AdServiceReport::Ended);
    EXPECT_EQ(rewards, 2);
}

// The version rule binds iOS alone: "4.4" on the Pixel passes although it is below 7, while an
// iPhone with an empty version counts as too old. On the simulator Vungle starts but its video is
// not counted as available, so the two results need separate columns.
TEST_F(AdsTest, VungleNeedsIOS7AndARealDevice) {
    struct Case {
        const char* name;
        std::string model, version;
        bool simulator, started, availableWithOnlyVungle;
    } cases[] = {
        {"iOS 6", "iPhone5,1", "6.1.3", false, false, false},
        {"iOS 7", "iPhone6,1", "7.0", false, true, true},
        {"iOS version unknown", "iPhone6,1", "", false, false, false},
        {"Android", "Pixel 7", "4.4", false, true, true},
        {"simulator", "iPhone10,3", "11.2", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot(gametest::onDevice(c.model, 640, 1136), c.version, c.simulator);
        EXPECT_EQ(ads().vungle.started, c.started);
        // The service's side of the same decision: its provider name stays empty where Vungle was
        // not started.
        EXPECT_EQ(service().initProvider.empty(), !c.started);
        service().available = true;
        EXPECT_EQ(ads().rewardedAvaliable(game()), c.availableWithOnlyVungle);
        kit().loaded = true;
        EXPECT_TRUE(ads().rewardedAvaliable(game())) << "AppLovin counts everywhere";
    }
}

// ---------------------------------------------------------------- the desktop stand-ins

class StandInAdsTest : public ::testing::Test {
protected:
    // Stops right after start() with no time passed, so that a test can still set failLoads before
    // the first loads finish.
    void SetUp() override {
        DriverOptions o;
        o.standInAds = true;
        d = std::make_unique<Driver>(o);
        d->start();
        d->engine().onEvent("reward_continue", [this](const engine::Payload&) { ++rewards; });
    }
    game::Game& game() { return gameOf(*d); }
    platform::VideoCard& card() { return *d->runner().videoCard(); }
    engine::Obj closeButton() { return engine::findNamed(d->engine().topLayer(), "videoClose"); }
    // A normal run at 20 points against a best of 30 dies, and the continue prompt is up.
    void dieWithTheContinueOffered(game::Gameplay*& run) {
        // ASSERT macros need a void function, so the run goes out by reference. Callers wrap the
        // call in ASSERT_NO_FATAL_FAILURE; otherwise they would carry on with a null run after a
        // failure here.
        d->advance(3400);
        auto& d0 = game().myData;
        d0.settings.loadTute = false;
        d0.continueFrequency = 1;
        d0.settings.bestScore = 30;
        d->engine().scenes().gotoScene("gameplay");
        d->advance(1700);
        // The scene change takes time, so the run is fetched after the 1700 ms. The cast gives
        // null, and the helper stops, if another scene is current.
        run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
        ASSERT_NE(run, nullptr);
        d0.score = 20;
        run->killGame();
        d->advance(1000);
        ASSERT_EQ(d->overlay(), "continue");
    }

    std::unique_ptr<Driver> d;
    int rewards = 0;
};

// Takes each network through a full round: load, show, play, close, reward, load again. Nothing is
// available at first because a load takes a moment, for which 2000 ms is enough.
TEST_F(StandInAdsTest, BothNetworksLoadAMomentAfterStartAndAgainAfterAClose) {
    auto& ads = *game().adManager;
    EXPECT_FALSE(ads.rewardedAvaliable(game()));
    d->advance(2000);
    EXPECT_TRUE(ads.appLovin.isLoadedIncent());
    EXPECT_TRUE(ads.vungle.vungleIsLoaded());

    for (int pool : {1, 2}) {
        SCOPED_TRACE(pool);
        game().myData.rewardedPool.fill(pool);
        const int before = rewards;
        ads.showRewarded(game());
        // 450 ms covers AppLovin's 400 ms wait before a show, so one delay serves both passes.
        d->advance(450);
        ASSERT_TRUE(card().shown());
        EXPECT_FALSE(pool == 1 ? ads.appLovin.isLoadedIncent() : ads.vungle.vungleIsLoaded()) << "the video is used";
        // Escape does nothing until the close button shows, and the game below never sees it.
        d->key("back");
        d->tap(160, 300);
        EXPECT_TRUE(card().shown());
        EXPECT_EQ(d->overlay(), "");
        // Playing to the end brings up the close button but pays nothing yet; the reward waits for
        // the close.
        d->advance(platform::VideoCard::kPlayMs);
        ASSERT_TRUE(closeButton() && closeButton()->visible);
        EXPECT_EQ(rewards, before);
        d->key("back");
        EXPECT_FALSE(card().shown());
        // The card goes down at once, while the reward is read 50 ms later, which leaves the close
        // report time to get through.
        d->advance(50);
        EXPECT_EQ(rewards, before + 1);
        d->advance(2000);
        EXPECT_TRUE(pool == 1 ? ads.appLovin.isLoadedIncent() : ads.vungle.vungleIsLoaded()) << "loaded again";
    }
}

// The reward hangs on the close, not on the time watched, so closeNow() pays without the close
// button having been used.
TEST_F(StandInAdsTest, AVideoClosedEarlyStillRewards) {
    d->advance(2000);
    game().myData.rewardedPool.fill(2);
    game().adManager->showRewarded(game());
    d->advance(1000);
    ASSERT_TRUE(card().shown());
    card().closeNow();
    d->advance(50);
    EXPECT_EQ(rewards, 1);
}

// The 5000 ms is well beyond the 2000 ms in which a good load finishes, and the failed request
// must be over by then, not stuck in flight.
TEST_F(StandInAdsTest, FailuresToLoadOrStartShowNothing) {
    auto* kit = d->runner().standInKit();
    auto* service = d->runner().standInAdService();
    kit->failLoads = true;
    service->failLoads = true;
    d->advance(5000);
    EXPECT_FALSE(game().adManager->rewardedAvaliable(game()));
    EXPECT_FALSE(game().adManager->appLovin.requestInFlight);

    // Switching the failures off brings AppLovin no video, since a failed load is not retried. The
    // show therefore goes to Vungle, whose starts now fail: no card comes up, and without a close
    // there is no reward.
    kit->failLoads = service->failLoads = false;
    service->failStarts = true;
    game().adManager->showRewarded(game());
    d->advance(1000);
    EXPECT_FALSE(card().shown());
    EXPECT_EQ(rewards, 0);
}

}  // namespace

namespace {

TEST_F(StandInAdsTest, AcceptingTheContinueShowsTheCardAndTheRunGoesOnAfterItsClose) {
    game::Gameplay* run = nullptr;
    ASSERT_NO_FATAL_FAILURE(dieWithTheContinueOffered(run));
    auto& d0 = game().myData;
    const double W = d->engine().contentW(), H = d->engine().contentH();
    d->tap(W / 2 + 60, H / 2 + 25);   // Yes
    // The 400 is AppLovin's wait before a show, so the card is up by now whichever network the
    // pool picks.
    d->advance(300 + 400 + 50);
    ASSERT_TRUE(card().shown());
    EXPECT_TRUE(run->gameOver) << "the board waits behind the video";
    d->advance(platform::VideoCard::kPlayMs);
    ASSERT_TRUE(closeButton() && closeButton()->visible);
    // Tapping the button where it stands sends the close through the input path, which closeNow()
    // would bypass.
    d->tap(closeButton()->x, closeButton()->y);
    d->advance(50);
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(run->gameOver);
    EXPECT_EQ(d0.settings.continueCount, 1);
    EXPECT_EQ(d0.score, 20) << "the run goes on with its score";
    EXPECT_EQ(d->currentScene(), "gameplay");
}

}  // namespace

namespace {

// A video that cannot start sends no close; the run must not wait behind it for ever.
TEST_F(StandInAdsTest, AVideoThatCannotStartCountsAsADeclinedContinue) {
    // Set before the helper runs, because its opening 3400 ms would otherwise let AppLovin finish
    // a load.
    d->runner().standInKit()->failLoads = true;   // only the second network has a video
    game::Gameplay* run = nullptr;
    ASSERT_NO_FATAL_FAILURE(dieWithTheContinueOffered(run));
    auto& d0 = game().myData;
    // Starts begin to fail only once the prompt is up, so the continue is still offered and the
    // failure falls after Yes.
    d->runner().standInAdService()->failStarts = true;
    const double W = d->engine().contentW(), H = d->engine().contentH();
    d->tap(W / 2 + 60, H / 2 + 25);   // Yes
    // A failed Vungle start is settled within these 1500 ms; the silent kit of the next test is
    // given kShowWaitMs first.
    d->advance(300 + 400 + 400 + 400);
    EXPECT_FALSE(card().shown());
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(d0.settings.continueCount, 0);
    EXPECT_EQ(d->currentScene(), "title");
}

}  // namespace

namespace {

// A kit that puts nothing up and reports nothing: the continue counts as declined a few
// seconds after Yes, and the board does not wait for ever.
TEST_F(StandInAdsTest, AVideoThatNeverShowsCountsAsADeclinedContinue) {
    // Leaves Vungle without a video, so the show falls to AppLovin whatever the pool's slot
    // prefers.
    d->runner().standInAdService()->failLoads = true;   // only AppLovin has a video
    game::Gameplay* run = nullptr;
    ASSERT_NO_FATAL_FAILURE(dieWithTheContinueOffered(run));
    auto& d0 = game().myData;
    d->runner().standInKit()->failStarts = true;
    const double W = d->engine().contentW(), H = d->engine().contentH();
    d->tap(W / 2 + 60, H / 2 + 25);   // Yes
    // These 1100 ms are past the 400 ms before the show, yet no card is up. The run must still be
    // waiting, or a slow video would be declined too early.
    d->advance(300 + 400 + 400);
    EXPECT_FALSE(card().shown());
    EXPECT_EQ(d->currentScene(), "gameplay") << "a video may take a moment to come up";
    // kShowWaitMs bounds the wait for a video; the further 800 ms leaves room for the change to
    // the title.
    d->advance(game::AdManager::kShowWaitMs + 400 + 400);
    EXPECT_FALSE(card().shown());
    EXPECT_EQ(rewards, 0);
    EXPECT_EQ(d0.settings.continueCount, 0);
    EXPECT_EQ(d->currentScene(), "title");
}

// A video that comes up in time is watched to its end, however long it runs.
TEST_F(StandInAdsTest, AVideoThatShowsIsNeverCutShort) {
    game::Gameplay* run = nullptr;
    ASSERT_NO_FATAL_FAILURE(dieWithTheContinueOffered(run));
    const double W = d->engine().contentW(), H = d->engine().contentH();
    d->tap(W / 2 + 60, H / 2 + 25);   // Yes
    d->advance(300 + 400 + 50);
    ASSERT_TRUE(card().shown());
    // kShowWaitMs limits how long a video may take to appear, not how long it may run. Three times
    // that span with the card up must leave the run waiting, and the close must still revive it.
    d->advance(game::AdManager::kShowWaitMs * 3);
    EXPECT_TRUE(card().shown());
    EXPECT_EQ(d->currentScene(), "gameplay");
    EXPECT_TRUE(run->gameOver);
    card().closeNow();
    d->advance(50);
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(run->gameOver);
}

}  // namespace
