/*
 * Lends out PostgreSQL connections and turns libpq failures into Error, which also says whether
 * the server is out of reach. A caller gets a Lease from Pool::acquire, runs statements through
 * it, and the lease's end hands the connection to Pool::release, which keeps or closes it. mutex_
 * guards idle_ and open_, where open_ counts connections idle, lent or still being opened. A
 * Transaction has to end before its Lease does, because release closes a connection still marked
 * as inside one.
 */
#include "server/store/PgPool.h"

#include <cstdlib>
#include <cstring>

namespace server::pg {

namespace {

// SQLSTATE classes that mean the server is gone or not taking work: 08 connection, 57P admin
// shutdown and its kin, 53 out of resources.
bool unavailableState(const std::string& s) {
    // rfind at position 0 is a prefix test: 57P01 (admin shutdown) matches, while 57014 (a
    // cancelled query) does not, as only the statement failed there.
    return s.rfind("08", 0) == 0 || s.rfind("57P", 0) == 0 || s.rfind("53", 0) == 0;
}

std::string firstLine(const char* msg) {
    std::string m = msg ? msg : "";
    if (const auto nl = m.find('\n'); nl != std::string::npos) m.resize(nl);
    return m;
}

}  // namespace

std::string Result::text(int row, int col) const {
    return std::string(PQgetvalue(r_.get(), row, col), static_cast<size_t>(PQgetlength(r_.get(), row, col)));
}

// NULL arrives as an empty string and so reads as 0; ask isNull where the two differ.
std::int64_t Result::integer(int row, int col) const {
    return std::strtoll(PQgetvalue(r_.get(), row, col), nullptr, 10);
}

std::string Result::bytes(int row, int col) const {
    size_t n = 0;
    unsigned char* raw =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r_.get(), row, col)), &n);
    if (!raw) throw Error("bytea column could not be read", "", false);
    // The length comes from n, since the bytes may hold zeros; the copy is made before libpq's
    // buffer is freed.
    std::string out(reinterpret_cast<const char*>(raw), n);
    PQfreemem(raw);
    return out;
}

std::int64_t Result::affected() const {
    const char* n = PQcmdTuples(r_.get());
    return (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
}

Connection::Connection(const std::string& url) {
    // A store that cannot be reached is said within seconds, never waited for without end; an
    // address that names its own connect_timeout keeps it (it comes later, so it wins).
    const char* keys[] = {"connect_timeout", "dbname", nullptr};
    const char* values[] = {"5", url.c_str(), nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        // A constructor that throws gets no destructor call, so the connection is closed here,
        // after its message has been copied out of it.
        std::string msg = firstLine(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw Error("cannot reach PostgreSQL: " + msg, "08001", true);
    }
    // Times are UTC everywhere, so a period never depends on the server's zone; notices (a drop
    // that cascades) are no news.
    PGresult* r = PQexec(conn_, "SET TIME ZONE 'UTC'; SET client_min_messages TO warning");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) {
        std::string msg = firstLine(PQerrorMessage(conn_));
        PQfinish(conn_);
        conn_ = nullptr;
        throw Error("PostgreSQL session setup failed: " + msg, "08001", true);
    }
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
}

void Connection::fail(const PGresult* r, const char* what) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlstate = state ? state : "";
    // Gone covers a dead connection, no result at all, or a SQLSTATE of the unavailable classes;
    // without a state it is reported as 08006.
    const bool gone = PQstatus(conn_) != CONNECTION_OK || (sqlstate.empty() && !r) || unavailableState(sqlstate);
    std::string msg = std::string(what) + ": " + firstLine(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (gone && sqlstate.empty()) sqlstate = "08006";
    throw Error(msg, sqlstate, gone);
}

Result Connection::run(const Statement& s, const std::vector<Param>& params) {
    // Prepared statements live in one session, so each connection keeps its own set. The name
    // alone is the key: a second text under a used name would run the first.
    if (!prepared_.count(s.name)) {
        Result prep(PQprepare(conn_, s.name, s.sql, 0, nullptr));
        if (PQresultStatus(prep.r_.get()) != PGRES_COMMAND_OK) fail(prep.r_.get(), s.name);
        prepared_.insert(s.name);
    }
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        const Param& p = params[i];
        values[i] = p.kind == Param::Kind::Null ? nullptr : p.value.data();
        lengths[i] = static_cast<int>(p.value.size());
        formats[i] = p.kind == Param::Kind::Bytes ? 1 : 0;
    }
    // The last 0 asks for results as text, which integer() and bytes() rely on.
    Result r(PQexecPrepared(conn_, s.name, static_cast<int>(params.size()), values.data(), lengths.data(),
                            formats.data(), 0));
    const auto st = PQresultStatus(r.r_.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.r_.get(), s.name);
    return r;
}

void Connection::exec(const char* sql) {
    Result r(PQexec(conn_, sql));
    const auto st = PQresultStatus(r.r_.get());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(r.r_.get(), "statement");
}

Lease::~Lease() {
    // A lease that was moved from holds no connection, so nothing is returned twice.
    if (pool_ && c_) pool_->release(std::move(c_));
}

Pool::Pool(std::string url, int size) : url_(std::move(url)), size_(size < 1 ? 1 : size) {}

void Pool::check() {
    Lease l = acquire();
    l->exec("SELECT 1");
}

Lease Pool::acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < size_; }))
        throw Error("no PostgreSQL connection free in time", "53300", true);
    if (!idle_.empty()) {
        std::unique_ptr<Connection> c = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(c));
    }
    // The slot is taken under the lock, so others cannot pass size_, and the slow connect happens
    // outside it. If it fails, the slot is given back and one waiter woken.
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Connection>(url_));
    } catch (...) {
        lock.lock();
        --open_;
        freed_.notify_one();
        throw;
    }
}

void Pool::release(std::unique_ptr<Connection> c) {
    std::lock_guard lock(mutex_);
    // A connection that broke, or was left inside a transaction, is closed; the next
    // acquire opens a fresh one, which is how the pool reconnects after a restart.
    if (c->healthy() && !c->inTransaction_) {
        idle_.push_back(std::move(c));
    } else {
        --open_;
        c.reset();
    }
    freed_.notify_one();
}

Transaction::Transaction(Connection& c, bool serializable) : c_(c) {
    c_.exec(serializable ? "BEGIN ISOLATION LEVEL SERIALIZABLE" : "BEGIN");
    c_.inTransaction_ = true;
}

Transaction::~Transaction() {
    if (done_) return;
    if (c_.healthy()) {
        // PQexec rather than exec, which throws. If the rollback fails, inTransaction_ stays true
        // and release closes the connection.
        PGresult* r = PQexec(c_.conn_, "ROLLBACK");
        if (PQresultStatus(r) == PGRES_COMMAND_OK) c_.inTransaction_ = false;
        PQclear(r);
    }
}

void Transaction::commit() {
    c_.exec("COMMIT");
    c_.inTransaction_ = false;
    done_ = true;
}

}  // namespace server::pg
