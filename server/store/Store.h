#pragma once
// Everything the game network keeps, behind one interface: the embedded SQLite store and the
// PostgreSQL store of a larger installation answer the same calls the same way. A store knows
// nothing of HTTP; every call is safe from several threads at once, and a call that changes
// something has reached stable storage when it returns.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

// The store could not do what was asked (disk full, database gone): a 500 for the caller,
// never a partial change.
struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The store cannot be reached right now (a database restarting, the network to it down): the
// caller answers 503 with Retry-After, and the store reconnects by itself on a later call.
struct StoreUnavailable : StoreError {
    using StoreError::StoreError;
};

struct Player {
    std::string id;             // 32 lowercase hex characters, public
    std::string name;           // NFC, checked before it reaches the store
    std::int64_t created = 0;   // ms since the epoch
};

struct Run {
    std::int64_t seq = 0;       // the store's order of arrival (set by addRun)
    std::string id;             // 32 lowercase hex characters, from the replay's SHA-256
    std::string player;
    int mode = 1;               // 1 normal, 2 reverse, 3 hardcore
    std::int64_t score = 0;
    int wave = 1, gates = 0;
    std::int64_t at = 0;        // ms since the epoch, when the server accepted it
};

// One change, in the order the store made them: what other processes on the same store (and
// the operator's commands) did, so that in-memory boards can follow.
struct Change {
    enum class Kind { RunAdded, RunRemoved, PlayerRenamed, PlayerRemoved };
    std::int64_t seq = 0;
    Kind kind = Kind::RunAdded;
    std::string player, run;    // run: for the run kinds
};

class Store {
public:
    virtual ~Store() = default;

    // -- players
    // Adds a player; false when the id or the token hash is taken (the caller draws anew).
    virtual bool addPlayer(const Player& p, const std::string& tokenHash) = 0;
    // The player whose token has this SHA-256 (32 raw bytes). The caller compares again in
    // constant time with the hash the store hands back in `storedHash`.
    virtual std::optional<Player> playerByTokenHash(const std::string& tokenHash, std::string& storedHash) = 0;
    virtual std::optional<Player> player(const std::string& id) = 0;
    virtual bool renamePlayer(const std::string& id, const std::string& name) = 0;
    // The player with every run, replay and achievement of theirs; false when there was none.
    virtual bool removePlayer(const std::string& id) = 0;
    virtual std::int64_t playerCount() = 0;
    virtual void forEachPlayer(const std::function<void(const Player&)>& f) = 0;

    // -- runs
    struct Added {
        Run run;
        std::string answer;   // the first answer given for it, as sent
        bool fresh = false;   // false: the run was there already and nothing was added
    };
    // Adds the run, its replay and its first answer in one transaction, unless a run with the
    // same id is there: then nothing is added and that run is answered.
    virtual Added addRun(const Run& r, const std::string& replay, const std::string& answer) = 0;
    virtual std::optional<Run> run(const std::string& id) = 0;
    virtual std::optional<std::string> answerOf(const std::string& id) = 0;
    virtual std::optional<std::string> replay(const std::string& id) = 0;
    virtual bool removeRun(const std::string& id) = 0;
    // Every run of a mode accepted at or after `since` (ms), in any order.
    virtual void forEachRun(int mode, std::int64_t since, const std::function<void(const Run&)>& f) = 0;
    // A player's best run of a mode since `since`: highest score, then the earliest.
    virtual std::optional<Run> bestRun(const std::string& player, int mode, std::int64_t since) = 0;
    // Runs accepted since `since` that rose most above the same player's best of that mode
    // before them (the operator's look for scores that jump).
    struct Rise {
        Run run;
        std::int64_t previousBest = 0;
    };
    virtual std::vector<Rise> risingRuns(std::int64_t since, int limit) = 0;

    // -- changes
    virtual std::int64_t lastChange() = 0;
    virtual std::vector<Change> changesAfter(std::int64_t seq, int limit) = 0;

    // -- achievements (ids checked against the game's catalogue before they come here)
    // Keeps the ids for the player and answers every id they hold, in the order they came.
    virtual std::vector<std::string> addAchievements(const std::string& player, const std::vector<std::string>& ids) = 0;
    virtual std::vector<std::string> achievements(const std::string& player) = 0;
    // How many players hold each achievement that anyone holds.
    virtual std::vector<std::pair<std::string, std::int64_t>> achievementHolders() = 0;

    // -- operation
    // A consistent copy of the whole store at `target` while it stays in use; false with why.
    virtual bool backup(const std::string& target, std::string& why) = 0;
    // Whether the store answers (for /readyz).
    virtual bool ready() = 0;
};

}  // namespace server
