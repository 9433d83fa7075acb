/*
 * Brings the database's schema up to this server's version. Lock, version check, migrations and
 * their records share one transaction, so either all pending migrations stay or none do.
 */
#include "server/store/PgMigrate.h"

#include <string>

namespace server::pg {

namespace {

// Any fixed number will do, as long as every process of the game network uses the same one.
constexpr const char* kLockKey = "7316540137";

const Statement kLock{"migrate_lock", "SELECT pg_advisory_xact_lock($1::bigint)"};
const Statement kCurrent{"migrate_current", "SELECT coalesce(max(version), 0) FROM schema_migrations"};
const Statement kRecord{"migrate_record", "INSERT INTO schema_migrations (version, name) VALUES ($1, $2)"};

}  // namespace

int migrate(Connection& c, const std::vector<Migration>& migrations) {
    Transaction tx(c);
    // Held until the transaction ends. A second process starting up waits here, then reads the
    // version the first one committed and has nothing left to apply.
    c.run(kLock, {Param::text(kLockKey)});
    c.exec(
        "CREATE TABLE IF NOT EXISTS schema_migrations ("
        " version integer PRIMARY KEY,"
        " name text NOT NULL,"
        " applied_at timestamptz NOT NULL DEFAULT now())");
    const std::int64_t current = c.run(kCurrent).integer(0, 0);
    // Takes the last entry as the newest, so the list must be in ascending order of version.
    const int newest = migrations.empty() ? 0 : migrations.back().version;
    if (current > newest)
        throw Error("the database's schema (version " + std::to_string(current) +
                        ") is newer than this server's (" + std::to_string(newest) + ")",
                    "", false);
    int applied = 0;
    for (const Migration& m : migrations) {
        // With the database at 3 and migrations 1 to 5, this runs 4 and 5 and returns 2.
        if (m.version <= current) continue;
        // Runs inside the transaction, so a migration cannot use statements PostgreSQL bars there,
        // such as CREATE INDEX CONCURRENTLY.
        c.exec(m.sql);
        c.run(kRecord, {Param::integer(m.version), Param::text(m.name)});
        ++applied;
    }
    tx.commit();
    return applied;
}

}  // namespace server::pg
