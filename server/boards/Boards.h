#pragma once
// The leaderboards, held in memory: for each mode, today (the UTC day), this week (the ISO
// week) and all time, every player's best run. Scores are small whole numbers, so each board
// keeps a count per score (in a Fenwick tree) and, per score, its runs in time order: a rank
// is a sum over scores plus a place among equals, and costs the same at a thousand players
// as at a million.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/store/Store.h"

namespace server {

enum class Period { Today, Week, All };

struct BoardEntry {
    std::int64_t rank = 0;
    std::string player, name, run;
    std::int64_t score = 0, at = 0;
};

struct BoardView {
    std::int64_t start = -1;   // ms since the epoch the period began; -1 for all time
    std::int64_t players = 0;
    std::vector<BoardEntry> entries;
    std::optional<BoardEntry> me;
};

// Days since the epoch of a time in ms, and the first day (a Monday) of its ISO week.
std::int64_t dayOf(std::int64_t ms);
std::int64_t weekStartOf(std::int64_t ms);
std::int64_t periodStart(Period p, std::int64_t nowMs);   // -1 for All
// "2026-12-29T22:00:00Z"
std::string isoTime(std::int64_t ms);

class Board;

class Boards {
public:
    Boards();
    // The PostgreSQL store's boards (PgBoards) answer the same calls from its own tables.
    virtual ~Boards();

    // Everything from the store: names, then every run of each mode into its boards.
    virtual void load(Store& s, std::int64_t nowMs);
    // A run the store has taken; true when it became its player's entry on each board.
    struct Became {
        bool today = false, week = false, all = false;
    };
    virtual Became add(const Run& r, std::int64_t nowMs);
    // What add() would answer, changing nothing.
    virtual Became peek(const Run& r, std::int64_t nowMs);
    virtual void setName(const std::string& player, const std::string& name);
    virtual void removePlayer(const std::string& player);
    // A removed run: its player's entries are looked up anew in the store.
    virtual void removeRun(Store& s, const std::string& player, const std::string& run, std::int64_t nowMs);
    // Follows what other processes and the operator changed in the store since last time.
    virtual void follow(Store& s, std::int64_t nowMs);
    std::int64_t followedTo() const { return followed_; }
    void followedTo(std::int64_t seq) { followed_ = seq; }

    virtual BoardView top(int mode, Period p, int n, const std::string& me, std::int64_t nowMs);
    virtual BoardView around(int mode, Period p, const std::string& me, int k, std::int64_t nowMs);

private:
    Board& board(int mode, Period p, std::int64_t nowMs);   // under the write lock
    Board* find(int mode, Period p, std::int64_t nowMs);    // under either lock
    BoardEntry named(BoardEntry e) const;

    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> names_;
    // [mode-1][period]
    std::unique_ptr<Board> boards_[3][3];
    std::int64_t followed_ = 0;
};

}  // namespace server
