/*
 * Checks the ranking of runs by filling a fresh Boards in each test and reading it back through
 * top and around. One helper builds a run from player, score, time and mode; another reduces a
 * view to its player names, so that order can be compared at once. Adding and reading both take
 * the current time as an argument, so periods are tested without a real clock.
 */
#include <gtest/gtest.h>

#include "server/boards/Boards.h"

namespace {

using server::Boards;
using server::Period;
using server::Run;

// 2026-12-29 12:00 UTC, a Tuesday.
constexpr std::int64_t kNoon = 1798545600000;
constexpr std::int64_t kDay = 86400000;

// The id leaves out the mode, so two runs that differ in nothing else would share one.
Run run(const std::string& player, std::int64_t score, std::int64_t at, int mode = 1) {
    Run r;
    r.id = "run-" + player + "-" + std::to_string(score) + "-" + std::to_string(at);
    r.player = player;
    r.mode = mode;
    r.score = score;
    r.at = at;
    return r;
}

std::vector<std::string> players(const server::BoardView& v) {
    std::vector<std::string> out;
    for (const auto& e : v.entries) out.push_back(e.player);
    return out;
}

TEST(Boards, HigherScoresFirstAndEqualScoresToTheEarlierRun) {
    Boards b;
    // Added out of order. Both a and c have 20, but a's run is 2 ms earlier, so a ranks 2 and c
    // ranks 3: equal scores do not share a rank.
    b.add(run("c", 20, kNoon + 3), kNoon);
    b.add(run("a", 20, kNoon + 1), kNoon);
    b.add(run("d", 5, kNoon), kNoon);
    b.add(run("b", 30, kNoon + 2), kNoon);
    auto v = b.top(1, Period::All, 10, "c", kNoon);
    EXPECT_EQ(players(v), (std::vector<std::string>{"b", "a", "c", "d"}));
    std::vector<std::int64_t> ranks;
    for (const auto& e : v.entries) ranks.push_back(e.rank);
    EXPECT_EQ(ranks, (std::vector<std::int64_t>{1, 2, 3, 4}));
    ASSERT_TRUE(v.me);
    EXPECT_EQ(v.me->rank, 3);
    EXPECT_EQ(v.players, 4);
}

TEST(Boards, APlayersEntryIsTheirBestAndATieKeepsTheFirst) {
    Boards b;
    // The all flag is expected only when the run becomes the player's all-time best.
    EXPECT_TRUE(b.add(run("a", 10, kNoon), kNoon).all);
    EXPECT_FALSE(b.add(run("a", 10, kNoon + 5), kNoon).all);   // the same score later: the first stays
    EXPECT_FALSE(b.add(run("a", 3, kNoon + 6), kNoon).all);
    EXPECT_TRUE(b.add(run("a", 11, kNoon + 7), kNoon).all);
    auto v = b.top(1, Period::All, 10, "", kNoon);
    ASSERT_EQ(v.entries.size(), 1u);
    EXPECT_EQ(v.entries[0].score, 11);
}

TEST(Boards, AroundAPlayerStopsAtTheEnds) {
    Boards b;
    // Scores fall from 100 to 91, so p0 has rank 1, p9 has rank 10, and no tie arises.
    for (int i = 0; i < 10; ++i) b.add(run("p" + std::to_string(i), 100 - i, kNoon), kNoon);
    struct Case {
        std::string me;
        int k;
        std::vector<std::string> want;
        std::int64_t rank;
    } cases[] = {
        {"p0", 2, {"p0", "p1", "p2"}, 1},
        {"p5", 2, {"p3", "p4", "p5", "p6", "p7"}, 6},
        {"p9", 3, {"p6", "p7", "p8", "p9"}, 10},
        {"p4", 0, {"p4"}, 5},
        {"p4", 50, {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}, 5},
    };
    for (const auto& c : cases) {
        auto v = b.around(1, Period::All, c.me, c.k, kNoon);
        EXPECT_EQ(players(v), c.want) << c.me << " k=" << c.k;
        ASSERT_TRUE(v.me);
        EXPECT_EQ(v.me->rank, c.rank);
        // The first entry's rank is the player's own less their place in the window: p5 has rank 6
        // at index 2, so the window starts at p3 with rank 4.
        for (std::size_t i = 0; i < v.entries.size(); ++i) EXPECT_EQ(v.entries[i].rank, c.rank - (std::find(c.want.begin(), c.want.end(), c.me) - c.want.begin()) + static_cast<std::int64_t>(i));
    }
    EXPECT_FALSE(b.around(1, Period::All, "nobody", 3, kNoon).me);
}

TEST(Boards, TodayAndThisWeekBeginAtUtcMidnightAndIsoMonday) {
    Boards b;
    b.add(run("a", 50, kNoon), kNoon);
    // The next day: today's board is empty, the week's (Monday 28 December on) still has it.
    const std::int64_t tomorrow = kNoon + kDay;
    EXPECT_TRUE(b.top(1, Period::Today, 10, "", tomorrow).entries.empty());
    EXPECT_EQ(b.top(1, Period::Week, 10, "", tomorrow).entries.size(), 1u);
    // Monday 4 January 2027: a new week.
    const std::int64_t monday = kNoon + 6 * kDay;
    EXPECT_TRUE(b.top(1, Period::Week, 10, "", monday).entries.empty());
    EXPECT_EQ(b.top(1, Period::All, 10, "", monday).entries.size(), 1u);
    EXPECT_EQ(server::periodStart(Period::Today, kNoon), kNoon - 12 * 3600000);
    // Noon less 12 hours is Tuesday's midnight, and one more day back is Monday 28 December.
    EXPECT_EQ(server::periodStart(Period::Week, kNoon), kNoon - 12 * 3600000 - kDay);
}

TEST(Boards, ScoresFarAboveTheUsualStillRank) {
    Boards b;
    b.add(run("a", 5, kNoon), kNoon);
    b.add(run("b", 250000, kNoon), kNoon);
    b.add(run("c", 4000, kNoon), kNoon);
    EXPECT_EQ(players(b.top(1, Period::All, 10, "", kNoon)), (std::vector<std::string>{"b", "c", "a"}));
    // A reach of 0 shows just the player, yet the rank still counts both better scores.
    EXPECT_EQ(b.around(1, Period::All, "a", 0, kNoon).me->rank, 3);
}

TEST(Boards, ARemovedPlayerLeavesEveryBoard) {
    Boards b;
    b.add(run("a", 5, kNoon), kNoon);
    // A second run in mode 2, so removal is checked in more than one mode and period.
    b.add(run("a", 7, kNoon, 2), kNoon);
    b.add(run("b", 6, kNoon), kNoon);
    b.removePlayer("a");
    EXPECT_EQ(players(b.top(1, Period::All, 10, "", kNoon)), (std::vector<std::string>{"b"}));
    EXPECT_TRUE(b.top(2, Period::Today, 10, "", kNoon).entries.empty());
}

}  // namespace
