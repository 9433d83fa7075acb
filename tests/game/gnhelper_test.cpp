// Achievements and leaderboards: the checks that earn achievements, the sending of unlocks
// one after another, the score posts, the sign-in and the network's screens.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/helpers/gnHelper.h"
#include "game/scenes/gameplay.h"

namespace {

using namespace gametest;
using Ids = std::vector<std::string>;

// Each test gets a fresh driver standing on the title with an empty request list, so index 0 is
// the first request the test itself causes. The tests that need the title's own start request call
// boot again, which does not empty the list.
class GnTest : public ::testing::Test {
protected:
    // A game on the title; the network has seen the title's first requests.
    void boot(DriverOptions o) {
        // Replaces any earlier driver and its game, record and fakes. A reference taken from g(),
        // rec(), pending() or net() before this call is dangling after it, so fetch them again.
        d = std::make_unique<Driver>(o);
        d->start();
        d->advance(3400);
    }
    void SetUp() override {
        boot(onDevice("Linux Desktop", 405, 720));
        net().requests.clear();
    }

    game::Game& g() { return gameOf(*d); }
    game::Settings& rec() { return g().myData.settings; }
    Ids& pending() { return g().myData.achievesMade; }
    testsupport::FakeGameNetwork& net() { return d->fakes.gameNetwork; }
    std::string code(const std::string& table, int i) { return game::gcCode(g(), table, i); }
    static platform::GameNetworkEvent ok() {
        platform::GameNetworkEvent ev;
        ev.data = true;
        return ev;
    }
    // Index of the newest request of a type.
    std::size_t last(const std::string& type) {
        // The index is unsigned: it is compared with 0 before it is lowered, so the body sees
        // size-1 down to 0, and an empty list ends the loop at once.
        for (std::size_t i = net().requests.size(); i-- > 0;)
            if (net().requests[i].type == type) return i;
        // A fatal ASSERT cannot be used in a function that returns a value, so this only records
        // the failure and goes on with 0. Callers assert the request count first, which keeps that
        // 0 from indexing an empty list.
        ADD_FAILURE() << "no " << type;
        return 0;
    }

    std::unique_ptr<Driver> d;
};

TEST_F(GnTest, AFirstGameWithBest35QueuesPoints10And30InOrderAndSendsThem) {
    rec().loadTute = false;
    d->engine().scenes().gotoScene("gameplay");
    d->advance(1700);
    // The cast gives null when the current scene is not a run, so the assertion below ends the
    // test before killGame is called on it.
    auto* run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
    ASSERT_NE(run, nullptr);
    g().myData.score = 35;
    run->killGame();
    d->advance(1500 + 600);
    ASSERT_EQ(d->currentScene(), "title");
    const Ids expected{code("pointsGcCodes", 1), code("pointsGcCodes", 2)};
    // Both events are already logged while only the first unlock has gone out: logging follows the
    // earning, not the sending or its reply.
    EXPECT_EQ(d->fakes.analytics.count("QL_GC_" + expected[0]), 1);
    EXPECT_EQ(d->fakes.analytics.count("QL_GC_" + expected[1]), 1);
    // One at a time: the second goes when the first has answered.
    ASSERT_EQ(net().unlocks(), Ids{expected[0]});
    const auto& first = net().requests[last("unlock")];
    EXPECT_EQ(first.percent, 100);
    EXPECT_TRUE(first.banner);
    // The reply itself sends the next unlock, inside this call; no time has to pass before the
    // second one is there.
    net().answer(last("unlock"), ok());
    EXPECT_EQ(net().unlocks(), expected);
    // The run's score went to the normal board, and the flags were saved with the record.
    ASSERT_EQ(net().count("score"), 1u);
    EXPECT_EQ(net().requests[last("score")].id, game::leaderboardOf(g(), 1));
    EXPECT_EQ(net().requests[last("score")].value, 35);
    // Codes count from 1 and flags from 0, so codes 1 and 2 are the first two flags. A best of 35
    // leaves the other four unset.
    EXPECT_EQ(savedRecord(*d)["pointsBooleans"], json({true, true, false, false, false, false}));
}

TEST_F(GnTest, PointsAreCheckedOnlyForTheSelectedMode) {
    // Only the mode that is set counts: normal has 0 and earns nothing although the other two
    // bests would. Then 50 earns codes 1 to 3 in reverse, and 100 earns codes 1 to 5 in hardcore.
    rec().bestScore = 0;
    rec().revBestScore = 50;
    rec().hcBestScore = 100;
    rec().mode = 1;
    game::pointsCheck(g());
    EXPECT_TRUE(pending().empty());
    rec().mode = 2;
    game::pointsCheck(g());
    EXPECT_EQ(pending(), (Ids{code("pointsGcCodesRev", 1), code("pointsGcCodesRev", 2), code("pointsGcCodesRev", 3)}));
    // Emptying the queue does not make an achievement earnable again; what was earned is
    // remembered apart from the queue.
    pending().clear();
    game::pointsCheck(g());
    EXPECT_TRUE(pending().empty()) << "each is earned once";
    rec().mode = 3;
    game::pointsCheck(g());
    EXPECT_EQ(pending().size(), 5u);
    EXPECT_EQ(pending().back(), code("pointsGcCodesHC", 5));
}

TEST_F(GnTest, APlaysTriggerIsEarnedOnlyWhenTheTitleSeesThatTotal) {
    struct Step {
        std::int64_t total;
        Ids earned;
    };
    // The steps share one record, so their order matters: the second 20 earns nothing because the
    // first already did. Going from 50 to 1000 queues code 8 alone, with none of the codes
    // between.
    const std::vector<Step> steps = {
        {4, {}}, {6, {}},   // 5 was passed between two showings: never earned
        {20, {"playsGcCodes:2"}}, {20, {}}, {50, {"playsGcCodes:3"}}, {1000, {"playsGcCodes:8"}}};
    for (const Step& s : steps) {
        rec().totalGames = s.total;
        pending().clear();
        d->fakes.analytics.events.clear();
        game::playsCheck(g());
        Ids want, logged;
        // Splits a step's text at the colon: "playsGcCodes:2" becomes table playsGcCodes and index
        // 2, which code() turns into the identifier for the running platform.
        for (auto& e : s.earned) want.push_back(code(e.substr(0, e.find(':')), std::stoi(e.substr(e.find(':') + 1))));
        EXPECT_EQ(pending(), want) << "total " << s.total;
        // Each plays achievement earned is logged as "QL_GC_" and its identifier.
        for (auto& id : want) logged.push_back("QL_GC_" + id);
        EXPECT_EQ(d->fakes.analytics.events, logged) << "total " << s.total;
    }
    // The first flag belongs to the total of 5. It is still unset after 1000 games, since passing
    // a total does not count as reaching it.
    EXPECT_FALSE(rec().playsBooleans[0]);
}

TEST_F(GnTest, SpeedAchievementsAreQueuedTheFirstTimeOnly) {
    rec().mode = 3;
    game::speedCheck(g(), 6);
    EXPECT_EQ(pending(), Ids{code("speedGcCodesHC", 6)});
    EXPECT_EQ(rec().highestSpeedHc, "S6");
    game::speedCheck(g(), 6);
    EXPECT_EQ(pending().size(), 1u);
    // Each mode keeps its own highest speed, so speed 2 is still new in normal after speed 6 in
    // hardcore.
    rec().mode = 1;
    game::speedCheck(g(), 2);
    EXPECT_EQ(pending().back(), code("speedGcCodes", 2));
    EXPECT_EQ(rec().highestSpeed, "S2");
    // No analytics for speeds.
    for (auto& e : d->fakes.analytics.events) EXPECT_NE(e.rfind("QL_GC_", 0), 0u) << e;
}

TEST_F(GnTest, ContinueAchievementsFollowTheSumOfTheContinueCounts) {
    struct Step {
        std::int64_t normal, rev, hc;
        int earned;   // continue achievement queued, 0 for none
    } steps[] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {1, 1, 1, 0}, {2, 1, 2, 2}, {3, 1, 2, 0}};
    // The sums are 1, 2, 3, 5 and 6; only 1 and 5 earn something. The 5 is made of 2 + 1 + 2, so
    // no single mode's count reaches it alone.
    for (auto& s : steps) {
        rec().continueCount = s.normal;
        rec().continueCountRev = s.rev;
        rec().continueCountHc = s.hc;
        pending().clear();
        game::continueCheck(g());
        EXPECT_EQ(pending(), s.earned ? Ids{code("useContGcCodes", s.earned)} : Ids{})
            << s.normal + s.rev + s.hc << " continues";
    }
    // Continue achievements are queued without an analytics event.
    for (auto& e : d->fakes.analytics.events) EXPECT_NE(e.rfind("QL_GC_", 0), 0u) << e;
}

// A run of each mode ends with its score on that mode's own board, hardcore's too, and on no
// other; the boards are the platform's (the desktop counts as Android).
TEST_F(GnTest, EachModesRunPostsItsScoreToItsOwnBoard) {
    // The boards are written out here instead of being asked from leaderboardOf, so a wrong
    // mapping there cannot agree with itself.
    struct Case {
        const char* model;
        int pw, ph;
        int mode;
        const char* board;
    } cases[] = {
        {"Linux Desktop", 405, 720, 1, "CgkIlPOgGurLEAIQ1e"},
        {"Linux Desktop", 405, 720, 2, "CgkIs7ukqqeaEAIQA3"},
        {"Linux Desktop", 405, 720, 3, "CgkI55XqA9adEAIQgp"},
        {"iPhone10,3", 1125, 2436, 1, "ql_board_normal"},
        {"iPhone10,3", 1125, 2436, 2, "ql_board_reverse"},
        {"iPhone10,3", 1125, 2436, 3, "ql_board_hardcore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + ", mode " + std::to_string(c.mode));
        boot(onDevice(c.model, c.pw, c.ph));
        rec().loadTute = false;
        rec().mode = c.mode;
        // Must come after boot, whose title showing makes requests of its own.
        net().requests.clear();
        d->engine().scenes().gotoScene("gameplay");
        d->advance(1700);
        auto* run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
        ASSERT_NE(run, nullptr);
        // Gives 13, 14 and 15 for the three modes. The score has to be above 0, because a score of
        // 0 is not posted.
        g().myData.score = 12 + c.mode;
        run->killGame();
        ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 5000))
            << "the run did not end on the title (overlay: " << d->overlay() << ")";
        ASSERT_EQ(net().count("score"), 1u);
        EXPECT_EQ(net().requests[last("score")].id, c.board);
        EXPECT_EQ(net().requests[last("score")].value, 12 + c.mode);
    }
}

TEST_F(GnTest, AScoreOfNothingPostsNothing) {
    game::sendScore(g(), 0);
    EXPECT_EQ(net().count("score"), 0u);
    rec().mode = 2;
    game::sendScore(g(), 9);
    ASSERT_EQ(net().count("score"), 1u);
    // Index 0 is the reverse post, as the score of 0 before it left no request behind.
    EXPECT_EQ(net().requests[0].id, g().myData.config.all["gameNetwork"]["android"]["leaderBoardRev"]);
}

TEST_F(GnTest, AReplyThatNeverComesStopsTheRestUntilTheNextSending) {
    pending() = {"a", "b", "c"};
    game::checkAchievements(g());
    // The queue is emptied as soon as a sending starts, before any reply. The unsent rest is kept
    // elsewhere, so assigning a new list to pending() does not lose "c".
    EXPECT_TRUE(pending().empty());
    net().answer(0, ok());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b"}));
    d->advance(60000);
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b"})) << "nothing goes without b's reply";
    // The next sending owes "c" first; it was earned before "d".
    pending() = {"d"};
    game::checkAchievements(g());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b", "c"}));
    // Were this reply counted, "d" would go out before "c" had been answered.
    net().answer(1, ok());   // b's late reply belongs to the old sending
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b", "c"}));
    net().answer(2, ok());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b", "c", "d"}));
}

TEST_F(GnTest, ASecondSendingDuringOneKeepsOneOrderAndLosesNothing) {
    pending() = {"a", "b", "c"};
    game::checkAchievements(g());
    pending() = {"d"};
    // A new sending does not wait for the open reply: "b" goes at once, and from here only the
    // reply to "b" moves the line on.
    game::checkAchievements(g());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b"}));
    // A failure advances like a success, and the stale reply of "a" sends nothing more.
    platform::GameNetworkEvent failed;
    failed.errorCode = 3;
    net().answer(1, failed);
    net().answer(0, ok());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b", "c"}));
    net().answer(2, ok());
    net().answer(3, ok());
    EXPECT_EQ(net().unlocks(), (Ids{"a", "b", "c", "d"}));
    // An empty sending sends nothing.
    game::checkAchievements(g());
    EXPECT_EQ(net().count("unlock"), 4u);
}

TEST_F(GnTest, SignInOnAndroidAsksForThePlayerOnlyAfterASuccessfulStart) {
    boot(onDevice("Linux Desktop", 405, 720));   // the title's first showing started it
    ASSERT_EQ(net().count("init"), 1u);
    EXPECT_EQ(net().requests[last("init")].id, "google");
    platform::GameNetworkEvent error;
    error.errorCode = 7;
    // The data is set as well, to show that an error code outweighs it.
    error.data = true;
    platform::GameNetworkEvent signIn;
    signIn.showSignIn = true;
    net().answer(last("init"), error);
    // The same start request is answered three times, and only the last answer, with data and
    // neither error nor sign-in flag, may lead to a login.
    net().answer(last("init"), signIn);
    EXPECT_EQ(net().count("login"), 0u);
    net().answer(last("init"), ok());
    ASSERT_EQ(net().count("login"), 1u);
    EXPECT_EQ(net().requests[last("login")].id, "user");
    EXPECT_EQ(net().count("loadLocalPlayer"), 0u);
    net().answer(last("login"), ok());
    EXPECT_EQ(net().count("loadLocalPlayer"), 1u);
    // Started once per run: a second showing of the title does not start it again.
    d->engine().scenes().gotoScene("gameplay");
    d->advance(500);
    d->engine().scenes().gotoScene("title");
    d->advance(1000);
    EXPECT_EQ(net().count("init"), 1u);
}

TEST_F(GnTest, OnAppleDevicesAStartIsAllThereIs) {
    boot(onDevice("iPhone10,3", 1125, 2436));
    ASSERT_EQ(net().count("init"), 1u);
    EXPECT_EQ(net().requests[last("init")].id, "gamecenter");
    net().answer(last("init"), ok());
    EXPECT_EQ(net().count("login"), 0u);
}

TEST_F(GnTest, TheNetworksScreensOpenFromTheTitleAndReleaseTheLock) {
    auto* titleName = findNamed(d->engine().root(), "titleTxt").get();
    ASSERT_NE(titleName, nullptr);
    // x is the middle of the text, so half the width leads to its right edge. The two buttons are
    // placed from that edge, which moves with the text's width.
    const double nameRight = titleName->x + titleName->width / 2;
    rec().mode = 3;
    d->tap(nameRight - 15 - 60, 31);   // leaderboards
    d->advance(220 + 20);
    ASSERT_EQ(net().count("showLeader"), 1u);
    EXPECT_EQ(net().requests[last("showLeader")].id, game::leaderboardOf(g(), 3));
    d->tap(nameRight - 15, 28);   // achievements
    d->advance(220 + 20);
    ASSERT_EQ(net().count("showAchieve"), 1u);
    // The screen's report releases the lock, whoever held it.
    d->engine().setFocus(g().myData.fakeFocusObj);
    net().requests[last("showAchieve")].onClose();
    EXPECT_EQ(d->engine().focus(), nullptr);
}

TEST_F(GnTest, TheConsoleListsAll47AchievementsWithPlainNamesAndThreeBoards) {
    auto list = game::achievementList(g());
    ASSERT_EQ(list.size(), 47u);
    std::set<std::string> ids;
    for (auto& [id, name] : list) ids.insert(id);
    // The set drops duplicates, so an equal count means that all identifiers differ.
    EXPECT_EQ(ids.size(), 47u);
    EXPECT_FALSE(ids.count(code("speedGcCodes", 1))) << "the placeholder is no achievement";
    std::map<std::string, std::string> names(list.begin(), list.end());
    EXPECT_EQ(names[code("playsGcCodes", 1)], "Play 5 games");
    EXPECT_EQ(names[code("pointsGcCodes", 1)], "10 points in normal");
    EXPECT_EQ(names[code("speedGcCodesRev", 3)], "Speed 3 in reverse");
    EXPECT_EQ(names[code("useContGcCodes", 1)], "Use 1 free continue");
    // The index is the place in the table, not the number of continues: place 2 stands for 5.
    EXPECT_EQ(names[code("useContGcCodes", 2)], "Use 5 free continues");
    auto boards = game::leaderboardList(g());
    ASSERT_EQ(boards.size(), 3u);
    // The list counts from 0 and modes from 1, so entry 1 is mode 2.
    EXPECT_EQ(boards[1], std::make_pair(game::leaderboardOf(g(), 2), std::string("Reverse")));
}

}  // namespace
