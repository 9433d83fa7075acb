// The PostgreSQL connection pool and migration runner against a real cluster.
#include "PgTestDb.h"
#include "server/store/PgMigrate.h"
#include "server/store/PgPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using server::pg::Connection;
using server::pg::Error;
using server::pg::Migration;
using server::pg::Param;
using server::pg::Pool;
using server::pg::Statement;
using testsupport::PgTestDb;

// Each migration makes a table and counts itself, so applying one twice shows.
const std::vector<Migration> kMigrations = {
    {1, "first", "CREATE TABLE applied (version integer NOT NULL); INSERT INTO applied VALUES (1);"},
    {2, "second", "CREATE TABLE kept (k text PRIMARY KEY, v bytea); INSERT INTO applied VALUES (2);"},
    {3, "third", "ALTER TABLE kept ADD COLUMN n integer NOT NULL DEFAULT 0; INSERT INTO applied VALUES (3);"},
};

// Ten threads, each on its own connection, race to migrate one empty schema. migrate returns how
// many migrations that call applied, so the ten results must add up to 3 however the work falls
// among them.
TEST(PgMigrate, TenAtOnceMigrateOnce) {
    PgTestDb db;
    std::atomic<int> applied{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> starters;
    for (int i = 0; i < 10; ++i) {
        starters.emplace_back([&] {
            try {
                Connection c(db.url());
                applied += server::pg::migrate(c, kMigrations);
            } catch (const Error& e) {
                // Caught inside the thread, because an exception leaving a thread's function would
                // end the whole test program.
                ++failed;
                ADD_FAILURE() << e.what();
            }
        });
    }
    // The threads hold references to db and the counters, so all must finish before the totals are
    // read.
    for (auto& t : starters) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(applied.load(), 3);
    Connection c(db.url());
    // Joined in version order, so a missing or repeated version shows in one string: a second row
    // for 2 would read "1,2,2,3".
    const Statement rows{"applied_rows", "SELECT string_agg(version::text, ',' ORDER BY version) FROM applied"};
    EXPECT_EQ(c.run(rows).text(0, 0), "1,2,3");
    // None of kMigrations creates schema_migrations; it must hold one row for each migration
    // applied.
    const Statement recorded{"recorded", "SELECT count(*) FROM schema_migrations"};
    EXPECT_EQ(c.run(recorded).integer(0, 0), 3);
}

TEST(PgMigrate, AppliesOnlyWhatIsNewAndRefusesANewerDatabase) {
    PgTestDb db;
    Connection c(db.url());
    const std::vector<Migration> firstTwo(kMigrations.begin(), kMigrations.begin() + 2);
    // The three calls trace the count of new migrations: versions 1 and 2 give 2, the full list
    // then adds only version 3 and gives 1, and the same list again gives 0.
    EXPECT_EQ(server::pg::migrate(c, firstTwo), 2);
    EXPECT_EQ(server::pg::migrate(c, kMigrations), 1);
    EXPECT_EQ(server::pg::migrate(c, kMigrations), 0);
    // This list ends at version 1 while the database stands at 3, as when an older program meets a
    // newer schema.
    const std::vector<Migration> older(kMigrations.begin(), kMigrations.begin() + 1);
    try {
        server::pg::migrate(c, older);
        ADD_FAILURE() << "a database newer than the program was migrated";
    } catch (const Error& e) {
        // The refusal must not look like an unreachable server, which the pool tests below expect
        // to report unavailable() as true.
        EXPECT_FALSE(e.unavailable());
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST(PgPool, ValuesStayValuesWhateverTheyHold) {
    PgTestDb db;
    Pool pool(db.url(), 2);
    {
        auto l = pool.acquire();
        server::pg::migrate(*l, kMigrations);
    }
    const Statement put{"put", "INSERT INTO kept (k, v) VALUES ($1, $2)"};
    const Statement get{"get", "SELECT k, v FROM kept WHERE k = $1"};
    const Statement count{"count", "SELECT count(*) FROM kept"};
    const std::string hostile = "x'); DROP TABLE kept; --";
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty. The five bytes are 0, 1, 255, a quote and a backslash.
    const std::string bytes("\0\x01\xff'\\", 5);
    auto l = pool.acquire();
    l->run(put, {Param::text(hostile), Param::bytes(bytes)});
    const auto r = l->run(get, {Param::text(hostile)});
    ASSERT_EQ(r.rows(), 1);
    EXPECT_EQ(r.text(0, 0), hostile);
    EXPECT_EQ(r.bytes(0, 1), bytes);
    // One row also shows that the table outlived the DROP TABLE text held in the key.
    EXPECT_EQ(l->run(count).integer(0, 0), 1);
}

TEST(PgPool, ATransactionLeftUncommittedLeavesNothing) {
    PgTestDb db;
    Pool pool(db.url(), 1);
    {
        // The block hands the connection back before the transaction starts. With a pool of one,
        // holding it here would leave inTransaction none to take.
        auto l = pool.acquire();
        server::pg::migrate(*l, kMigrations);
    }
    const Statement put{"put", "INSERT INTO kept (k) VALUES ($1)"};
    const Statement count{"count", "SELECT count(*) FROM kept"};
    try {
        server::pg::inTransaction(pool, [&](Connection& c) {
            c.run(put, {Param::text("a")});
            c.run(put, {Param::text("a")});  // the key refuses it; the first goes too
        });
        ADD_FAILURE() << "a duplicate key was taken";
    } catch (const Error& e) {
        // 23505 is PostgreSQL's code for a unique violation, so a failure of another kind does not
        // pass for the duplicate key.
        EXPECT_EQ(e.sqlstate(), "23505");
    }
    // Taking the only connection again also shows that the failed transaction returned it to the
    // pool, fit for use.
    auto l = pool.acquire();
    EXPECT_EQ(l->run(count).integer(0, 0), 0);
}

TEST(PgPool, AStoreThatCannotBeReachedIsSaidAtOnce) {
    // A port nothing listens on: refused, not waited for.
    Pool pool("postgresql://quillop@127.0.0.1:1/quillop?connect_timeout=5", 2);
    // The pool is built outside the try, so constructing it must not throw even though nothing
    // answers; the error is expected from check().
    try {
        pool.check();
        ADD_FAILURE() << "a closed port was reached";
    } catch (const Error& e) {
        EXPECT_TRUE(e.unavailable());
        EXPECT_NE(std::string(e.what()).find("cannot reach PostgreSQL"), std::string::npos) << e.what();
    }
}

TEST(PgPool, WaitsForAFreeConnectionThenSaysBusy) {
    PgTestDb db;
    Pool pool(db.url(), 1);
    // Keeps the only connection out until the test ends, so the next acquire can only run out its
    // 50 ms.
    auto held = pool.acquire();
    try {
        pool.acquire(std::chrono::milliseconds(50));
        ADD_FAILURE() << "a second connection was lent from a pool of one";
    } catch (const Error& e) {
        EXPECT_TRUE(e.unavailable());
    }
}

}  // namespace
