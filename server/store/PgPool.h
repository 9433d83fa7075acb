#pragma once
// PostgreSQL through libpq: a small pool of connections, each running named prepared statements
// only (a statement is prepared on a connection the first time it runs there), so no value sent
// ever becomes part of a statement's text.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace server::pg {

// A failure of the database. unavailable(): the server cannot be reached or went away (the caller
// answers 503 and the pool reconnects); otherwise the statement itself failed (sqlstate says why).
class Error : public std::runtime_error {
public:
    Error(std::string message, std::string sqlstate, bool unavailable)
        : std::runtime_error(std::move(message)), sqlstate_(std::move(sqlstate)), unavailable_(unavailable) {}
    const std::string& sqlstate() const { return sqlstate_; }
    bool unavailable() const { return unavailable_; }
    // Two transactions met on the same rows; running the whole transaction again is safe.
    bool retryable() const { return sqlstate_ == "40001" || sqlstate_ == "40P01" || sqlstate_ == "23505"; }

private:
    std::string sqlstate_;
    bool unavailable_;
};

// A statement: a name of its own and fixed text with $1, $2... for every value.
struct Statement {
    const char* name;
    const char* sql;
};

// A parameter: text, bytes (sent in binary, for bytea) or NULL.
struct Param {
    enum class Kind { Text, Bytes, Null };
    Kind kind = Kind::Null;
    std::string value;
    static Param text(std::string v) { return {Kind::Text, std::move(v)}; }
    static Param bytes(std::string v) { return {Kind::Bytes, std::move(v)}; }
    static Param integer(std::int64_t v) { return {Kind::Text, std::to_string(v)}; }
    static Param null() { return {Kind::Null, {}}; }
};

class Result {
public:
    explicit Result(PGresult* r) : r_(r, &PQclear) {}
    int rows() const { return PQntuples(r_.get()); }
    bool isNull(int row, int col) const { return PQgetisnull(r_.get(), row, col) != 0; }
    std::string text(int row, int col) const;
    std::int64_t integer(int row, int col) const;
    // A bytea column, read in its text (hex) form.
    std::string bytes(int row, int col) const;
    // Rows a write changed.
    std::int64_t affected() const;

private:
    friend class Connection;
    std::unique_ptr<PGresult, void (*)(PGresult*)> r_;
};

class Connection {
public:
    explicit Connection(const std::string& url);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Result run(const Statement& s, const std::vector<Param>& params = {});
    // Fixed text without values (transaction control, a migration's DDL).
    void exec(const char* sql);
    bool healthy() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

private:
    [[noreturn]] void fail(const PGresult* r, const char* what);

    PGconn* conn_ = nullptr;
    std::unordered_set<std::string> prepared_;
    bool inTransaction_ = false;
    friend class Transaction;
    friend class Pool;
};

class Pool;

// A connection borrowed from the pool; it goes back when the lease ends (dropped if it broke).
class Lease {
public:
    Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(&pool), c_(std::move(c)) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), c_(std::move(o.c_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

private:
    Pool* pool_;
    std::unique_ptr<Connection> c_;
};

class Pool {
public:
    // size connections at most, opened as they are needed.
    Pool(std::string url, int size);
    // Opens one connection now, so a store that cannot be reached is known at start.
    void check();
    // Waits up to wait for a free connection; none in time, or none can be opened: Error unavailable.
    Lease acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(5000));
    const std::string& url() const { return url_; }

private:
    friend class Lease;
    void release(std::unique_ptr<Connection> c);

    std::string url_;
    int size_;
    int open_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

// BEGIN ... COMMIT on a leased connection; a transaction left without commit() rolls back.
class Transaction {
public:
    explicit Transaction(Connection& c, bool serializable = false);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& c_;
    bool done_ = false;
};

// Runs fn(connection) inside a transaction, again from the start when it meets another
// transaction on the same rows (a few times, then the error goes up).
template <typename Fn>
auto inTransaction(Pool& pool, Fn&& fn) {
    for (int attempt = 0;; ++attempt) {
        Lease lease = pool.acquire();
        try {
            Transaction tx(*lease);
            if constexpr (std::is_void_v<decltype(fn(*lease))>) {
                fn(*lease);
                tx.commit();
                return;
            } else {
                auto out = fn(*lease);
                tx.commit();
                return out;
            }
        } catch (const Error& e) {
            if (!e.retryable() || attempt >= 8) throw;
        }
    }
}

}  // namespace server::pg
