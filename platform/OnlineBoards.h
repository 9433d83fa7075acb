#pragma once
// The online boards as the game sees them: a player known by a name they chose, runs sent as
// their replays (the server plays each one before it counts), the boards of every mode for
// today, this week and all time, the replay behind any row, and how many players hold each
// achievement. Nothing here reaches the network before the player has said yes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a request to the boards went, as the player is told it.
enum class NetState {
    Ok,
    Offline,   // no answer: the server is down, too slow, or its certificate was refused
    Busy,      // the server asked us to come back later (429, 503)
    Refused,   // the server said no to what was asked (a name it will not take, a run it refused)
    Failed,    // an answer that made no sense (not JSON, too large, a replay that does not verify here)
};

struct NetResult {
    NetState state = NetState::Ok;
    std::string why;   // for the log; never shown as it stands (it is English)
    bool ok() const { return state == NetState::Ok; }
};

struct BoardEntry {
    std::int64_t rank = 0;
    std::string player, name;
    std::int64_t score = 0;
    std::string when;   // as the server wrote it, UTC
    std::string run;    // the run whose replay made the score
    bool me = false;
};

struct BoardView {
    NetResult result;             // of this load; not Ok with `stale` set: the last board seen
    bool stale = false;           // the entries are the last ones seen, not fresh
    std::string seenAt;           // when a stale board was fetched (UTC, "YYYY-MM-DD HH:MM")
    std::int64_t players = 0;
    std::vector<BoardEntry> top;     // best first, at most 10
    std::vector<BoardEntry> around;  // the player's place with the names just above and below
    std::optional<std::int64_t> myRank;
};

enum class Consent { Unasked, Yes, Never };

class OnlineBoards {
public:
    virtual ~OnlineBoards() = default;

    virtual Consent consent() const = 0;
    // Never: nothing is sent again until the player says yes (which signIn does).
    virtual void decline() = 0;
    virtual std::string playerName() const = 0;
    virtual bool signedIn() const = 0;
    // The first time: makes the player's account under that name; later: renames it.
    virtual void signIn(const std::string& name, std::function<void(const NetResult&)> done) = 0;
    // Removes the player, their scores and replays on the server, then here; nothing is removed
    // here when the server could not be told.
    virtual void deleteAccount(std::function<void(const NetResult&)> done) = 0;

    // Keeps the run's replay in the outbox until the server has acknowledged it; sent in order,
    // across restarts, while the player has said yes.
    virtual void sendRun(const std::string& replayText) = 0;
    virtual std::size_t outboxSize() const = 0;
    // The unlocked achievements, by their catalogue ids (sent again harmlessly).
    virtual void sendUnlocks(const std::vector<std::string>& ids) = 0;

    // mode: "normal", "reverse", "hardcore"; period: "today", "week", "all".
    virtual void loadBoard(const std::string& mode, const std::string& period,
                           std::function<void(const BoardView&)> done) = 0;
    // The replay file of a run on a board.
    virtual void loadReplay(const std::string& run, std::function<void(const NetResult&, const std::string&)> done) = 0;
    // The share of players holding each achievement (0..1), by id; empty when unknown.
    virtual void loadShares(std::function<void(const std::map<std::string, double>&)> done) = 0;
    // The shares as last loaded.
    virtual const std::map<std::string, double>& shares() const = 0;
};

}  // namespace platform
