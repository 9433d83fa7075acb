// One suite for both stores: SQLite in a folder (with the in-memory boards it serves) and
// PostgreSQL in a fresh schema (with the boards it keeps in its own tables). Each case runs on
// both; the boards they give for the same runs must be the same, byte for byte.
#include "PgTestDb.h"
#include "server/boards/Boards.h"
#include "server/store/OpenStore.h"
#include "server/store/PgStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using server::BoardView;
using server::Period;
using server::Player;
using server::Run;
using server::Store;

// Midday of a Wednesday (2026-12-30T12:00:00Z): the day began 12 h before, the ISO week two days before.
constexpr std::int64_t kNow = 1798632000000;
constexpr std::int64_t kHour = 3600000;

std::string hex32(const std::string& seed) {
    static const char* digits = "0123456789abcdef";
    std::hash<std::string> h;
    std::string out;
    for (int i = 0; out.size() < 32; ++i) {
        std::size_t v = h(seed + "#" + std::to_string(i));
        for (int k = 0; k < 16 && out.size() < 32; ++k, v >>= 4) out.push_back(digits[v & 15]);
    }
    return out;
}

// A store of either kind with the boards that serve it; SQLite's boards are loaded anew from the
// store before each look, as a process starting over would.
class Kit {
public:
    explicit Kit(const std::string& kind) : kind_(kind) {
        if (kind == "sqlite") {
            char templ[] = "/tmp/quillop_store_XXXXXX";
            dir_ = ::mkdtemp(templ);
            opened_ = server::openStore("", dir_, 4);
        } else {
            db_ = std::make_unique<testsupport::PgTestDb>();
            opened_ = server::openStore(db_->url(), "", 4);
        }
    }
    ~Kit() {
        opened_ = {};
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    Store& store() { return *opened_.store; }
    server::Boards& boards() {
        if (kind_ == "sqlite") opened_.boards->load(*opened_.store, kNow);
        return *opened_.boards;
    }
    // Another process on the same database (PostgreSQL only).
    std::unique_ptr<server::PgStore> second() { return std::make_unique<server::PgStore>(db_->url(), 4); }

    const std::string kind_;

private:
    std::string dir_;
    std::unique_ptr<testsupport::PgTestDb> db_;
    server::OpenedStore opened_;
};

Player player(const std::string& name) { return Player{hex32("player " + name), name, kNow - 100 * kHour}; }

Run run(const std::string& who, int mode, std::int64_t score, std::int64_t at, const std::string& tag = "") {
    Run r;
    r.id = hex32("run " + who + " " + std::to_string(mode) + " " + std::to_string(score) + " " + std::to_string(at) + tag);
    r.player = hex32("player " + who);
    r.mode = mode;
    r.score = score;
    r.wave = 1 + static_cast<int>(score / 10);
    r.gates = static_cast<int>(score) + 2;
    r.at = at;
    return r;
}

// A board as text: every field the API shows of it.
std::string text(const BoardView& v) {
    std::ostringstream o;
    o << "start=" << v.start << " players=" << v.players << "\n";
    for (const auto& e : v.entries) o << e.rank << " " << e.name << " " << e.score << " " << e.at << " " << e.run << "\n";
    if (v.me) o << "me " << v.me->rank << " " << v.me->name << " " << v.me->score << "\n";
    return o.str();
}

// "rank name score" lines of a board, for tables written in the tests.
std::vector<std::string> ranks(const BoardView& v) {
    std::vector<std::string> out;
    for (const auto& e : v.entries) out.push_back(std::to_string(e.rank) + " " + e.name + " " + std::to_string(e.score));
    return out;
}

class StoreSuite : public ::testing::TestWithParam<std::string> {
protected:
    Kit kit{GetParam()};
    Store& s = kit.store();

    void add(const std::vector<std::string>& names) {
        for (const auto& n : names) ASSERT_TRUE(s.addPlayer(player(n), "hash of " + n + std::string(32 - n.size() - 8, '.')));
    }
    Store::Added put(const server::Run& r, const std::string& replay = "replay") {
        return s.addRun(r, replay + " " + r.id, "{\"run\":\"" + r.id + "\"}");
    }
};

TEST_P(StoreSuite, PlayersComeBackByTheirTokensHashAndGoWithEverything) {
    const std::string hash(32, '\x07');
    ASSERT_TRUE(s.addPlayer(player("Ada"), hash));
    // The same id or the same token hash again: refused, the first stays.
    EXPECT_FALSE(s.addPlayer(Player{hex32("player Ada"), "Eve", 0}, std::string(32, '\x08')));
    EXPECT_FALSE(s.addPlayer(Player{hex32("other"), "Eve", 0}, hash));
    std::string stored;
    auto p = s.playerByTokenHash(hash, stored);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Ada");
    EXPECT_EQ(stored, hash);
    EXPECT_FALSE(s.playerByTokenHash(std::string(32, '\x09'), stored));
    EXPECT_TRUE(s.renamePlayer(p->id, "Ådå 名前"));
    EXPECT_EQ(s.player(p->id)->name, "Ådå 名前");
    EXPECT_FALSE(s.renamePlayer(hex32("nobody"), "X"));
    EXPECT_EQ(s.playerCount(), 1);

    put(run("Ada", 1, 30, kNow));
    s.addAchievements(p->id, {"ql_plays_5"});
    EXPECT_TRUE(s.removePlayer(p->id));
    EXPECT_FALSE(s.removePlayer(p->id));
    EXPECT_FALSE(s.player(p->id));
    EXPECT_FALSE(s.run(run("Ada", 1, 30, kNow).id));
    EXPECT_FALSE(s.replay(run("Ada", 1, 30, kNow).id));
    EXPECT_TRUE(s.achievementHolders().empty());
    EXPECT_EQ(kit.boards().top(1, Period::All, 10, "", kNow).players, 0);
}

TEST_P(StoreSuite, TheSameRunTwiceCountsOnceAndAnswersTheFirstAnswer) {
    add({"Ada", "Bob"});
    const server::Run r = run("Ada", 2, 41, kNow);
    const auto first = put(r);
    EXPECT_TRUE(first.fresh);
    EXPECT_GT(first.run.seq, 0);
    // Sent again, even by another player with other numbers: nothing changes.
    server::Run again = r;
    again.player = hex32("player Bob");
    again.score = 99;
    const auto second = s.addRun(again, "other bytes", "{\"other\":true}");
    EXPECT_FALSE(second.fresh);
    EXPECT_EQ(second.answer, "{\"run\":\"" + r.id + "\"}");
    EXPECT_EQ(second.run.player, r.player);
    EXPECT_EQ(second.run.score, 41);
    EXPECT_EQ(second.run.seq, first.run.seq);
    EXPECT_EQ(*s.answerOf(r.id), "{\"run\":\"" + r.id + "\"}");
    EXPECT_EQ(*s.replay(r.id), "replay " + r.id);
    const auto board = kit.boards().top(2, Period::All, 10, "", kNow);
    EXPECT_EQ(ranks(board), (std::vector<std::string>{"1 Ada 41"}));
}

TEST_P(StoreSuite, AReplayComesBackByteForByte) {
    add({"Ada"});
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    const server::Run r = run("Ada", 1, 12, kNow);
    s.addRun(r, bytes, "{}");
    EXPECT_EQ(*s.replay(r.id), bytes);
}

TEST_P(StoreSuite, BoardsGoByScoreThenTheEarlierRunWithOneEntryAPlayer) {
    add({"Ada", "Bob", "Cy", "Dee", "Eve"});
    const std::int64_t day = kNow - 12 * kHour;  // today's start
    put(run("Ada", 1, 50, day + 1 * kHour));
    put(run("Bob", 1, 70, day + 2 * kHour));
    put(run("Cy", 1, 50, day + 0 * kHour));       // ties Ada, earlier: above her
    put(run("Dee", 1, 20, day - 30 * kHour));     // this week, not today
    put(run("Eve", 1, 90, day - 100 * kHour));    // last week: all time only
    put(run("Ada", 1, 60, day + 3 * kHour));      // Ada's better run replaces her entry
    put(run("Bob", 1, 10, day + 4 * kHour));      // Bob's worse one does not
    put(run("Cy", 2, 999, day + 5 * kHour));      // another mode's board

    auto& b = kit.boards();
    const struct {
        Period p;
        std::int64_t players;
        std::vector<std::string> top;
        std::int64_t cyRank;
    } cases[] = {
        {Period::Today, 3, {"1 Bob 70", "2 Ada 60", "3 Cy 50"}, 3},
        {Period::Week, 4, {"1 Bob 70", "2 Ada 60", "3 Cy 50", "4 Dee 20"}, 3},
        {Period::All, 5, {"1 Eve 90", "2 Bob 70", "3 Ada 60", "4 Cy 50", "5 Dee 20"}, 4},
    };
    for (const auto& c : cases) {
        const auto v = b.top(1, c.p, 10, hex32("player Cy"), kNow);
        EXPECT_EQ(v.players, c.players) << static_cast<int>(c.p);
        EXPECT_EQ(ranks(v), c.top) << static_cast<int>(c.p);
        ASSERT_TRUE(v.me);
        EXPECT_EQ(v.me->rank, c.cyRank) << static_cast<int>(c.p);
    }
    EXPECT_EQ(ranks(b.top(1, Period::All, 2, "", kNow)), (std::vector<std::string>{"1 Eve 90", "2 Bob 70"}));
    EXPECT_EQ(b.top(1, Period::Today, 10, hex32("player Eve"), kNow).me, std::nullopt);
    EXPECT_EQ(b.top(3, Period::All, 10, "", kNow).players, 0);

    // Around Ada on all time: one above, one below.
    const auto around = b.around(1, Period::All, hex32("player Ada"), 1, kNow);
    EXPECT_EQ(ranks(around), (std::vector<std::string>{"2 Bob 70", "3 Ada 60", "4 Cy 50"}));
    ASSERT_TRUE(around.me);
    EXPECT_EQ(around.me->rank, 3);
    // Someone with no entry: nothing around them.
    const auto nobody = b.around(1, Period::Today, hex32("player Eve"), 5, kNow);
    EXPECT_TRUE(nobody.entries.empty());
    EXPECT_FALSE(nobody.me);
}

TEST_P(StoreSuite, ARemovedRunGivesItsPlaceToThePlayersNextBest) {
    add({"Ada", "Bob"});
    const std::int64_t day = kNow - 12 * kHour;
    const server::Run best = run("Ada", 1, 80, day + 1 * kHour);
    put(best);
    put(run("Ada", 1, 40, day + 2 * kHour));
    put(run("Bob", 1, 60, day + 3 * kHour));
    EXPECT_TRUE(s.removeRun(best.id));
    EXPECT_FALSE(s.removeRun(best.id));
    EXPECT_FALSE(s.replay(best.id));
    auto& b = kit.boards();
    for (Period p : {Period::Today, Period::Week, Period::All}) {
        const auto v = b.top(1, p, 10, "", kNow);
        EXPECT_EQ(ranks(v), (std::vector<std::string>{"1 Bob 60", "2 Ada 40"})) << static_cast<int>(p);
        EXPECT_EQ(v.players, 2);
    }
    EXPECT_TRUE(s.removePlayer(hex32("player Bob")));
    EXPECT_EQ(ranks(kit.boards().top(1, Period::All, 10, "", kNow)), (std::vector<std::string>{"1 Ada 40"}));
    EXPECT_EQ(kit.boards().top(1, Period::All, 10, "", kNow).players, 1);
}

TEST_P(StoreSuite, AchievementsKeepTheirOrderAndCountHolders) {
    add({"Ada", "Bob"});
    EXPECT_EQ(s.addAchievements(hex32("player Ada"), {"ql_plays_5", "ql_score_10"}),
              (std::vector<std::string>{"ql_plays_5", "ql_score_10"}));
    EXPECT_EQ(s.addAchievements(hex32("player Ada"), {"ql_score_10", "ql_plays_25"}),
              (std::vector<std::string>{"ql_plays_5", "ql_score_10", "ql_plays_25"}));
    s.addAchievements(hex32("player Bob"), {"ql_score_10"});
    auto holders = s.achievementHolders();
    std::sort(holders.begin(), holders.end());
    EXPECT_EQ(holders, (std::vector<std::pair<std::string, std::int64_t>>{
                           {"ql_plays_25", 1}, {"ql_plays_5", 1}, {"ql_score_10", 2}}));
}

TEST_P(StoreSuite, BestRunAndRisingRunsAgree) {
    add({"Ada"});
    put(run("Ada", 1, 10, kNow - 5 * kHour));
    put(run("Ada", 1, 35, kNow - 4 * kHour));
    put(run("Ada", 1, 35, kNow - 3 * kHour));  // a tie: the earlier stays the best
    const auto best = s.bestRun(hex32("player Ada"), 1, 0);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->score, 35);
    EXPECT_EQ(best->at, kNow - 4 * kHour);
    const auto rises = s.risingRuns(kNow - 6 * kHour, 1);
    ASSERT_EQ(rises.size(), 1u);
    EXPECT_EQ(rises[0].run.score, 35);
    EXPECT_EQ(rises[0].previousBest, 10);
    std::vector<std::int64_t> scores;
    s.forEachRun(1, kNow - 4 * kHour, [&](const server::Run& r) { scores.push_back(r.score); });
    std::sort(scores.begin(), scores.end());
    EXPECT_EQ(scores, (std::vector<std::int64_t>{35, 35}));
}

// The same thousand runs, the same three boards on both stores, to the byte.
std::string thousandRunsBoards(Kit& kit) {
    Store& s = kit.store();
    std::mt19937 rng(20261230);
    for (int i = 0; i < 200; ++i)
        s.addPlayer(player("p" + std::to_string(i)), hex32("token " + std::to_string(i)));
    for (int i = 0; i < 1000; ++i) {
        const std::string who = "p" + std::to_string(rng() % 200);
        const int mode = 1 + static_cast<int>(rng() % 3);
        // Few distinct scores, so ties are many; times spread over ten days up to now.
        const std::int64_t score = rng() % 40;
        const std::int64_t at = kNow - static_cast<std::int64_t>(rng() % (240 * 60)) * 60000;
        s.addRun(run(who, mode, score, at, "#" + std::to_string(i)), "r", "{}");
    }
    std::string out;
    auto& b = kit.boards();
    for (int mode = 1; mode <= 3; ++mode)
        for (Period p : {Period::Today, Period::Week, Period::All}) {
            out += text(b.top(mode, p, 100, hex32("player p7"), kNow));
            out += text(b.around(mode, p, hex32("player p7"), 50, kNow));
        }
    return out;
}

TEST(StoreBoth, TheSameRunsGiveTheSameBoardsByteForByte) {
    Kit sqlite("sqlite"), pg("postgresql");
    const std::string a = thousandRunsBoards(sqlite);
    const std::string b = thousandRunsBoards(pg);
    EXPECT_GT(a.size(), 1000u);
    EXPECT_EQ(a, b);
}

// Two processes on one database, adding at once, some runs sent to both: every run once, the
// counts right, and both give the same ranks.
TEST(PgProcesses, TwoAddingAtOnceCountEveryRunOnceAndRankAlike) {
    Kit kit("postgresql");
    auto other = kit.second();
    server::PgStore& one = static_cast<server::PgStore&>(kit.store());
    for (int i = 0; i < 20; ++i) one.addPlayer(player("p" + std::to_string(i)), hex32("token " + std::to_string(i)));
    std::vector<server::Run> runs;
    for (int i = 0; i < 400; ++i)
        runs.push_back(run("p" + std::to_string(i % 20), 1, (i * 37) % 23, kNow - (i % 50) * 60000, "#" + std::to_string(i)));
    std::atomic<int> fresh{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            server::PgStore& s = t % 2 ? *other : one;
            // Every run goes to both processes; threads start at different places.
            for (std::size_t k = 0; k < runs.size(); ++k) {
                const server::Run& r = runs[(k + static_cast<std::size_t>(t) * 50) % runs.size()];
                if (s.addRun(r, "r", "{}").fresh) ++fresh;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(fresh.load(), 400);
    auto l = one.pool().acquire();
    const server::pg::Statement recount{
        "recount",
        "SELECT count(*) FROM (SELECT mode, period, start, score, count(*) AS n FROM bests GROUP BY 1, 2, 3, 4) b "
        "FULL JOIN score_counts c USING (mode, period, start, score) WHERE c.n IS DISTINCT FROM b.n AND c.n <> 0"};
    EXPECT_EQ(l->run(recount).integer(0, 0), 0);
    const server::pg::Statement runCount{"run_count", "SELECT count(*) FROM runs"};
    EXPECT_EQ(l->run(runCount).integer(0, 0), 400);
    for (Period p : {Period::Today, Period::Week, Period::All}) {
        EXPECT_EQ(text(one.top(1, p, 100, hex32("player p3"), kNow)), text(other->top(1, p, 100, hex32("player p3"), kNow)));
        EXPECT_EQ(one.top(1, p, 100, "", kNow).players, 20);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreSuite, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
