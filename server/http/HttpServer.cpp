/*
 * Accepts TCP connections and runs each one as a small state machine on its own strand: wait for
 * bytes, read the header, read the body, hand the request to the Api, write the answer, then wait
 * again or close. Each step is started by the completion handler of the one before it, so a
 * connection deals with one request at a time and pipelined requests are answered in order. One
 * timer per connection serves as the idle, read, write and linger deadline in turn. Refusals made
 * here and answers from the Api leave through the same write function, which also feeds the
 * metrics and the log.
 */
#include "server/http/HttpServer.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// The lock covers the text, its newline and the flush, so lines from connections on different
// threads never mix.
void RequestLog::line(const std::string& text) {
    std::lock_guard<std::mutex> l(lock_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

namespace {
// The current UTC time with milliseconds. Seconds and milliseconds come from one clock sample, so
// they agree; the padding to three digits turns 7 ms into ".007Z".
std::string nowIso() {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t s = system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&s, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
    return out;
}
}  // namespace

// Lives as long as some pending handler holds its shared pointer; when the last one finishes
// without starting another step, the session is destroyed. Its members need no lock because its
// handlers run on the socket's strand.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer& server)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server) {
        boost::system::error_code ec;
        // A peer may already be gone here; the error overload gives "?" instead of throwing.
        auto ep = socket_.remote_endpoint(ec);
        remote_ = ec ? "?" : ep.address().to_string();
        // Counted from construction to destruction; accept() compares this gauge with the
        // connection limit.
        ++server_.metrics_.connections;
    }
    ~Session() { --server_.metrics_.connections; }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object.
    void start() { awaitRequest(); }

private:
    // Idle until the next request's first byte; from then on it has the read deadline.
    void awaitRequest() {
        arm(server_.limits_.idleSeconds, false);
        // The last read may have taken in the start of a pipelined request. Those bytes are no
        // longer in the socket, so waiting for it to become readable could stall until the idle
        // deadline.
        if (buffer_.size() > 0) return readHeader();
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec || self->closed_) return self->close();
            self->readHeader();
        });
    }

    void readHeader() {
        // Set once for header and body together: onHeader does not renew it, so with readSeconds
        // at 10 the whole request has ten seconds to arrive.
        arm(server_.limits_.readSeconds, true);
        started_ = std::chrono::steady_clock::now();
        // A parser serves a single message, so each request gets a new one; buffer_ stays, as it
        // may hold bytes already received.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits_.headerBytes));
        // A provisional limit, since the route is unknown until the header is parsed; onHeader
        // replaces it with the route's own cap.
        parser_->body_limit(server_.limits_.replayBytes);
        http::async_read_header(socket_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec) return readFailed(ec);
        auto& req = parser_->get();
        const std::size_t cap =
            server_.api_.bodyCap(std::string(req.method_string()), std::string(req.target()));
        // A declared length over the cap is refused before the body is read. A chunked body
        // declares none, so it meets the limit set below while being read and ends in readFailed.
        if (auto len = parser_->content_length(); len && *len > cap)
            return refuse(413, "too-large", "the body is larger than " + std::to_string(cap) + " bytes");
        const bool hasBody = req.method() == http::verb::post || req.method() == http::verb::patch ||
                             req.method() == http::verb::put;
        if (hasBody && !parser_->content_length() && !parser_->chunked())
            return refuse(411, "length-required", "a body needs a Content-Length");
        parser_->body_limit(cap);
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void readFailed(beast::error_code ec) {
        // Must come first: the deadline cancels the read, which then fails with operation_aborted,
        // and the test further down would close without the 408.
        if (timedOut_) return refuse(408, "timeout", "the request did not arrive in time");
        if (ec == http::error::header_limit) return refuse(431, "headers-too-large", "the header block is too large");
        if (ec == http::error::body_limit) return refuse(413, "too-large", "the body is too large");
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset)
            return close();
        refuse(400, "bad-request", "the request is not HTTP/1.1 the server reads");
    }

    void onBody(beast::error_code ec) {
        if (ec) return readFailed(ec);
        // No deadline runs while the Api works, since a verifier may take longer than a read is
        // allowed; write() arms the timer again.
        timer_.cancel();
        auto req = parser_->release();
        keepAlive_ = req.keep_alive();
        Request r;
        r.method = std::string(req.method_string());
        r.target = std::string(req.target());
        r.remote = remote_;
        // Behind the proxy every peer is the proxy: the player's address comes in X-Real-IP,
        // believed from it alone, and only when it is an address.
        if (!server_.limits_.trustedProxy.empty() && remote_ == server_.limits_.trustedProxy) {
            if (auto it = req.find("X-Real-IP"); it != req.end()) {
                beast::error_code bad;
                const auto player = asio::ip::make_address(std::string(it->value()), bad);
                if (!bad) r.remote = player.to_string();
            }
        }
        if (auto it = req.find(http::field::authorization); it != req.end()) r.authorization = std::string(it->value());
        r.body = std::move(req.body());
        method_ = r.method;
        target_ = r.target;
        // Raised before the call because handle may answer at once. Each call of the callback
        // lowers the count and writes a response, so it must come exactly once per request.
        ++server_.inFlight_;
        server_.api_.handle(r, [self = shared_from_this()](Response resp) {
            // Answers from a verifier's thread come back to this connection's strand.
            asio::post(self->socket_.get_executor(), [self, resp = std::move(resp)]() mutable {
                --self->server_.inFlight_;
                self->write(std::move(resp));
            });
        });
    }

    // A request refused before it was read whole: answered, then the connection is closed.
    void refuse(int status, const char* code, const std::string& message) {
        // The unread rest of the body would otherwise be taken for the start of the next request.
        keepAlive_ = false;
        if (parser_ && parser_->is_header_done()) {
            method_ = std::string(parser_->get().method_string());
            target_ = std::string(parser_->get().target());
        } else {
            method_ = "-";
            target_ = "-";
        }
        Response r;
        r.status = status;
        r.route = "-";
        r.body = nlohmann::json{{"error", code}, {"message", message}}.dump();
        write(std::move(r));
    }

    void write(Response r) {
        if (closed_) return;
        // Shared with the completion handler because async_write only refers to the message, which
        // must outlive the write. 11 means HTTP/1.1.
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), 11);
        res->set(http::field::server, "quillop-server");
        if (!r.contentType.empty()) res->set(http::field::content_type, r.contentType);
        if (r.retryAfter > 0) res->set(http::field::retry_after, std::to_string(r.retryAfter));
        // While draining, each connection ends after its current answer instead of waiting for
        // another request.
        if (server_.api_.draining()) keepAlive_ = false;
        res->keep_alive(keepAlive_);
        res->body() = std::move(r.body);
        // Sets Content-Length from the body, so it has to follow the body's assignment.
        res->prepare_payload();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        server_.metrics_.request(r.route, r.status, seconds);
        // Milliseconds to two decimals: 0.0123456 s becomes 1234.56, rounds to 1235 and is logged
        // as 12.35.
        nlohmann::json line = {{"time", nowIso()},  {"remote", remote_},   {"method", method_},
                               {"path", target_},   {"status", r.status},  {"ms", std::round(seconds * 1e5) / 100},
                               {"bytes", res->body().size()}};
        if (!r.player.empty()) line["player"] = r.player;
        // The path is the client's raw bytes; replacing invalid UTF-8 keeps dump from throwing.
        server_.log_.line(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        // A client too slow to take the answer is closed, not sent a 408, as a response is already
        // under way.
        arm(server_.limits_.readSeconds, false);
        http::async_write(socket_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            if (!self->keepAlive_) return self->linger();
            self->awaitRequest();
        });
    }

    // The deadline of what the connection waits for now; when it passes, the wait is
    // cancelled (and a request cut short is answered 408).
    void arm(int seconds, bool reading) {
        timedOut_ = false;
        timer_.expires_after(std::chrono::seconds(seconds));
        timer_.async_wait([self = shared_from_this(), reading](boost::system::error_code ec) {
            if (ec) return;
            if (reading) {
                self->timedOut_ = true;
                boost::system::error_code ignored;
                self->socket_.cancel(ignored);
            } else {
                self->close();
            }
        });
    }

    // After the last answer: no more from us, and what the client still sends (the rest of a
    // body too large) is read and dropped for a moment, so that it reads our answer rather
    // than a reset connection.
    void linger() {
        boost::system::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return close();
        // Armed once and not renewed by dropMore, so a client that keeps sending is still cut off
        // after two seconds.
        arm(2, false);
        drop_ = std::make_shared<std::array<char, 16384>>();
        dropMore();
    }
    void dropMore() {
        socket_.async_read_some(asio::buffer(*drop_), [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
            if (ec || self->closed_) return self->close();
            self->dropMore();
        });
    }

    // May be called repeatedly: closing makes pending operations fail, and their handlers call
    // close() again, which the flag turns into a no-op.
    void close() {
        if (closed_) return;
        closed_ = true;
        timer_.cancel();
        boost::system::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_both, ec);
        socket_.close(ec);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    HttpServer& server_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string remote_, method_, target_;
    // Reset when a request starts being read, so the logged time leaves out idle waiting.
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::shared_ptr<std::array<char, 16384>> drop_;
    bool keepAlive_ = true, timedOut_ = false, closed_ = false;
};

HttpServer::HttpServer(asio::io_context& ioc, Api& api, Metrics& metrics, const Limits& limits, RequestLog& log)
    : ioc_(ioc), api_(api), metrics_(metrics), limits_(limits), log_(log), acceptor_(asio::make_strand(ioc)) {}

// The option must be set between open and bind to take effect; it lets a restarted server bind
// while old connections linger in TIME_WAIT.
void HttpServer::listen(const tcp::endpoint& at) {
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    accept();
}

tcp::endpoint HttpServer::local() const { return acceptor_.local_endpoint(); }

// Posted to the acceptor's strand so that the close cannot run alongside the accept handler. It
// returns before the acceptor is closed, and open sessions carry on.
void HttpServer::stopAccepting() {
    asio::post(acceptor_.get_executor(), [this] {
        boost::system::error_code ec;
        acceptor_.close(ec);
    });
}

void HttpServer::accept() {
    // The new strand becomes the socket's executor and so the session's. The handler holds a plain
    // this, so the server must outlive the pending accept.
    acceptor_.async_accept(asio::make_strand(ioc_), [this](boost::system::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
            // With a limit of 1024, a peer arriving while 1024 are counted is closed without an
            // HTTP answer.
            if (metrics_.connections.load() >= limits_.connections) {
                ++metrics_.connectionsRefused;
                boost::system::error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Session>(std::move(socket), *this)->start();
            }
        }
        // Reached after a refusal or a failed accept too, so one bad connection does not stop the
        // loop.
        accept();
    });
}

}  // namespace server
