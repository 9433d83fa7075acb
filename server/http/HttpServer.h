#pragma once
// HTTP/1.1 on Boost.Beast: one strand per connection, so a slow client holds no thread; the
// header block, the body, the time a request may take to arrive and the number of
// connections are all capped. Every answered request is one JSON line in the log.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdio>
#include <mutex>
#include <string>

#include "server/http/Api.h"

namespace server {

// One JSON line a request (never a token) on the standard output.
class RequestLog {
public:
    void line(const std::string& text);

private:
    std::mutex lock_;
};

class HttpServer {
public:
    HttpServer(boost::asio::io_context& ioc, Api& api, Metrics& metrics, const Limits& limits, RequestLog& log);
    // Binds and listens; throws on failure. Port 0 takes a free one.
    void listen(const boost::asio::ip::tcp::endpoint& at);
    boost::asio::ip::tcp::endpoint local() const;
    void stopAccepting();
    // Requests read whole and not yet answered.
    std::int64_t inFlight() const { return inFlight_.load(); }

private:
    void accept();
    friend class Session;
    boost::asio::io_context& ioc_;
    Api& api_;
    Metrics& metrics_;
    Limits limits_;
    RequestLog& log_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<std::int64_t> inFlight_{0};
};

}  // namespace server
