// The online boards from the game's side: the question after the first run worth a place and
// from the leaderboards button, what each answer sends, and the leaderboard screen's states,
// over the real client on a fake HTTP the test answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "GameTestUtil.h"
#include "engine/Scenes.h"
#include "game/helpers/gnHelper.h"
#include "game/scenes/gameplay.h"
#include "platform/BoardsClient.h"

namespace {

using namespace gametest;
using platform::Consent;

// Each test drives the whole game through a Driver while a real BoardsClient talks to the driver's
// fake HTTP. Requests pile up in that fake until the test completes one with answer(), so a test
// decides when, in what order and with what result each answer arrives. The usual path is
// playRun() to raise the question, tapNamed() to reply, sent() to see what went out.
class OnlineTest : public ::testing::Test {
protected:
    void SetUp() override {
        d = std::make_unique<Driver>(onDevice("Linux Desktop", 405, 720));
        d->start();
        // Long enough to get past the splash and onto the title, where playRun() and the button
        // taps start from.
        d->advance(3400);
        client = std::make_unique<platform::BoardsClient>(d->engine(), d->fakes.http, d->fakes.files, "http://127.0.0.1:1");
        client->log = [this](const std::string& l) { logged.push_back(l); };
        // The game gets a plain pointer and the fixture keeps ownership, so TearDown has to clear
        // it before the client is destroyed.
        d->fakes.gameNetwork.boards = client.get();
        g().myData.settings.loadTute = false;
    }
    void TearDown() override {
        // The client runs on the game's engine: it goes first.
        d->fakes.gameNetwork.boards = nullptr;
        client.reset();
        d.reset();
    }
    game::Game& g() { return gameOf(*d); }
    // A run that ends with `score` and the title back up.
    void playRun(std::int64_t score) {
        d->engine().scenes().gotoScene("gameplay");
        // Lets the change of scene finish; until then current() need not be the gameplay scene and
        // the cast would give null.
        d->advance(1700);
        auto* run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
        // A fatal assertion in a helper leaves only the helper. The test that called playRun()
        // carries on, so its own waits must catch the failure too.
        ASSERT_NE(run, nullptr);
        // The score is written straight into the game's data instead of being played for, then
        // killGame() ends the run with it.
        g().myData.score = score;
        run->killGame();
        ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title"; }, 5000)) << "back on the title";
    }
    // Requests to the boards (the configuration's downloads are not theirs).
    std::vector<testsupport::HttpCall*> sent() {
        // A snapshot, oldest first, with answered calls still in it. Index 0 therefore stays the
        // sign-in after it was answered, and a request caused by an answer shows up only in a
        // fresh sent().
        std::vector<testsupport::HttpCall*> out;
        for (auto& c : d->fakes.http.calls)
            if (!c.request.url.empty()) out.push_back(&c);
        return out;
    }
    // Status 0 stands for no connection: 201 gives ok, 404 gives the error "http 404", and 0 gives
    // "connect failed".
    void answer(testsupport::HttpCall* c, long status, const std::string& body) {
        platform::HttpAnswer a;
        a.result.status = status;
        a.result.ok = status >= 200 && status < 300;
        if (!a.result.ok) a.result.error = status ? "http " + std::to_string(status) : "connect failed";
        a.body = body;
        // Moved out before it runs, because the callback may itself send a request and so add to
        // the list that holds this record. It also means a call can be answered only once.
        auto done = std::move(c->answer);
        done(a);
    }
    engine::Obj find(const std::string& name) { return findNamed(d->engine().root(), name); }
    // True says only that the object was found and its position tapped; whether the tap did
    // anything is for the caller to check.
    bool tapNamed(const std::string& name) {
        auto o = find(name);
        if (!o) return false;
        d->tap(o->x, o->y);
        return true;
    }
    // The overlay's name is already set while it is still coming in, so the transition must be
    // over as well before buttons are tapped.
    bool waitOverlay(const std::string& name, std::int64_t ms = 3000) {
        return stepUntil(*d, [&] { return d->overlay() == name && !d->engine().scenes().transitioning(); }, ms);
    }
    std::string text(const std::string& name) {
        auto o = find(name);
        // A missing object reads as "(none)", so a check against "" also proves that the object is
        // there.
        return o ? o->text : "(none)";
    }
    std::string signedIn() {
        return R"({"id":"p1","token":")" + std::string(64, 'b') + R"(","name":"Ada"})";
    }

    std::unique_ptr<Driver> d;
    // Declared after d: members are destroyed in reverse order, so the client goes before the
    // engine it runs on here too.
    std::unique_ptr<platform::BoardsClient> client;
    std::vector<std::string> logged;
};

TEST_F(OnlineTest, TheFirstScoringRunAsksOnceAndNotNowSendsNothing) {
    playRun(0);
    d->advance(1500);
    EXPECT_EQ(d->overlay(), "") << "a run of 0 points is no reason to ask";
    playRun(4);
    ASSERT_TRUE(waitOverlay("networkPrompt")) << "the question after the first run with points; overlay: " << d->overlay();
    // Not now a moment after it appeared.
    ASSERT_TRUE(tapNamed("notNowBu"));
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000)) << "still up: " << d->overlay();
    playRun(6);
    d->advance(2000);
    EXPECT_EQ(d->overlay(), "") << "asked again in the same session";
    // The message is evaluated only when the check fails, and then the list has a front.
    EXPECT_TRUE(sent().empty()) << sent().front()->url;
    // The runs were not put aside for sending later either.
    EXPECT_EQ(client->outboxSize(), 0u);
}

TEST_F(OnlineTest, YesSignsInUnderTheTypedNameAndSendsTheRunThatAsked) {
    playRun(7);
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    ASSERT_TRUE(tapNamed("yesBu"));
    EXPECT_EQ(text("networkStatus"), "Type a name first.");
    EXPECT_TRUE(sent().empty());
    // Å and å take two bytes each in UTF-8. Removing å leaves "Åd", and the typed a makes "Åda";
    // removing a single byte would leave half a character behind.
    d->runner().typeText("Ådå");
    d->key("backspace");
    d->runner().typeText("a");
    EXPECT_EQ(text("nameFieldTxt"), "Åda") << "Backspace takes one whole character";
    // The typed name belongs to the prompt alone until the sign-in is answered.
    EXPECT_EQ(client->playerName(), "");
    ASSERT_TRUE(tapNamed("yesBu"));
    auto calls = sent();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->url, "http://127.0.0.1:1/v1/players");
    EXPECT_EQ(nlohmann::json::parse(calls[0]->request.body)["name"], "Åda");
    answer(calls[0], 201, signedIn());
    // Accepting the sign-in sends the waiting run at once, so the list is taken again.
    calls = sent();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]->url, "http://127.0.0.1:1/v1/runs");
    std::string why;
    auto r = game::parseReplay(calls[1]->request.body, why);
    ASSERT_TRUE(r) << why;
    EXPECT_EQ(r->score, 7);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));
    EXPECT_EQ(client->consent(), Consent::Yes);
}

TEST_F(OnlineTest, NeverMeansNothingIsAskedOrSentAgain) {
    playRun(3);
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    ASSERT_TRUE(tapNamed("neverBu"));
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));
    // With the session's flag cleared, only the stored Never can keep the question away.
    g().gnHelper.askedThisSession = false;   // as in the next session
    playRun(9);
    d->advance(2000);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(client->consent(), Consent::Never);
}

TEST_F(OnlineTest, TheLeaderboardSaysLoadingThenShowsRowsAndALateAnswerFindsNothing) {
    playRun(3);
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    d->runner().typeText("Ada");
    ASSERT_TRUE(tapNamed("yesBu"));
    // The order matters: the run at index 1 exists only once the sign-in at index 0 has been
    // answered.
    answer(sent()[0], 201, signedIn());
    answer(sent()[1], 201, R"({"run":"r0"})");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));

    ASSERT_TRUE(tapNamed("gameCentBu"));
    ASSERT_TRUE(waitOverlay("leaderboard")) << d->overlay();
    EXPECT_EQ(text("boardStatus"), "Loading…");
    auto calls = sent();
    ASSERT_EQ(calls.back()->url, "http://127.0.0.1:1/v1/boards/normal/today?top=10");
    answer(calls.back(), 200,
           R"({"players":2,"entries":[{"rank":1,"player":"q","name":"Bob","score":12,"when":"w","run":"r1"},)"
           R"({"rank":2,"player":"p1","name":"Ada","score":3,"when":"w","run":"r0"}],"me":{"rank":2}})");
    EXPECT_EQ(text("boardStatus"), "");
    EXPECT_EQ(text("rowName1"), "Bob");
    EXPECT_EQ(text("rowScore2"), "3");
    EXPECT_EQ(text("boardInfo"), "2 players");

    // This week, then All time at once: only the last answer may fill the screen.
    ASSERT_TRUE(tapNamed("tab_week"));
    ASSERT_TRUE(tapNamed("tab_all"));
    calls = sent();
    EXPECT_EQ(calls[calls.size() - 2]->url, "http://127.0.0.1:1/v1/boards/normal/week?top=10");
    EXPECT_EQ(calls.back()->url, "http://127.0.0.1:1/v1/boards/normal/all?top=10");
    // Answered newest first: all-time is the last call and the week's is the one before it, so the
    // stale answer arrives after the right one.
    answer(calls.back(), 200, R"({"players":0,"entries":[]})");
    answer(calls[calls.size() - 2], 200, R"({"players":1,"entries":[{"rank":1,"name":"Old","score":1,"run":"r9"}]})");
    EXPECT_EQ(text("boardStatus"), "No scores on this board yet.");
    EXPECT_EQ(find("rowName1"), nullptr) << "the week's late answer filled the all-time tab";

    // Watch, and a replay that is not one: said in words, the screen stays.
    ASSERT_TRUE(tapNamed("tab_today"));
    answer(sent().back(), 200, R"({"players":1,"entries":[{"rank":1,"player":"q","name":"Bob","score":12,"run":"r1"}]})");
    ASSERT_TRUE(tapNamed("rowWatch1"));
    EXPECT_EQ(sent().back()->url, "http://127.0.0.1:1/v1/replays/r1");
    // The status is 200, so this takes the path of a body that fails to parse, not that of a
    // failed request.
    answer(sent().back(), 200, "not a replay");
    EXPECT_EQ(text("boardStatus"), "This run cannot be played here.");
    EXPECT_EQ(d->overlay(), "leaderboard");

    // Closed while a board is on its way: its answer comes to nothing.
    ASSERT_TRUE(tapNamed("tab_week"));
    ASSERT_TRUE(tapNamed("boardClose"));
    d->advance(1);
    answer(sent().back(), 200, R"({"players":0,"entries":[]})");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));
    EXPECT_EQ(d->currentScene(), "title");
}

TEST_F(OnlineTest, TheBoardOfflineIsTheLastOneSeenAndSaysSo) {
    playRun(3);
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    d->runner().typeText("Ada");
    ASSERT_TRUE(tapNamed("yesBu"));
    answer(sent()[0], 201, signedIn());
    answer(sent()[1], 201, R"({"run":"r0"})");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));
    ASSERT_TRUE(tapNamed("gameCentBu"));
    ASSERT_TRUE(waitOverlay("leaderboard"));
    answer(sent().back(), 200, R"({"players":1,"entries":[{"rank":1,"player":"q","name":"Bob","score":12,"run":"r1"}]})");
    // Tapping the tab already shown asks again, which gives the next line a new call to fail.
    ASSERT_TRUE(tapNamed("tab_today"));
    answer(sent().back(), 0, "");
    EXPECT_EQ(text("rowName1"), "Bob");
    EXPECT_NE(text("boardInfo").find("Offline"), std::string::npos) << text("boardInfo");
    ASSERT_TRUE(tapNamed("tab_week"));
    answer(sent().back(), 0, "");
    // What is remembered is kept per board: today's rows do not stand in for the week's.
    EXPECT_EQ(text("boardStatus"), "The online boards cannot be reached. Try again later.") << "no week board was ever seen";
}

TEST_F(OnlineTest, TheSettingsChangeTheNameOnTheBoards) {
    playRun(3);
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    d->runner().typeText("Ada");
    ASSERT_TRUE(tapNamed("yesBu"));
    answer(sent()[0], 201, signedIn());
    answer(sent()[1], 201, R"({"run":"r0"})");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));

    ASSERT_TRUE(tapNamed("settingsBu"));
    ASSERT_TRUE(waitOverlay("settingsOverlay")) << d->overlay();
    EXPECT_EQ(text("onlineNameTxt"), "Ada");
    // The settings reuse the first question's overlay, this time with the current name filled in.
    ASSERT_TRUE(tapNamed("onlineNameBu"));
    ASSERT_TRUE(waitOverlay("networkPrompt")) << "the name's question after the settings closed; overlay: " << d->overlay();
    EXPECT_EQ(text("nameFieldTxt"), "Ada");
    d->key("backspace");
    d->runner().typeText("s");
    ASSERT_TRUE(tapNamed("yesBu"));
    auto* call = sent().back();
    // A signed-in player is changed, not created anew, and the client takes the new name once the
    // answer is in.
    EXPECT_EQ(call->request.method, "PATCH");
    EXPECT_EQ(nlohmann::json::parse(call->request.body)["name"], "Ads");
    answer(call, 200, R"({"id":"p1","name":"Ads"})");
    ASSERT_TRUE(stepUntil(*d, [&] { return d->overlay().empty(); }, 2000));
    EXPECT_EQ(client->playerName(), "Ads");
}

}  // namespace

namespace {
// The game's keyboard comes with a tap on the name (or Enter on it, a controller's A), and goes
// with another; its keys type as the keyboard does.
TEST_F(OnlineTest, TheNameFieldOpensTheGamesKeyboardWhoseKeysType) {
    // Nobody has signed in yet, so the button brings the question instead of the leaderboard.
    ASSERT_TRUE(tapNamed("gameCentBu"));
    ASSERT_TRUE(waitOverlay("networkPrompt"));
    EXPECT_EQ(find("nameKeyboard"), nullptr) << "the keyboard before it was asked for";
    ASSERT_TRUE(tapNamed("nameField"));
    ASSERT_NE(find("nameKeyboard"), nullptr);
    for (const char* k : {"key_A", "key_D", "key_shift"}) ASSERT_TRUE(tapNamed(k)) << k;
    d->advance(20);   // the keys come back in the other case
    // After "AD" these give "ADa", "ADa " and "ADa 7"; the two key_back taps take off the 7 and
    // the space.
    for (const char* k : {"key_a", "key_space", "key_7", "key_back", "key_back"}) ASSERT_TRUE(tapNamed(k)) << k;
    EXPECT_EQ(text("nameFieldTxt"), "ADa");
    ASSERT_TRUE(tapNamed("nameField"));
    EXPECT_EQ(find("nameKeyboard"), nullptr);
}
}  // namespace
