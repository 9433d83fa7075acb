// The online boards' client over a fake HTTP the test answers: what it sends and when, the
// outbox across a restart, its waits, what it drops, and how it reads boards it is given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "platform/BoardsClient.h"
#include "support/Fakes.h"

namespace {

using platform::BoardsClient;
using platform::Consent;
using platform::Folder;
using platform::HttpAnswer;
using platform::NetState;

// The client is declared after the engine, the files and the HTTP it is built from, so it is
// destroyed before them. Its waits run on the engine's time, which a test moves by hand.
class Boards : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // Also stands for a restart: the old client is gone before the new one is built, while the
    // files stay, so the new one knows only what was written there. The call list and `answered`
    // are cleared together, or the index would point past the list. `logged` and `results` carry
    // over.
    void open() {
        client.reset();
        http.calls.clear();
        answered = 0;
        client = std::make_unique<BoardsClient>(engine, http, files, "http://127.0.0.1:1/");
        client->log = [this](const std::string& l) { logged.push_back(l); };
        engine.step();
    }
    // Answers the oldest request still open.
    void answer(long status, const std::string& body = "", std::int64_t retryAfter = -1) {
        ASSERT_LT(answered, http.calls.size()) << "no request is open";
        HttpAnswer a;
        a.result.status = status;
        a.result.ok = status >= 200 && status < 300;
        // Status 0 stands for a server that was not reached; 503 gives "http 503".
        if (!a.result.ok) a.result.error = status ? "http " + std::to_string(status) : "connect failed";
        a.body = body;
        a.retryAfterSeconds = retryAfter;
        // The handler is moved out and the index raised before it runs, because it may send the
        // next request from inside and so add to the list it came from.
        auto done = std::move(http.calls[answered++].answer);
        done(a);
    }
    std::size_t open_() const { return http.calls.size() - answered; }
    // The newest request, answered or not, while `answer` takes the oldest open one; the list must
    // not be empty.
    const testsupport::HttpCall& lastCall() const { return http.calls.back(); }
    // Needs no other request open, since `answer` would reply to that one first. The id p1 given
    // here marks the player's own rows in the board tests.
    void signIn(const std::string& name = "Ada") {
        client->signIn(name, [this](const platform::NetResult& r) { results.push_back(r.state); });
        answer(201, R"({"id":"p1","token":")" + std::string(64, 'a') + R"(","name":")" + name + R"("})");
    }
    std::string header(const testsupport::HttpCall& c, const std::string& name) const {
        for (auto& [n, v] : c.request.headers)
            if (n == name) return v;
        return {};
    }

    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    testsupport::FakeHttp http;
    std::unique_ptr<BoardsClient> client;
    std::size_t answered = 0;
    std::vector<std::string> logged;
    std::vector<NetState> results;
};

TEST_F(Boards, NothingGoesOutBeforeYesAndNothingAfterNever) {
    client->sendRun("run one");
    engine.advance(60000);
    EXPECT_TRUE(http.calls.empty()) << "a run before the player said yes went out";
    client->decline();
    open();
    EXPECT_EQ(client->consent(), Consent::Never) << "Never is kept across a restart";
    client->sendRun("run two");
    client->sendUnlocks({"ql_plays_5"});
    engine.advance(60000);
    EXPECT_TRUE(http.calls.empty());
}

TEST_F(Boards, SignInMakesTheAccountThenRenamesIt) {
    signIn("Ada");
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.calls[0].request.method, "POST");
    EXPECT_EQ(http.calls[0].request.url, "http://127.0.0.1:1/v1/players");
    EXPECT_EQ(nlohmann::json::parse(http.calls[0].request.body)["name"], "Ada");
    EXPECT_EQ(header(http.calls[0], "Authorization"), "") << "no token before there is one";
    EXPECT_TRUE(client->signedIn());
    EXPECT_EQ(client->consent(), Consent::Yes);
    struct stat st {};
    ASSERT_EQ(::stat(files.path(Folder::Documents, BoardsClient::kAccountFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file with the token is the player's alone";

    open();   // kept across a restart
    EXPECT_EQ(client->playerName(), "Ada");
    client->signIn("Bob", [this](const platform::NetResult& r) { results.push_back(r.state); });
    // The restart emptied the call list, so the rename is the first call here, and its token can
    // only have come from the account's file.
    ASSERT_EQ(http.calls.size(), 1u);
    EXPECT_EQ(http.calls[0].request.method, "PATCH");
    EXPECT_EQ(http.calls[0].request.url, "http://127.0.0.1:1/v1/players/me");
    EXPECT_EQ(header(http.calls[0], "Authorization"), "Bearer " + std::string(64, 'a'));
}

TEST_F(Boards, NamesTheServerCouldNotTakeAreRefusedWithoutAsking) {
    // Empty, seventeen characters where sixteen is the most, a tab, and the DEL control character.
    const char* bad[] = {"", "seventeen chars!!", "tab\there", "\x7f"};
    for (const char* n : bad) {
        // Starts as Ok, so a callback that had not run by the time `signIn` returns would fail the
        // check.
        NetState got = NetState::Ok;
        client->signIn(n, [&](const platform::NetResult& r) { got = r.state; });
        EXPECT_EQ(got, NetState::Refused) << n;
    }
    EXPECT_TRUE(http.calls.empty());
    // Sixteen characters of three bytes each are sixteen characters.
    client->signIn("ああああああああああああああああ", nullptr);
    // Forty-eight bytes in UTF-8, yet the name is sent: the limit counts characters, not bytes.
    EXPECT_EQ(http.calls.size(), 1u);
}

TEST_F(Boards, RunsGoInOrderOnceEachAndWaitWhenTheServerIsDownOrBusy) {
    signIn();
    client->sendRun("run A");
    client->sendRun("run B");
    client->sendRun("run C");
    ASSERT_EQ(open_(), 1u) << "one run at a time";
    EXPECT_EQ(lastCall().request.url, "http://127.0.0.1:1/v1/runs");
    EXPECT_EQ(lastCall().request.body, "run A");
    EXPECT_EQ(header(lastCall(), "Content-Type"), "application/octet-stream");

    // Down: waits that grow.
    const std::int64_t waits[] = {2000, 4000, 8000, 16000};
    // Each failure doubles the wait. The clock stops 20 ms short of it and then 20 ms past it: for
    // 2000, nothing may be sent by 1980 and the retry must be out by 2020. A run that failed keeps
    // its place, so it is A again and not B.
    for (std::int64_t w : waits) {
        answer(0);
        EXPECT_EQ(client->nextWait(), w);
        engine.advance(w - 20);
        EXPECT_EQ(open_(), 0u) << "sent again before its wait of " << w << " ms was over";
        engine.advance(40);
        ASSERT_EQ(open_(), 1u) << "not sent again after its wait of " << w << " ms";
        EXPECT_EQ(lastCall().request.body, "run A");
    }
    // Busy, asking for 60 s: that long, and no less.
    answer(503, R"({"error":"busy"})", 60);
    // The server's 60 s replace the growing wait, which doubling would have put at 32000.
    EXPECT_EQ(client->nextWait(), 60000);
    engine.advance(59000);
    EXPECT_EQ(open_(), 0u);
    engine.advance(1100);
    ASSERT_EQ(open_(), 1u);
    answer(201, R"({"run":"r1","score":3})");
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "run B") << "the next one goes at once after an acknowledgement";
    // A is gone because it was acknowledged; B still counts, since sending alone does not take a
    // run out of the outbox.
    EXPECT_EQ(client->outboxSize(), 2u);

    // The game ends with B on its way: B, then C, after the restart.
    open();
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "run B");
    answer(200, R"({"run":"r2"})");   // the same replay again: the first answer
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "run C");
    answer(201, R"({"run":"r3"})");
    EXPECT_EQ(client->outboxSize(), 0u);
    EXPECT_EQ(open_(), 0u);
}

// A refusal is final, unlike a failed connection or a 503: trying the run again would hold up
// those behind it. The outbox still counts one at the end because the honest run has no answer
// yet.
TEST_F(Boards, ARefusedRunIsDroppedWithOneLineAndTheNextGoes) {
    signIn();
    client->sendRun("forged");
    client->sendRun("honest");
    answer(422, R"({"error":"outcome","message":"gate 3 went otherwise"})");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("refused"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("outcome"), std::string::npos) << logged[0];
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "honest");
    EXPECT_EQ(client->outboxSize(), 1u);
}

// The outbox's folder is a plain file: no run can be kept on disk. Each is said once, waits in
// memory and counts in the outbox; once the folder is back, the next try every 5 s writes them
// and they go in their order.
TEST_F(Boards, RunsTheOutboxCannotTakeAreSaidKeptAndSentOnceItCan) {
    signIn();
    const std::filesystem::path outbox = std::filesystem::path(files.path(Folder::Outbox, "x")).parent_path();
    std::filesystem::remove_all(outbox);
    std::ofstream(outbox) << "a file where the folder was";
    logged.clear();
    client->sendRun("run A");
    client->sendRun("run B");
    // Signed in and with no other request open, yet nothing goes out: a run has to be on disk
    // before it is sent.
    EXPECT_EQ(open_(), 0u);
    EXPECT_EQ(client->outboxSize(), 2u) << "the runs are kept";
    ASSERT_EQ(logged.size(), 2u);
    for (const std::string& l : logged) {
        EXPECT_NE(l.find("could not write " + outbox.string() + "/"), std::string::npos) << l;
        EXPECT_NE(l.find("tried again every 5 s"), std::string::npos) << l;
    }
    // Covers the tries at 5000 and 10000 ms. The next falls due at 15000, inside the 5000 ms
    // advanced once the folder is back.
    engine.advance(10100);
    EXPECT_EQ(open_(), 0u);
    EXPECT_EQ(logged.size(), 2u) << "said once, not at every try";

    std::filesystem::remove(outbox);
    std::filesystem::create_directories(outbox);
    engine.advance(5000);
    ASSERT_EQ(open_(), 1u) << "awaited run A's sending once the folder was back";
    EXPECT_EQ(lastCall().request.body, "run A");
    // Two lines from the failures and two more since the folder came back; only the first of the
    // new ones is read.
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_NE(logged[2].find("is written again"), std::string::npos) << logged[2];
    answer(201, R"({"run":"r1","score":3})");
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "run B");
    answer(201, R"({"run":"r2","score":4})");
    EXPECT_EQ(client->outboxSize(), 0u);
}

// The account's file cannot be written (a folder in its place): the player is signed in all the
// same, it is said, and the account reaches its file, the player's alone, once it can.
TEST_F(Boards, AnAccountItCannotKeepYetIsSaidAndWrittenOnceItCan) {
    const std::string account = files.path(Folder::Documents, BoardsClient::kAccountFile);
    // A folder under the file's own name makes the write fail. It stays empty, so the plain
    // `remove` below can take it away.
    std::filesystem::create_directories(account);
    signIn("Ada");
    EXPECT_TRUE(client->signedIn());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("could not write " + account), std::string::npos) << logged[0];
    std::filesystem::remove(account);
    engine.advance(5000);
    struct stat st {};
    ASSERT_EQ(::stat(account.c_str(), &st), 0) << "awaited the account's file";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A new client has no memory of the sign-in, so the name it gives must come from the file.
    open();
    EXPECT_EQ(client->playerName(), "Ada");
    EXPECT_TRUE(client->signedIn());
}

TEST_F(Boards, AForgottenAccountKeepsTheRunsUntilTheNextSignIn) {
    signIn();
    client->sendRun("kept");
    answer(401, R"({"error":"bad-token"})");
    EXPECT_FALSE(client->signedIn());
    // Ten minutes pass without a try, as nobody is signed in to send the run for.
    engine.advance(600000);
    EXPECT_EQ(open_(), 0u);
    EXPECT_EQ(client->outboxSize(), 1u) << "a run was lost with the account";
    signIn("Ada");
    ASSERT_EQ(open_(), 1u);
    EXPECT_EQ(lastCall().request.body, "kept");
}

TEST_F(Boards, BoardsAreReadWithinTheirCapAndKeptForWhenOffline) {
    signIn();
    std::vector<platform::BoardView> seen;
    auto keep = [&](const platform::BoardView& v) { seen.push_back(v); };
    // Rows ranked 1 to n with falling scores, 49 for the first. Rank 2 carries p1, the id from
    // `signIn`, so it is the row expected to be marked as the player's.
    auto entries = [](int n) {
        nlohmann::json a = nlohmann::json::array();
        for (int i = 1; i <= n; ++i)
            a.push_back({{"rank", i}, {"player", i == 2 ? "p1" : "x"}, {"name", "N" + std::to_string(i)}, {"score", 50 - i},
                         {"when", "2026-12-29T22:00:00Z"}, {"run", "r" + std::to_string(i)}});
        return a;
    };
    client->loadBoard("normal", "week", keep);
    EXPECT_EQ(lastCall().request.url, "http://127.0.0.1:1/v1/boards/normal/week?top=10");
    answer(200, nlohmann::json{{"players", 3}, {"entries", entries(3)}, {"me", {{"rank", 2}}}}.dump());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].result.ok());
    ASSERT_EQ(seen[0].top.size(), 3u);
    EXPECT_TRUE(seen[0].top[1].me);
    EXPECT_EQ(seen[0].myRank, 2);
    EXPECT_EQ(open_(), 0u) << "a player in the top needs no neighbours";

    // Offline: the last board seen, said to be so.
    client->loadBoard("normal", "week", keep);
    answer(0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].result.state, NetState::Offline);
    EXPECT_TRUE(seen[1].stale);
    EXPECT_EQ(seen[1].top.size(), 3u);

    struct Bad {
        const char* what;
        std::string body;
    };
    const Bad bad[] = {
        {"not JSON", "<html>oops</html>"},
        {"larger than its cap", nlohmann::json{{"entries", entries(11)}}.dump()},
        {"a row without a score", R"({"entries":[{"rank":1,"name":"A","run":"r"}]})"},
        {"entries that are no list", R"({"entries":{"rank":1}})"},
    };
    // A good board was kept earlier, but these answers do not fall back on it: the kept one is for
    // a server that cannot be reached, while an unusable answer is a failure with no rows. Eleven
    // entries are one more than the top=10 asked for.
    for (const Bad& b : bad) {
        client->loadBoard("normal", "week", keep);
        answer(200, b.body);
        EXPECT_EQ(seen.back().result.state, NetState::Failed) << b.what;
        EXPECT_TRUE(seen.back().top.empty()) << b.what;
    }
}

TEST_F(Boards, APlayerBelowTheTopGetsTheirPlaceWithTheNamesJustAboveAndBelow) {
    signIn();
    std::vector<platform::BoardView> seen;
    nlohmann::json top = nlohmann::json::array(), around = nlohmann::json::array();
    for (int i = 1; i <= 10; ++i) top.push_back({{"rank", i}, {"player", "x"}, {"name", "T"}, {"score", 100 - i}, {"run", "r"}});
    for (int i = 16; i <= 18; ++i)
        around.push_back({{"rank", i}, {"player", i == 17 ? "p1" : "y"}, {"name", "A" + std::to_string(i)}, {"score", 40 - i}, {"run", "s"}});
    client->loadBoard("hardcore", "all", [&](const platform::BoardView& v) { seen.push_back(v); });
    answer(200, nlohmann::json{{"players", 30}, {"entries", top}, {"me", {{"rank", 17}}}}.dump());
    // The first answer puts the player at 17, outside its ten rows, so the client holds the board
    // back and asks for one neighbour on each side, ranks 16 and 18. The callback runs once, with
    // both answers joined.
    EXPECT_TRUE(seen.empty()) << "shown before the neighbours came";
    EXPECT_EQ(lastCall().request.url, "http://127.0.0.1:1/v1/boards/hardcore/all?around=me&n=1");
    answer(200, nlohmann::json{{"entries", around}, {"me", {{"rank", 17}}}}.dump());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].top.size(), 10u);
    ASSERT_EQ(seen[0].around.size(), 3u);
    EXPECT_EQ(seen[0].around[0].name, "A16");
    EXPECT_TRUE(seen[0].around[1].me);
    EXPECT_EQ(seen[0].myRank, 17);
}

TEST_F(Boards, AReplayIdThatIsNoIdNeverReachesAPath) {
    // Slashes, dots or a question mark in an id could turn the request to another address, so such
    // an id fails before a request is made, and the callback runs before `loadReplay` returns.
    for (const char* id : {"../players/me", "a/b", "", "x?y"}) {
        NetState got = NetState::Ok;
        client->loadReplay(id, [&](const platform::NetResult& r, const std::string&) { got = r.state; });
        EXPECT_EQ(got, NetState::Failed) << id;
    }
    EXPECT_TRUE(http.calls.empty());
}

TEST_F(Boards, DeleteRemovesTheAccountAndTheOutboxOnlyWhenTheServerSaidSo) {
    signIn();
    client->sendRun("waiting");
    answer(0);   // down: the run waits
    client->deleteAccount([this](const platform::NetResult& r) { results.push_back(r.state); });
    EXPECT_EQ(lastCall().request.method, "DELETE");
    // The run's request has had its answer already, so this reply goes to the DELETE.
    answer(0);
    EXPECT_EQ(results.back(), NetState::Offline);
    EXPECT_TRUE(client->signedIn()) << "nothing is removed here when the server was not told";
    EXPECT_EQ(client->outboxSize(), 1u);

    client->deleteAccount([this](const platform::NetResult& r) { results.push_back(r.state); });
    answer(204);
    EXPECT_EQ(results.back(), NetState::Ok);
    EXPECT_FALSE(client->signedIn());
    EXPECT_EQ(client->outboxSize(), 0u);
    EXPECT_FALSE(files.exists(Folder::Documents, BoardsClient::kAccountFile));
    // Time enough for the waiting run's retry to fall due, had it been left behind.
    engine.advance(600000);
    EXPECT_EQ(open_(), 0u);
}

}  // namespace
