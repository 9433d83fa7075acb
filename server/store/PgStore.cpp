/*
 * Keeps players, runs, replays, achievements and leaderboards in PostgreSQL tables. Most calls
 * lease a connection from pool_ inside guarded, which turns database errors into the store's own;
 * writes that touch several tables go through pg::inTransaction, which may run their lambda again,
 * so a lambda builds its state afresh. A new run flows from runs into the player's entries in
 * bests, one per period, and from there into score_counts, which holds how many entries have each
 * score. Whoever changes bests must apply the matching count deltas in the same transaction, since
 * top and around work out ranks and board sizes from those counts.
 */
#include "server/store/PgStore.h"

#include "server/store/PgMigrate.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

extern char** environ;

namespace server {

namespace {

using pg::Connection;
using pg::Param;
using pg::Result;
using pg::Statement;

constexpr std::int64_t kDayMs = 86400000;

// runOf reads these columns by position, so a change of order here has to be made there too, and
// in kRising, which spells them out. An extra column goes after them and is number 8, as answer
// and before are.
#define RUN_COLS "seq, id, player, mode, score, wave, gates, at"

// Without a named key the conflict covers both the id and the token hash: a clash on either adds
// no row, and addPlayer answers false.
const Statement kAddPlayer{"add_player",
                           "INSERT INTO players(id, name, token_hash, created) VALUES($1, $2, $3, $4) "
                           "ON CONFLICT DO NOTHING"};
const Statement kPlayerByHash{"player_by_hash", "SELECT id, name, created, token_hash FROM players WHERE token_hash = $1"};
const Statement kPlayer{"player", "SELECT id, name, created FROM players WHERE id = $1"};
const Statement kRename{"rename", "UPDATE players SET name = $1 WHERE id = $2"};
// The fixed order makes transactions lock a player's entries in the same sequence, and FOR UPDATE
// keeps their scores from changing between this read and the count deltas made from it.
const Statement kPlayerBests{"player_bests",
                             "SELECT mode, period, start, score FROM bests WHERE player = $1 "
                             "ORDER BY mode, period, start, score FOR UPDATE"};
const Statement kRemovePlayer{"remove_player", "DELETE FROM players WHERE id = $1"};
const Statement kPlayerCount{"player_count", "SELECT count(*) FROM players"};
const Statement kAllPlayers{"all_players", "SELECT id, name, created FROM players"};
const Statement kLogChange{"log_change", "INSERT INTO changes(kind, player, run) VALUES($1, $2, $3)"};

const Statement kInsertRun{"insert_run",
                           "INSERT INTO runs(id, player, mode, score, wave, gates, at, answer) "
                           "VALUES($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (id) DO NOTHING RETURNING seq"};
const Statement kRunWithAnswer{"run_with_answer", "SELECT " RUN_COLS ", answer FROM runs WHERE id = $1"};
const Statement kInsertReplay{"insert_replay", "INSERT INTO replays(run, bytes) VALUES($1, $2)"};
const Statement kRun{"run", "SELECT " RUN_COLS " FROM runs WHERE id = $1"};
const Statement kAnswer{"answer", "SELECT answer FROM runs WHERE id = $1"};
const Statement kReplay{"replay", "SELECT bytes FROM replays WHERE run = $1"};
const Statement kRunForUpdate{"run_for_update", "SELECT player, mode FROM runs WHERE id = $1 FOR UPDATE"};
const Statement kBestsOfRun{"bests_of_run",
                            "SELECT mode, period, start, score FROM bests WHERE run = $1 "
                            "ORDER BY mode, period, start FOR UPDATE"};
const Statement kDeleteBest{"delete_best", "DELETE FROM bests WHERE mode = $1 AND period = $2 AND start = $3 AND player = $4"};
const Statement kDeleteRun{"delete_run", "DELETE FROM runs WHERE id = $1"};
const Statement kRunsOfMode{"runs_of_mode", "SELECT " RUN_COLS " FROM runs WHERE mode = $1 AND at >= $2"};
// Best means the highest score, then the earliest time, then the lowest id, the keys beats() goes
// by too.
const Statement kBestRun{"best_run",
                         "SELECT " RUN_COLS " FROM runs WHERE player = $1 AND mode = $2 AND at >= $3 "
                         "ORDER BY score DESC, at, id LIMIT 1"};
// A period's best run of the player, for a board's entry chosen anew (the period's end bounds it).
const Statement kBestRunWithin{"best_run_within",
                               "SELECT id, score, at FROM runs WHERE player = $1 AND mode = $2 AND at >= $3 AND at < $4 "
                               "ORDER BY score DESC, at, id LIMIT 1"};
// before is the player's highest score in that mode from earlier runs, or 0 for a first run. The
// window is worked out over the whole table and only then cut by at >= $1, so older runs still
// count. Scores 100, 300, 250 in turn give before 0, 100, 300 and rises of 100, 200, -50.
const Statement kRising{"rising",
                        R"(SELECT seq, id, player, mode, score, wave, gates, at, before FROM (
                             SELECT seq, id, player, mode, score, wave, gates, at,
                                    COALESCE(MAX(score) OVER (PARTITION BY player, mode ORDER BY at, seq
                                             ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS before
                             FROM runs) AS r
                           WHERE at >= $1 ORDER BY score - before DESC, at LIMIT $2)"};

const Statement kLastChange{"last_change", "SELECT COALESCE(MAX(seq), 0) FROM changes"};
const Statement kChangesAfter{"changes_after",
                              "SELECT seq, kind, player, run FROM changes WHERE seq > $1 ORDER BY seq LIMIT $2"};

const Statement kLastAchievement{"last_achievement", "SELECT COALESCE(MAX(at), 0) FROM achievements WHERE player = $1"};
const Statement kAddAchievement{"add_achievement",
                                "INSERT INTO achievements(player, id, at) VALUES($1, $2, $3) ON CONFLICT DO NOTHING"};
const Statement kAchievements{"achievements", "SELECT id FROM achievements WHERE player = $1 ORDER BY at, id"};
const Statement kHolders{"holders", "SELECT id, count(*) FROM achievements GROUP BY id"};
const Statement kPing{"ping", "SELECT 1"};

// -- boards
const Statement kEntryForUpdate{"entry_for_update",
                                "SELECT score, at, run FROM bests WHERE mode = $1 AND period = $2 AND start = $3 "
                                "AND player = $4 FOR UPDATE"};
const Statement kInsertBest{"insert_best",
                            "INSERT INTO bests(mode, period, start, player, run, score, at) VALUES($1, $2, $3, $4, $5, $6, $7)"};
const Statement kUpdateBest{"update_best",
                            "UPDATE bests SET run = $5, score = $6, at = $7 "
                            "WHERE mode = $1 AND period = $2 AND start = $3 AND player = $4"};
const Statement kCountUp{"count_up",
                         "INSERT INTO score_counts(mode, period, start, score, n) VALUES($1, $2, $3, $4, $5) "
                         "ON CONFLICT (mode, period, start, score) DO UPDATE SET n = score_counts.n + EXCLUDED.n"};
// A count going down was counted up before, so its row is there.
const Statement kCountDown{"count_down",
                           "UPDATE score_counts SET n = n + $5 WHERE mode = $1 AND period = $2 AND start = $3 AND score = $4"};
const Statement kEntry{"entry",
                       "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                       "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 AND b.player = $4"};
// SUM over no rows is NULL, so COALESCE makes a board without entries 0 players. Rows whose n has
// dropped to 0 stay in the table and add nothing.
const Statement kBoardSize{"board_size",
                           "SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE mode = $1 AND period = $2 AND start = $3"};
const Statement kAboveScore{"above_score",
                            "SELECT COALESCE(SUM(n), 0) FROM score_counts WHERE mode = $1 AND period = $2 AND start = $3 "
                            "AND score > $4"};
// The row comparison goes by at first and by run only where at is equal, so (5, b) comes after (4,
// z) and after (5, a).
const Statement kBeforeAmongEquals{"before_among_equals",
                                   "SELECT count(*) FROM bests WHERE mode = $1 AND period = $2 AND start = $3 "
                                   "AND score = $4 AND (at, run) < ($5, $6)"};
const Statement kTop{"top",
                     "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                     "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 "
                     "ORDER BY b.score DESC, b.at, b.run LIMIT $4"};
// The entries just above one (nearest first): the same score and earlier, then higher scores.
const Statement kAboveEquals{"above_equals",
                             "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                             "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 AND b.score = $4 AND (b.at, b.run) < ($5, $6) "
                             "ORDER BY b.at DESC, b.run DESC LIMIT $7"};
const Statement kAboveHigher{"above_higher",
                             "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                             "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 AND b.score > $4 "
                             "ORDER BY b.score, b.at DESC, b.run DESC LIMIT $5"};
// And just below (nearest first): the same score and later, then lower scores.
const Statement kBelowEquals{"below_equals",
                             "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                             "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 AND b.score = $4 AND (b.at, b.run) > ($5, $6) "
                             "ORDER BY b.at, b.run LIMIT $7"};
const Statement kBelowLower{"below_lower",
                            "SELECT b.player, p.name, b.run, b.score, b.at FROM bests b JOIN players p ON p.id = b.player "
                            "WHERE b.mode = $1 AND b.period = $2 AND b.start = $3 AND b.score < $4 "
                            "ORDER BY b.score DESC, b.at, b.run LIMIT $5"};

Run runOf(const Result& q, int row) {
    Run r;
    r.seq = q.integer(row, 0);
    r.id = q.text(row, 1);
    r.player = q.text(row, 2);
    r.mode = static_cast<int>(q.integer(row, 3));
    r.score = q.integer(row, 4);
    r.wave = static_cast<int>(q.integer(row, 5));
    r.gates = static_cast<int>(q.integer(row, 6));
    r.at = q.integer(row, 7);
    return r;
}

// Expects player, name, run, score, at in that column order, as kEntry, kTop and the above and
// below statements select them. The rank is no column: the caller works it out.
BoardEntry entryOfRow(const Result& q, int row, std::int64_t rank) {
    BoardEntry e;
    e.rank = rank;
    e.player = q.text(row, 0);
    e.name = q.text(row, 1);
    e.run = q.text(row, 2);
    e.score = q.integer(row, 3);
    e.at = q.integer(row, 4);
    return e;
}

Param I(std::int64_t v) { return Param::integer(v); }
Param T(const std::string& v) { return Param::text(v); }

constexpr std::array<Period, 3> kPeriods = {Period::Today, Period::Week, Period::All};

// The first moment after the period, used with at < end. A week that starts at 0 ends at 7 *
// 86400000 = 604800000, which already belongs to the next one. All time has no end, hence the
// largest value.
std::int64_t periodEnd(Period p, std::int64_t start) {
    switch (p) {
        case Period::Today: return start + kDayMs;
        case Period::Week: return start + 7 * kDayMs;
        case Period::All: break;
    }
    return INT64_MAX;
}

// One board's count of a score changed by delta; several are applied in key order, so two
// transactions moving the same scores never wait on each other in a circle.
using CountKey = std::tuple<int, int, std::int64_t, std::int64_t>;  // mode, period, start, score

void applyCounts(Connection& c, const std::map<CountKey, std::int64_t>& deltas) {
    for (const auto& [k, d] : deltas) {
        // A delta of 0 comes from an entry replaced by one with the same score: -1 and +1 meet on
        // one key, and the row need not be touched.
        if (d == 0) continue;
        const auto& [mode, period, start, score] = k;
        // A negative delta cannot use kCountUp: its INSERT would offer a row with n below 0, which
        // the table's CHECK refuses before ON CONFLICT is looked at. kCountDown adds the signed
        // value instead, so n 3 with -1 becomes 2.
        c.run(d > 0 ? kCountUp : kCountDown, {I(mode), I(period), I(start), I(score), I(d)});
    }
}

// Whether (score, at, run) goes before the entry it would replace: higher, or equal and earlier.
bool beats(std::int64_t score, std::int64_t at, const std::string& run, std::int64_t oScore, std::int64_t oAt,
           const std::string& oRun) {
    // With 500 points each, the run at 1000 beats the one at 2000; with equal times the lower id
    // wins. A run compared with itself does not beat itself, so exactly one of two different runs
    // goes first.
    if (score != oScore) return score > oScore;
    return std::tie(at, run) < std::tie(oAt, oRun);
}

// The entries above it (the counts of higher scores) and the equal scores' earlier runs, plus one.
std::int64_t rankOf(Connection& c, int mode, int period, std::int64_t start, const BoardEntry& e) {
    // Three entries with higher scores and two equal ones that came earlier give 3 + 2 + 1 = rank
    // 6. Higher scores are summed from the counts, so only ties are counted row by row.
    return c.run(kAboveScore, {I(mode), I(period), I(start), I(e.score)}).integer(0, 0) +
           c.run(kBeforeAmongEquals, {I(mode), I(period), I(start), I(e.score), I(e.at), T(e.run)}).integer(0, 0) + 1;
}

}  // namespace

// Every call goes through here: a database that went away becomes StoreUnavailable (503 and
// a later retry), anything else a StoreError; the pool reconnects on a later call.
template <typename Fn>
auto PgStore::guarded(Fn&& fn) {
    try {
        return fn();
    } catch (const pg::Error& e) {
        if (e.unavailable()) throw StoreUnavailable(e.what());
        throw StoreError(e.what());
    }
}

// The schema is brought up to date before the store can be used; if that fails, the constructor
// throws and there is no store.
PgStore::PgStore(const std::string& url, int connections) : pool_(url, connections) {
    guarded([&] {
        auto l = pool_.acquire();
        pg::migrate(*l, pg::storeMigrations());
    });
}

bool PgStore::addPlayer(const Player& p, const std::string& tokenHash) {
    return guarded([&] {
        auto l = pool_.acquire();
        return l->run(kAddPlayer, {T(p.id), T(p.name), Param::bytes(tokenHash), I(p.created)}).affected() == 1;
    });
}

// storedHash is written only when a player is found and keeps its old value otherwise.
std::optional<Player> PgStore::playerByTokenHash(const std::string& tokenHash, std::string& storedHash) {
    return guarded([&]() -> std::optional<Player> {
        auto l = pool_.acquire();
        const Result q = l->run(kPlayerByHash, {Param::bytes(tokenHash)});
        if (q.rows() == 0) return std::nullopt;
        storedHash = q.bytes(0, 3);
        return Player{q.text(0, 0), q.text(0, 1), q.integer(0, 2)};
    });
}

std::optional<Player> PgStore::player(const std::string& id) {
    return guarded([&]() -> std::optional<Player> {
        auto l = pool_.acquire();
        const Result q = l->run(kPlayer, {T(id)});
        if (q.rows() == 0) return std::nullopt;
        return Player{q.text(0, 0), q.text(0, 1), q.integer(0, 2)};
    });
}

bool PgStore::renamePlayer(const std::string& id, const std::string& name) {
    return guarded([&] {
        return pg::inTransaction(pool_, [&](Connection& c) {
            // No such player: the transaction still commits, but with nothing in it, and no change
            // is logged. Otherwise the new name and its change row appear together.
            if (c.run(kRename, {T(name), T(id)}).affected() == 0) return false;
            c.run(kLogChange, {I(static_cast<int>(Change::Kind::PlayerRenamed)), T(id), T("")});
            return true;
        });
    });
}

bool PgStore::removePlayer(const std::string& id) {
    return guarded([&] {
        return pg::inTransaction(pool_, [&](Connection& c) {
            // Their entries leave the counts before the foreign keys take the rows.
            const Result bests = c.run(kPlayerBests, {T(id)});
            std::map<CountKey, std::int64_t> deltas;
            // A missing key starts at 0 in the map, so each entry becomes -1 on its own board and
            // score. Entries of 300 today and 500 for the week and for all time make three keys,
            // since the period is part of the key.
            for (int i = 0; i < bests.rows(); ++i)
                deltas[{static_cast<int>(bests.integer(i, 0)), static_cast<int>(bests.integer(i, 1)), bests.integer(i, 2),
                        bests.integer(i, 3)}] -= 1;
            // The delete cascades to the player's runs, replays, achievements and entries. If it
            // finds no player, the deltas are dropped unused.
            if (c.run(kRemovePlayer, {T(id)}).affected() == 0) return false;
            applyCounts(c, deltas);
            c.run(kLogChange, {I(static_cast<int>(Change::Kind::PlayerRemoved)), T(id), T("")});
            return true;
        });
    });
}

std::int64_t PgStore::playerCount() {
    return guarded([&] {
        auto l = pool_.acquire();
        return l->run(kPlayerCount).integer(0, 0);
    });
}

// The rows are all fetched first, then f runs while the lease is still held: a call to this store
// from inside f needs a second connection from the pool.
void PgStore::forEachPlayer(const std::function<void(const Player&)>& f) {
    guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kAllPlayers);
        for (int i = 0; i < q.rows(); ++i) f(Player{q.text(i, 0), q.text(i, 1), q.integer(i, 2)});
    });
}

Store::Added PgStore::addRun(const Run& r, const std::string& replay, const std::string& answer) {
    return guarded([&] {
        return pg::inTransaction(pool_, [&](Connection& c) -> Added {
            // The run's id is its replay's hash: the key refuses a second copy, whichever process has it.
            const Result ins = c.run(kInsertRun, {T(r.id), T(r.player), I(r.mode), I(r.score), I(r.wave), I(r.gates),
                                                  I(r.at), T(answer)});
            // The id is taken: the caller gets the stored run with the answer kept then, and
            // false, and neither the boards nor the change log are touched.
            if (ins.rows() == 0) {
                const Result q = c.run(kRunWithAnswer, {T(r.id)});
                // The other copy can be deleted between the insert and this read. State 40001
                // marks the error as retryable, so inTransaction starts over and the insert can
                // succeed.
                if (q.rows() == 0) throw pg::Error("the run vanished while it was added", "40001", false);
                return Added{runOf(q, 0), q.text(0, 8), false};
            }
            Run stored = r;
            stored.seq = ins.integer(0, 0);
            c.run(kInsertReplay, {T(r.id), Param::bytes(replay)});
            std::map<CountKey, std::int64_t> deltas;
            // The run is measured against the player's entry of today, this week and all time, by
            // the run's own time r.at rather than the clock. With a week's best of 400, none yet
            // today and an all-time best of 900, a run of 650 adds +1 at 650 for today, moves one
            // count from 400 to 650 for the week, and leaves all time alone.
            for (Period p : kPeriods) {
                const int period = static_cast<int>(p);
                const std::int64_t start = periodStart(p, r.at);
                // The lock holds the entry still until commit, so two runs of one player are
                // compared one after the other and the lower cannot overwrite the higher.
                const Result e = c.run(kEntryForUpdate, {I(r.mode), I(period), I(start), T(r.player)});
                if (e.rows() == 0) {
                    // A first entry; another process adding this player's first at the same time
                    // makes the key refuse one of them, which then runs again and finds the other.
                    c.run(kInsertBest, {I(r.mode), I(period), I(start), T(r.player), T(r.id), I(r.score), I(r.at)});
                    deltas[{r.mode, period, start, r.score}] += 1;
                } else if (beats(r.score, r.at, r.id, e.integer(0, 0), e.integer(0, 1), e.text(0, 2))) {
                    c.run(kUpdateBest, {I(r.mode), I(period), I(start), T(r.player), T(r.id), I(r.score), I(r.at)});
                    deltas[{r.mode, period, start, e.integer(0, 0)}] -= 1;
                    deltas[{r.mode, period, start, r.score}] += 1;
                }
            }
            applyCounts(c, deltas);
            c.run(kLogChange, {I(static_cast<int>(Change::Kind::RunAdded)), T(r.player), T(r.id)});
            return Added{stored, answer, true};
        });
    });
}

std::optional<Run> PgStore::run(const std::string& id) {
    return guarded([&]() -> std::optional<Run> {
        auto l = pool_.acquire();
        const Result q = l->run(kRun, {T(id)});
        if (q.rows() == 0) return std::nullopt;
        return runOf(q, 0);
    });
}

std::optional<std::string> PgStore::answerOf(const std::string& id) {
    return guarded([&]() -> std::optional<std::string> {
        auto l = pool_.acquire();
        const Result q = l->run(kAnswer, {T(id)});
        if (q.rows() == 0) return std::nullopt;
        return q.text(0, 0);
    });
}

std::optional<std::string> PgStore::replay(const std::string& id) {
    return guarded([&]() -> std::optional<std::string> {
        auto l = pool_.acquire();
        const Result q = l->run(kReplay, {T(id)});
        if (q.rows() == 0) return std::nullopt;
        return q.bytes(0, 0);
    });
}

bool PgStore::removeRun(const std::string& id) {
    return guarded([&] {
        return pg::inTransaction(pool_, [&](Connection& c) {
            const Result owner = c.run(kRunForUpdate, {T(id)});
            if (owner.rows() == 0) return false;
            const std::string player = owner.text(0, 0);
            const int mode = static_cast<int>(owner.integer(0, 1));
            // The boards it stood on take the player's next best of the same period instead.
            const Result bests = c.run(kBestsOfRun, {T(id)});
            std::map<CountKey, std::int64_t> deltas;
            for (int i = 0; i < bests.rows(); ++i) {
                const int period = static_cast<int>(bests.integer(i, 1));
                const std::int64_t start = bests.integer(i, 2);
                deltas[{mode, period, start, bests.integer(i, 3)}] -= 1;
                c.run(kDeleteBest, {I(mode), I(period), I(start), T(player)});
            }
            // Deleted before the next best is looked for, or kBestRunWithin could pick this very
            // run again. The rows held in bests are a copy in memory and outlive the delete.
            c.run(kDeleteRun, {T(id)});
            for (int i = 0; i < bests.rows(); ++i) {
                const int period = static_cast<int>(bests.integer(i, 1));
                const std::int64_t start = bests.integer(i, 2);
                // All time is stored with a negative start, which is a mark and not a moment, so
                // the search begins at the lowest value instead.
                const std::int64_t from = start < 0 ? INT64_MIN : start;
                const Result next = c.run(kBestRunWithin, {T(player), I(mode), I(from),
                                                           I(periodEnd(static_cast<Period>(period), start))});
                // No other run in that period: the player leaves the board, and only the -1
                // remains.
                if (next.rows() == 0) continue;
                c.run(kInsertBest, {I(mode), I(period), I(start), T(player), T(next.text(0, 0)), I(next.integer(0, 1)),
                                    I(next.integer(0, 2))});
                // If 700 goes and 450 is next, the board has -1 at 700 and +1 at 450; if the next
                // best also has 700, the two cancel out on one key.
                deltas[{mode, period, start, next.integer(0, 1)}] += 1;
            }
            applyCounts(c, deltas);
            c.run(kLogChange, {I(static_cast<int>(Change::Kind::RunRemoved)), T(player), T(id)});
            return true;
        });
    });
}

void PgStore::forEachRun(int mode, std::int64_t since, const std::function<void(const Run&)>& f) {
    guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kRunsOfMode, {I(mode), I(since)});
        for (int i = 0; i < q.rows(); ++i) f(runOf(q, i));
    });
}

std::optional<Run> PgStore::bestRun(const std::string& player, int mode, std::int64_t since) {
    return guarded([&]() -> std::optional<Run> {
        auto l = pool_.acquire();
        const Result q = l->run(kBestRun, {T(player), I(mode), I(since)});
        if (q.rows() == 0) return std::nullopt;
        return runOf(q, 0);
    });
}

std::vector<Store::Rise> PgStore::risingRuns(std::int64_t since, int limit) {
    return guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kRising, {I(since), I(limit)});
        std::vector<Rise> out;
        for (int i = 0; i < q.rows(); ++i) out.push_back({runOf(q, i), q.integer(i, 8)});
        return out;
    });
}

std::int64_t PgStore::lastChange() {
    return guarded([&] {
        auto l = pool_.acquire();
        return l->run(kLastChange).integer(0, 0);
    });
}

std::vector<Change> PgStore::changesAfter(std::int64_t seq, int limit) {
    return guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kChangesAfter, {I(seq), I(limit)});
        std::vector<Change> out;
        for (int i = 0; i < q.rows(); ++i)
            out.push_back({q.integer(i, 0), static_cast<Change::Kind>(q.integer(i, 1)), q.text(i, 2), q.text(i, 3)});
        return out;
    });
}

std::vector<std::string> PgStore::addAchievements(const std::string& player, const std::vector<std::string>& ids) {
    guarded([&] {
        pg::inTransaction(pool_, [&](Connection& c) {
            // `at` keeps the order they came in.
            std::int64_t n = c.run(kLastAchievement, {T(player)}).integer(0, 0);
            for (const auto& id : ids)
                if (c.run(kAddAchievement, {T(player), T(id), I(n + 1)}).affected() == 1) ++n;
        });
    });
    return achievements(player);
}

std::vector<std::string> PgStore::achievements(const std::string& player) {
    return guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kAchievements, {T(player)});
        std::vector<std::string> out;
        for (int i = 0; i < q.rows(); ++i) out.push_back(q.text(i, 0));
        return out;
    });
}

std::vector<std::pair<std::string, std::int64_t>> PgStore::achievementHolders() {
    return guarded([&] {
        auto l = pool_.acquire();
        const Result q = l->run(kHolders);
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (int i = 0; i < q.rows(); ++i) out.emplace_back(q.text(i, 0), q.integer(i, 1));
        return out;
    });
}

bool PgStore::backup(const std::string& target, std::string& why) {
    // pg_dump takes a consistent snapshot while the processes go on writing. Its arguments are
    // passed as they stand, never through a shell.
    const std::string file = "--file=" + target;
    const std::string db = "--dbname=" + pool_.url();
    // --no-password makes pg_dump fail rather than stop at a prompt. file and db are named strings
    // because argv keeps pointers into them, which must hold until the child is started.
    const char* argv[] = {"pg_dump", "--format=custom", "--no-password", file.c_str(), db.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, 0 for success. Without file actions the child
    // writes to this process's stderr, which is where the message named below ends up.
    if (posix_spawnp(&pid, "pg_dump", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        why = "pg_dump could not be started (is postgresql-client installed?)";
        return false;
    }
    int status = 0;
    // Success needs a normal exit with code 0; a pg_dump killed by a signal has no exit code and
    // counts as failed.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "pg_dump failed (its message is above)";
        return false;
    }
    return true;
}

// Answers with false instead of an exception, so it stays outside guarded. It waits one second for
// a free connection, not the usual five; opening a new one can take longer than that.
bool PgStore::ready() {
    try {
        auto l = pool_.acquire(std::chrono::milliseconds(1000));
        l->run(kPing);
        return true;
    } catch (const pg::Error&) {
        return false;
    }
}

BoardView PgStore::top(int mode, Period p, int n, const std::string& me, std::int64_t nowMs) {
    return guarded([&] {
        auto l = pool_.acquire();
        const int period = static_cast<int>(p);
        const std::int64_t start = periodStart(p, nowMs);
        BoardView v;
        v.start = start;
        // One snapshot for the count, the entries and the caller's rank.
        pg::Transaction tx(*l);
        v.players = l->run(kBoardSize, {I(mode), I(period), I(start)}).integer(0, 0);
        const Result q = l->run(kTop, {I(mode), I(period), I(start), I(n)});
        // The list starts at the top of the board, so a row's place is its rank: row 0 is rank 1.
        for (int i = 0; i < q.rows(); ++i) v.entries.push_back(entryOfRow(q, i, i + 1));
        if (!me.empty()) {
            const Result e = l->run(kEntry, {I(mode), I(period), I(start), T(me)});
            if (e.rows() > 0) {
                BoardEntry mine = entryOfRow(e, 0, 0);
                mine.rank = rankOf(*l, mode, period, start, mine);
                v.me = mine;
            }
        }
        tx.commit();
        return v;
    });
}

BoardView PgStore::around(int mode, Period p, const std::string& me, int k, std::int64_t nowMs) {
    return guarded([&] {
        auto l = pool_.acquire();
        const int period = static_cast<int>(p);
        const std::int64_t start = periodStart(p, nowMs);
        BoardView v;
        v.start = start;
        // Declared after the lease, so it ends first: release would close a connection that is
        // still inside a transaction.
        pg::Transaction tx(*l);
        v.players = l->run(kBoardSize, {I(mode), I(period), I(start)}).integer(0, 0);
        const Result e = l->run(kEntry, {I(mode), I(period), I(start), T(me)});
        // Without an entry there is no place to look around, so only the period's start and the
        // board's size go back.
        if (e.rows() == 0) {
            tx.commit();
            return v;
        }
        BoardEntry mine = entryOfRow(e, 0, 0);
        mine.rank = rankOf(*l, mode, period, start, mine);
        std::vector<BoardEntry> above;
        const Result eq = l->run(kAboveEquals, {I(mode), I(period), I(start), I(mine.score), I(mine.at), T(mine.run), I(k)});
        // Nearest first, so ranks count down: with mine at 10 and nothing collected yet the first
        // row gets 9, the next 8. The size is read before the row is added.
        for (int i = 0; i < eq.rows(); ++i) above.push_back(entryOfRow(eq, i, mine.rank - 1 - static_cast<std::int64_t>(above.size())));
        // Equal scores are nearer than higher ones, so higher scores fill only what is left: k 3
        // with one tie above asks for 2 more.
        if (static_cast<int>(above.size()) < k) {
            const Result hi = l->run(kAboveHigher, {I(mode), I(period), I(start), I(mine.score),
                                                    I(k - static_cast<int>(above.size()))});
            for (int i = 0; i < hi.rows(); ++i)
                above.push_back(entryOfRow(hi, i, mine.rank - 1 - static_cast<std::int64_t>(above.size())));
        }
        std::vector<BoardEntry> below;
        const Result be = l->run(kBelowEquals, {I(mode), I(period), I(start), I(mine.score), I(mine.at), T(mine.run), I(k)});
        for (int i = 0; i < be.rows(); ++i) below.push_back(entryOfRow(be, i, mine.rank + 1 + static_cast<std::int64_t>(below.size())));
        if (static_cast<int>(below.size()) < k) {
            const Result lo = l->run(kBelowLower, {I(mode), I(period), I(start), I(mine.score),
                                                   I(k - static_cast<int>(below.size()))});
            for (int i = 0; i < lo.rows(); ++i)
                below.push_back(entryOfRow(lo, i, mine.rank + 1 + static_cast<std::int64_t>(below.size())));
        }
        tx.commit();
        // above was gathered nearest first, so it is turned round to run from the best rank down
        // to mine.
        v.entries.assign(above.rbegin(), above.rend());
        v.entries.push_back(mine);
        v.entries.insert(v.entries.end(), below.begin(), below.end());
        v.me = mine;
        return v;
    });
}

// For each of the run's boards, what `on` says of the player's entry there (none: empty row set).
template <typename On>
Boards::Became PgStore::eachBoard(const Run& r, On&& on) {
    return guarded([&] {
        auto l = pool_.acquire();
        Boards::Became b;
        // Indexed by the period's number, so the order here has to match Period: 0 today, 1 week,
        // 2 all time.
        bool* flags[] = {&b.today, &b.week, &b.all};
        for (Period p : kPeriods) {
            const int period = static_cast<int>(p);
            *flags[period] = on(l->run(kEntry, {I(r.mode), I(period), I(periodStart(p, r.at)), T(r.player)}));
        }
        return b;
    });
}

// True where the player has no entry or the run would replace it. A run that already holds the
// entry gets false, since it does not beat itself.
Boards::Became PgStore::peek(const Run& r) {
    return eachBoard(r, [&](const Result& e) {
        return e.rows() == 0 || beats(r.score, r.at, r.id, e.integer(0, 3), e.integer(0, 4), e.text(0, 2));
    });
}

// The store put the run on its boards in the run's own transaction; this only says where it stands.
Boards::Became PgStore::standing(const Run& r) {
    // Compares ids, so an entry that a better run has since taken over gives false.
    return eachBoard(r, [&](const Result& e) { return e.rows() > 0 && e.text(0, 2) == r.id; });
}

// Writes nothing: addRun has already placed the run, so it must have been called first. The
// unnamed time is not used, as eachBoard goes by r.at.
Boards::Became PgBoards::add(const Run& r, std::int64_t) { return store_.standing(r); }

Boards::Became PgBoards::peek(const Run& r, std::int64_t) { return store_.peek(r); }

}  // namespace server
