/*
 * Keeps players, runs, replays and achievements in one SQLite file, with one writing connection
 * and a pool of reading ones. Every change takes writeLock_, opens a Tx on the writer, runs cached
 * statements through Stmt and commits; leaving early rolls back. Reads borrow a connection through
 * reader(), and the Lease hands it back when it goes. Renames, player removals, and added or
 * removed runs also append a row to the changes table in the same transaction, so changesAfter()
 * tells of exactly what was committed. The constructor opens the writer and migrates before it
 * opens any reader.
 */
#include "server/store/SqliteStore.h"

#include <sqlite3.h>

#include <condition_variable>
#include <filesystem>
#include <map>

namespace server {

namespace {

// The schema, one step a version; a store is brought up step by step, each in a transaction.
const char* const kMigrations[] = {
    R"(CREATE TABLE players(
         id TEXT PRIMARY KEY, name TEXT NOT NULL, token_hash BLOB NOT NULL UNIQUE, created INTEGER NOT NULL);
       CREATE TABLE runs(
         seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,
         player TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
         mode INTEGER NOT NULL, score INTEGER NOT NULL, wave INTEGER NOT NULL, gates INTEGER NOT NULL,
         at INTEGER NOT NULL, answer TEXT NOT NULL);
       CREATE INDEX runs_player ON runs(player, mode, score DESC, at);
       CREATE INDEX runs_mode_at ON runs(mode, at);
       CREATE TABLE replays(run TEXT PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE, bytes BLOB NOT NULL);
       CREATE TABLE achievements(
         player TEXT NOT NULL REFERENCES players(id) ON DELETE CASCADE, id TEXT NOT NULL, at INTEGER NOT NULL,
         PRIMARY KEY(player, id));
       CREATE INDEX achievements_id ON achievements(id);
       CREATE TABLE changes(seq INTEGER PRIMARY KEY AUTOINCREMENT, kind INTEGER NOT NULL, player TEXT NOT NULL,
         run TEXT NOT NULL DEFAULT '');)",
};

// Reads the message of the latest failure on this connection, so call it before any other SQLite
// call on db. Being noreturn, it lets row() end without a return value.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

}  // namespace

// One connection with its prepared statements. It is opened without SQLite's own mutex, so only
// one thread may use it at a time: writeLock_ ensures that for the writer, a Lease for a reader.
struct SqliteStore::Conn {
    sqlite3* db = nullptr;
    std::map<std::string, sqlite3_stmt*> cache;

    Conn(const std::string& path, bool writer) {
        // Only the writer may create the file. A reader fails to open when the file is missing
        // instead of making an empty database.
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // A failed open can still hand back a handle. The message belongs to that handle, so
            // it is copied before the close.
            std::string why = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw StoreError("cannot open " + path + ": " + why);
        }
        // Another connection's lock is waited for up to five seconds before a statement fails as
        // busy.
        sqlite3_busy_timeout(db, 5000);
        // SQLite keeps this setting per connection, and the cascades from players to runs, replays
        // and achievements depend on it. The journal mode below is stored in the file instead, so
        // the writer alone sets it.
        exec("PRAGMA foreign_keys=ON");
        if (writer) {
            exec("PRAGMA journal_mode=WAL");
            // An acknowledged run is on disk: the commit waits for it.
            exec("PRAGMA synchronous=FULL");
        }
    }
    ~Conn() {
        // Statements go first: sqlite3_close refuses to close a connection that still has any.
        for (auto& [sql, st] : cache) sqlite3_finalize(st);
        sqlite3_close(db);
    }
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "error";
            sqlite3_free(err);
            throw StoreError(std::string("store: ") + why);
        }
    }
    // Statements are cached by their exact SQL text and live as long as the connection. Two live
    // Stmt objects with the same text on one connection would therefore share a cursor and
    // bindings, so finish one before starting the next.
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache.find(sql);
        if (it != cache.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(db, "store: cannot prepare");
        cache.emplace(sql, st);
        return st;
    }
};

namespace {

// One use of a prepared statement: bound, stepped, and reset when it goes.
class Stmt {
public:
    Stmt(SqliteStore::Conn& c, const std::string& sql) : db_(c.db), st_(c.prepare(sql)) {}
    // The reset ends the statement's read and makes the cached copy fit for its next use; clearing
    // the bindings keeps old values from leaking into that use.
    ~Stmt() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Stmt& bind(const std::string& s) {
        // SQLite numbers parameters from 1, hence the increment before use: the chained calls must
        // follow the order of the question marks. SQLITE_TRANSIENT makes SQLite copy the bytes, so
        // the string need not outlive the call.
        check(sqlite3_bind_text(st_, ++n_, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // SQLite never treats a text value and a blob as equal, even with the same bytes. The token
    // hash is stored through this call, so lookups must bind it here too, or they would find
    // nothing.
    Stmt& blob(const std::string& s) {
        check(sqlite3_bind_blob(st_, ++n_, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(std::int64_t v) {
        check(sqlite3_bind_int64(st_, ++n_, v));
        return *this;
    }
    // True while there is a row.
    bool row() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "store");
    }
    // Steps to the end, for statements whose rows don't matter; a failed constraint throws from
    // row().
    void run() {
        while (row()) {
        }
    }
    std::int64_t i(int col) { return sqlite3_column_int64(st_, col); }
    // Reads text and blobs alike by byte length, so embedded zero bytes survive. NULL and an empty
    // blob both come back as an empty string.
    std::string s(int col) {
        const void* p = sqlite3_column_blob(st_, col);
        return p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "store: cannot bind");
    }
    sqlite3* db_;
    sqlite3_stmt* st_;
    int n_ = 0;
};

// A write transaction: BEGIN IMMEDIATE takes the write lock at once; anything thrown before
// commit() rolls back.
class Tx {
public:
    explicit Tx(SqliteStore::Conn& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }
    ~Tx() {
        // A destructor must not throw, so the result is ignored here. done_ is set only after
        // COMMIT succeeds, so a failed COMMIT also ends in this rollback.
        if (!done_) sqlite3_exec(c_.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void commit() {
        c_.exec("COMMIT");
        done_ = true;
    }

private:
    SqliteStore::Conn& c_;
    bool done_ = false;
};

// The order must match the column numbers in runOf. Queries that add a column of their own, such
// as answer or before, put it after these eight and read it as column 8.
const char* kRunCols = "seq, id, player, mode, score, wave, gates, at";
Run runOf(Stmt& q) {
    Run r;
    r.seq = q.i(0);
    r.id = q.s(1);
    r.player = q.s(2);
    r.mode = static_cast<int>(q.i(3));
    r.score = q.i(4);
    r.wave = static_cast<int>(q.i(5));
    r.gates = static_cast<int>(q.i(6));
    r.at = q.i(7);
    return r;
}

// Call it inside the caller's Tx, so that the change and its log row are committed or lost
// together. run stays empty for changes that concern the player alone.
void logChange(SqliteStore::Conn& c, Change::Kind k, const std::string& player, const std::string& run = {}) {
    Stmt(c, "INSERT INTO changes(kind, player, run) VALUES(?, ?, ?)").bind(static_cast<std::int64_t>(k)).bind(player).bind(run).run();
}

}  // namespace

// A borrowed reader. Declare it before any Stmt that uses it: locals are destroyed in reverse, so
// the statement is reset before the connection goes back to idle_ for another thread. A moved-from
// Lease holds no connection and returns nothing.
struct SqliteStore::Lease {
    SqliteStore* store;
    std::unique_ptr<Conn> conn;
    Lease(SqliteStore* s, std::unique_ptr<Conn> c) : store(s), conn(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (!conn) return;
        std::lock_guard<std::mutex> l(store->readLock_);
        store->idle_.push_back(std::move(conn));
    }
    Conn& operator*() { return *conn; }
};

// An error from creating the directory is not thrown here; if the directory is really missing,
// opening the writer throws. The readers come last because they need the file to exist.
SqliteStore::SqliteStore(const std::string& dir, int readers) : path_(fileIn(dir)) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    writer_ = std::make_unique<Conn>(path_, true);
    migrate();
    for (int i = 0; i < readers; ++i) idle_.push_back(std::make_unique<Conn>(path_, false));
}

SqliteStore::~SqliteStore() {
    std::lock_guard<std::mutex> l(writeLock_);
    idle_.clear();
    // The last connection folds the write-ahead log back into the database.
    writer_.reset();
}

// The lock covers only the pool, not the opening of a new connection, so a slow open holds up
// nobody else. The pool thus grows to the highest number of reads under way at once, and even a
// start with zero readers works.
SqliteStore::Lease SqliteStore::reader() {
    {
        std::lock_guard<std::mutex> l(readLock_);
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(this, std::move(c));
        }
    }
    // All busy: one more, kept afterwards.
    return Lease(this, std::make_unique<Conn>(path_, false));
}

void SqliteStore::migrate() {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    c.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    // The lambda's end resets the query before the migration steps begin. A new store has no
    // version rows and counts as 0.
    const std::int64_t have = [&] {
        Stmt q(c, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
        return q.row() ? q.i(0) : 0;
    }();
    const std::int64_t known = static_cast<std::int64_t>(std::size(kMigrations));
    if (have > known)
        throw StoreError("the store at " + path_ + " has schema " + std::to_string(have) + ", newer than this server (" +
                         std::to_string(known) + ")");
    // Step v takes the store from version v to v + 1: a new store with one known step runs
    // kMigrations[0] and records 1. Schema and version row commit together, so an interrupted step
    // is run again in full at the next start.
    for (std::int64_t v = have; v < known; ++v) {
        Tx tx(c);
        c.exec(kMigrations[v]);
        Stmt(c, "INSERT INTO schema_version(version) VALUES(?)").bind(v + 1).run();
        tx.commit();
    }
}

// Returns false, with nothing written, when either the id or the token hash is already taken.
bool SqliteStore::addPlayer(const Player& p, const std::string& tokenHash) {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    Tx tx(c);
    {
        Stmt q(c, "SELECT 1 FROM players WHERE id = ? OR token_hash = ?");
        q.bind(p.id).blob(tokenHash);
        if (q.row()) return false;
    }
    Stmt(c, "INSERT INTO players(id, name, token_hash, created) VALUES(?, ?, ?, ?)")
        .bind(p.id).bind(p.name).blob(tokenHash).bind(p.created).run();
    tx.commit();
    return true;
}

std::optional<Player> SqliteStore::playerByTokenHash(const std::string& tokenHash, std::string& storedHash) {
    auto l = reader();
    Stmt q(*l, "SELECT id, name, created, token_hash FROM players WHERE token_hash = ?");
    q.blob(tokenHash);
    if (!q.row()) return std::nullopt;
    // Set only when a player is found; otherwise the caller's string is left as it was.
    storedHash = q.s(3);
    return Player{q.s(0), q.s(1), q.i(2)};
}

std::optional<Player> SqliteStore::player(const std::string& id) {
    auto l = reader();
    Stmt q(*l, "SELECT id, name, created FROM players WHERE id = ?");
    q.bind(id);
    if (!q.row()) return std::nullopt;
    return Player{q.s(0), q.s(1), q.i(2)};
}

bool SqliteStore::renamePlayer(const std::string& id, const std::string& name) {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    Tx tx(c);
    Stmt(c, "UPDATE players SET name = ? WHERE id = ?").bind(name).bind(id).run();
    // SQLite counts the rows matched, so giving a player the name they already have still returns
    // true and logs a change. Zero means no such player, and Tx rolls back.
    if (sqlite3_changes(c.db) == 0) return false;
    logChange(c, Change::Kind::PlayerRenamed, id);
    tx.commit();
    return true;
}

bool SqliteStore::removePlayer(const std::string& id) {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    Tx tx(c);
    // Foreign keys take the runs, replays and achievements with it.
    Stmt(c, "DELETE FROM players WHERE id = ?").bind(id).run();
    // Counts only the player row, not the rows the cascade removed. The log row written next
    // survives the removal because changes has no foreign key to players.
    if (sqlite3_changes(c.db) == 0) return false;
    logChange(c, Change::Kind::PlayerRemoved, id);
    tx.commit();
    return true;
}

std::int64_t SqliteStore::playerCount() {
    auto l = reader();
    Stmt q(*l, "SELECT COUNT(*) FROM players");
    return q.row() ? q.i(0) : 0;
}

// f runs while the query is still open on the leased connection. A read of the store from within f
// gets another connection, so it does not disturb this loop.
void SqliteStore::forEachPlayer(const std::function<void(const Player&)>& f) {
    auto l = reader();
    Stmt q(*l, "SELECT id, name, created FROM players");
    while (q.row()) f(Player{q.s(0), q.s(1), q.i(2)});
}

// Adding the same id twice is harmless: the second call returns the stored run with its first
// answer and false, and ignores the new score, replay and answer.
Store::Added SqliteStore::addRun(const Run& r, const std::string& replay, const std::string& answer) {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    Tx tx(c);
    {
        Stmt q(c, std::string("SELECT ") + kRunCols + ", answer FROM runs WHERE id = ?");
        q.bind(r.id);
        if (q.row()) return Added{runOf(q), q.s(8), false};
    }
    Stmt(c, "INSERT INTO runs(id, player, mode, score, wave, gates, at, answer) VALUES(?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(r.id).bind(r.player).bind(r.mode).bind(r.score).bind(r.wave).bind(r.gates).bind(r.at).bind(answer).run();
    Run stored = r;
    // Must be read before the inserts into replays and changes, as each of them replaces the
    // connection's last row id.
    stored.seq = sqlite3_last_insert_rowid(c.db);
    Stmt(c, "INSERT INTO replays(run, bytes) VALUES(?, ?)").bind(r.id).blob(replay).run();
    logChange(c, Change::Kind::RunAdded, r.player, r.id);
    tx.commit();
    return Added{stored, answer, true};
}

std::optional<Run> SqliteStore::run(const std::string& id) {
    auto l = reader();
    Stmt q(*l, std::string("SELECT ") + kRunCols + " FROM runs WHERE id = ?");
    q.bind(id);
    if (!q.row()) return std::nullopt;
    return runOf(q);
}

std::optional<std::string> SqliteStore::answerOf(const std::string& id) {
    auto l = reader();
    Stmt q(*l, "SELECT answer FROM runs WHERE id = ?");
    q.bind(id);
    if (!q.row()) return std::nullopt;
    return q.s(0);
}

std::optional<std::string> SqliteStore::replay(const std::string& id) {
    auto l = reader();
    Stmt q(*l, "SELECT bytes FROM replays WHERE run = ?");
    q.bind(id);
    if (!q.row()) return std::nullopt;
    return q.s(0);
}

bool SqliteStore::removeRun(const std::string& id) {
    std::lock_guard<std::mutex> l(writeLock_);
    Conn& c = *writer_;
    Tx tx(c);
    std::string player;
    {
        Stmt q(c, "SELECT player FROM runs WHERE id = ?");
        q.bind(id);
        if (!q.row()) return false;
        // Taken before the delete, since the change row needs the player and the run's row is
        // about to go. The replay goes by cascade.
        player = q.s(0);
    }
    Stmt(c, "DELETE FROM runs WHERE id = ?").bind(id).run();
    logChange(c, Change::Kind::RunRemoved, player, id);
    tx.commit();
    return true;
}

// since is inclusive, and the runs come in no promised order.
void SqliteStore::forEachRun(int mode, std::int64_t since, const std::function<void(const Run&)>& f) {
    auto l = reader();
    Stmt q(*l, std::string("SELECT ") + kRunCols + " FROM runs WHERE mode = ? AND at >= ?");
    q.bind(mode).bind(since);
    while (q.row()) f(runOf(q));
}

// Between equal scores the earlier run wins, then the one stored first. No run at or after since
// gives nullopt.
std::optional<Run> SqliteStore::bestRun(const std::string& player, int mode, std::int64_t since) {
    auto l = reader();
    Stmt q(*l, std::string("SELECT ") + kRunCols +
                   " FROM runs WHERE player = ? AND mode = ? AND at >= ? ORDER BY score DESC, at, seq LIMIT 1");
    q.bind(player).bind(mode).bind(since);
    if (!q.row()) return std::nullopt;
    return runOf(q);
}

// Ranks runs by how far they beat the player's earlier best in the same mode, which is 0 for a
// first run. Scores of 100, 250 and 200 in turn have befores of 0, 100 and 250, so rises of 100,
// 150 and -50, and the 250 comes first. The since filter sits outside the window, so older runs
// still count towards before.
std::vector<Store::Rise> SqliteStore::risingRuns(std::int64_t since, int limit) {
    auto l = reader();
    Stmt q(*l, R"(SELECT seq, id, player, mode, score, wave, gates, at, before FROM (
                    SELECT seq, id, player, mode, score, wave, gates, at,
                           COALESCE(MAX(score) OVER (PARTITION BY player, mode ORDER BY at, seq
                                    ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0) AS before
                    FROM runs)
                  WHERE at >= ? ORDER BY score - before DESC, at LIMIT ?)");
    q.bind(since).bind(static_cast<std::int64_t>(limit));
    std::vector<Rise> out;
    while (q.row()) out.push_back({runOf(q), q.i(8)});
    return out;
}

std::int64_t SqliteStore::lastChange() {
    auto l = reader();
    Stmt q(*l, "SELECT COALESCE(MAX(seq), 0) FROM changes");
    return q.row() ? q.i(0) : 0;
}

// seq is exclusive: pass the last seq already handled to get the next batch, oldest first. An
// empty result means nothing newer.
std::vector<Change> SqliteStore::changesAfter(std::int64_t seq, int limit) {
    auto l = reader();
    Stmt q(*l, "SELECT seq, kind, player, run FROM changes WHERE seq > ? ORDER BY seq LIMIT ?");
    q.bind(seq).bind(static_cast<std::int64_t>(limit));
    std::vector<Change> out;
    while (q.row()) out.push_back({q.i(0), static_cast<Change::Kind>(q.i(1)), q.s(2), q.s(3)});
    return out;
}

std::vector<std::string> SqliteStore::addAchievements(const std::string& player, const std::vector<std::string>& ids) {
    {
        std::lock_guard<std::mutex> l(writeLock_);
        Conn& c = *writer_;
        Tx tx(c);
        // Numbering goes on from the player's highest at: with 3 stored, two new ids get 4 and 5.
        // An id already held is ignored and keeps its old place, leaving only a gap. An unknown
        // player still throws, as OR IGNORE does not cover foreign keys.
        std::int64_t n = 0;
        {
            Stmt q(c, "SELECT COALESCE(MAX(at), 0) FROM achievements WHERE player = ?");
            q.bind(player);
            if (q.row()) n = q.i(0);
        }
        // `at` keeps the order they came in.
        for (const auto& id : ids)
            Stmt(c, "INSERT OR IGNORE INTO achievements(player, id, at) VALUES(?, ?, ?)").bind(player).bind(id).bind(++n).run();
        tx.commit();
    }
    // Read after the commit and outside the write lock, so the list includes the new ids and other
    // writers need not wait for it.
    return achievements(player);
}

std::vector<std::string> SqliteStore::achievements(const std::string& player) {
    auto l = reader();
    Stmt q(*l, "SELECT id FROM achievements WHERE player = ? ORDER BY at");
    q.bind(player);
    std::vector<std::string> out;
    while (q.row()) out.push_back(q.s(0));
    return out;
}

// The primary key allows one row for each player and id, so the count is the number of players
// holding it. Ids nobody holds are absent.
std::vector<std::pair<std::string, std::int64_t>> SqliteStore::achievementHolders() {
    auto l = reader();
    Stmt q(*l, "SELECT id, COUNT(*) FROM achievements GROUP BY id");
    std::vector<std::pair<std::string, std::int64_t>> out;
    while (q.row()) out.emplace_back(q.s(0), q.i(1));
    return out;
}

// Copies the whole database over whatever the target holds. On false, why says what failed.
bool SqliteStore::backup(const std::string& target, std::string& why) {
    sqlite3* dst = nullptr;
    if (sqlite3_open_v2(target.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        why = std::string("cannot open ") + target + ": " + (dst ? sqlite3_errmsg(dst) : "out of memory");
        sqlite3_close(dst);
        return false;
    }
    auto l = reader();
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", (*l).db, "main");
    if (!b) {
        why = sqlite3_errmsg(dst);
        sqlite3_close(dst);
        return false;
    }
    // In slices, so that writers are held up for moments only.
    int rc;
    do {
        // Each step copies up to 256 pages. A busy or locked database is retried after 20 ms, and
        // any other error ends the loop. If another connection writes between steps, SQLite starts
        // the copy over, so the result is one consistent state.
        rc = sqlite3_backup_step(b, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // Must come before dst is closed, as SQLite won't close a connection with an unfinished
    // backup.
    sqlite3_backup_finish(b);
    const bool ok = rc == SQLITE_DONE;
    if (!ok) why = sqlite3_errmsg(dst);
    sqlite3_close(dst);
    return ok;
}

// Goes through the same path as any read, so a failure to open a further connection also gives
// false.
bool SqliteStore::ready() {
    try {
        auto l = reader();
        Stmt q(*l, "SELECT 1");
        return q.row();
    } catch (const StoreError&) {
        return false;
    }
}

}  // namespace server
