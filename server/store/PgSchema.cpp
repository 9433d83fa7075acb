// The PostgreSQL store's schema: the SQLite store's tables, column for column, and the two tables
// that let every process answer a rank alike: each player's entry on each board (`bests`) and how
// many entries each score has (`score_counts`), both kept in the run's own transaction.
#include "server/store/PgMigrate.h"

namespace server::pg {

const std::vector<Migration>& storeMigrations() {
    static const std::vector<Migration> migrations = {
        {1, "players, runs, replays, achievements, changes, boards",
         R"(CREATE TABLE players(
              id text PRIMARY KEY, name text NOT NULL, token_hash bytea NOT NULL UNIQUE, created bigint NOT NULL);
            CREATE TABLE runs(
              seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, id text NOT NULL UNIQUE,
              player text NOT NULL REFERENCES players(id) ON DELETE CASCADE,
              mode integer NOT NULL, score bigint NOT NULL, wave integer NOT NULL, gates integer NOT NULL,
              at bigint NOT NULL, answer text NOT NULL);
            CREATE INDEX runs_player ON runs(player, mode, score DESC, at);
            CREATE INDEX runs_mode_at ON runs(mode, at);
            CREATE TABLE replays(run text PRIMARY KEY REFERENCES runs(id) ON DELETE CASCADE, bytes bytea NOT NULL);
            CREATE TABLE achievements(
              player text NOT NULL REFERENCES players(id) ON DELETE CASCADE, id text NOT NULL, at bigint NOT NULL,
              PRIMARY KEY(player, id));
            CREATE INDEX achievements_id ON achievements(id);
            CREATE TABLE changes(seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, kind integer NOT NULL,
              player text NOT NULL, run text NOT NULL DEFAULT '');
            -- period: 0 today, 1 week, 2 all; start: the period's first ms (-1 for all time).
            CREATE TABLE bests(
              mode integer NOT NULL, period integer NOT NULL, start bigint NOT NULL,
              player text NOT NULL REFERENCES players(id) ON DELETE CASCADE,
              run text NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
              score bigint NOT NULL, at bigint NOT NULL,
              PRIMARY KEY(mode, period, start, player));
            CREATE INDEX bests_order ON bests(mode, period, start, score DESC, at, run);
            CREATE INDEX bests_run ON bests(run);
            CREATE TABLE score_counts(
              mode integer NOT NULL, period integer NOT NULL, start bigint NOT NULL, score bigint NOT NULL,
              n bigint NOT NULL CHECK (n >= 0),
              PRIMARY KEY(mode, period, start, score));)"},
    };
    return migrations;
}

}  // namespace server::pg
