#pragma once
// The embedded store: one SQLite file in WAL mode. One connection writes, under a lock, with
// synchronous=FULL so that a commit is on disk when it returns; a few more connections read
// beside it. Every statement is prepared with bound parameters.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Store.h"

struct sqlite3;

namespace server {

class SqliteStore : public Store {
public:
    // Opens (or makes) DIR/quillop.sqlite3 and brings its schema up to date; throws StoreError.
    explicit SqliteStore(const std::string& dir, int readers = 4);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    static std::string fileIn(const std::string& dir) { return dir + "/quillop.sqlite3"; }

    bool addPlayer(const Player& p, const std::string& tokenHash) override;
    std::optional<Player> playerByTokenHash(const std::string& tokenHash, std::string& storedHash) override;
    std::optional<Player> player(const std::string& id) override;
    bool renamePlayer(const std::string& id, const std::string& name) override;
    bool removePlayer(const std::string& id) override;
    std::int64_t playerCount() override;
    void forEachPlayer(const std::function<void(const Player&)>& f) override;

    Added addRun(const Run& r, const std::string& replay, const std::string& answer) override;
    std::optional<Run> run(const std::string& id) override;
    std::optional<std::string> answerOf(const std::string& id) override;
    std::optional<std::string> replay(const std::string& id) override;
    bool removeRun(const std::string& id) override;
    void forEachRun(int mode, std::int64_t since, const std::function<void(const Run&)>& f) override;
    std::optional<Run> bestRun(const std::string& player, int mode, std::int64_t since) override;
    std::vector<Rise> risingRuns(std::int64_t since, int limit) override;

    std::int64_t lastChange() override;
    std::vector<Change> changesAfter(std::int64_t seq, int limit) override;

    std::vector<std::string> addAchievements(const std::string& player, const std::vector<std::string>& ids) override;
    std::vector<std::string> achievements(const std::string& player) override;
    std::vector<std::pair<std::string, std::int64_t>> achievementHolders() override;

    bool backup(const std::string& target, std::string& why) override;
    bool ready() override;

    struct Conn;

private:
    // A reading connection for the length of one call.
    struct Lease;
    Lease reader();
    void migrate();

    std::string path_;
    std::mutex writeLock_;
    std::unique_ptr<Conn> writer_;
    std::mutex readLock_;
    std::vector<std::unique_ptr<Conn>> idle_;
};

}  // namespace server
