#pragma once
// The store on PostgreSQL, for a game network of several server processes (on one machine or
// many): the same tables and answers as the SQLite store, and the boards' ranks kept in the
// database itself, so that every process answers the same rank at the same moment.
#include "server/boards/Boards.h"
#include "server/store/PgPool.h"
#include "server/store/Store.h"

#include <memory>
#include <string>

namespace server {

class PgStore final : public Store {
public:
    // url: a libpq address (postgresql://...). Connects and migrates under the advisory lock;
    // a database that cannot be reached throws StoreUnavailable at once.
    PgStore(const std::string& url, int connections);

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

    // -- the boards, read from the database
    BoardView top(int mode, Period p, int n, const std::string& me, std::int64_t nowMs);
    BoardView around(int mode, Period p, const std::string& me, int k, std::int64_t nowMs);
    // On which boards the run would become its player's entry (the answer's "best").
    Boards::Became peek(const Run& r);
    // On which boards the run is its player's entry now.
    Boards::Became standing(const Run& r);

    pg::Pool& pool() { return pool_; }

private:
    friend class PgBoards;
    template <typename Fn>
    auto guarded(Fn&& fn);
    template <typename On>
    Boards::Became eachBoard(const Run& r, On&& on);

    pg::Pool pool_;
};

// The boards as the database holds them: nothing is kept in this process, so every process
// answers the same rank at the same moment; PgStore::addRun keeps them in the run's transaction.
class PgBoards final : public Boards {
public:
    explicit PgBoards(PgStore& store) : store_(store) {}
    void load(Store&, std::int64_t) override {}
    Became add(const Run& r, std::int64_t nowMs) override;
    Became peek(const Run& r, std::int64_t nowMs) override;
    void setName(const std::string&, const std::string&) override {}
    void removePlayer(const std::string&) override {}
    void removeRun(Store&, const std::string&, const std::string&, std::int64_t) override {}
    void follow(Store&, std::int64_t) override {}
    BoardView top(int mode, Period p, int n, const std::string& me, std::int64_t nowMs) override {
        return store_.top(mode, p, n, me, nowMs);
    }
    BoardView around(int mode, Period p, const std::string& me, int k, std::int64_t nowMs) override {
        return store_.around(mode, p, me, k, nowMs);
    }

private:
    PgStore& store_;
};

}  // namespace server
