#pragma once
// A small HTTP server on 127.0.0.1 for tests: a thread of its own answers one connection at
// a time through a handler, records every request line, and can misbehave on purpose
// (stall halfway through a body, reset the connection).
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct HttpReply {
    enum class Mode { Send, Stall, Reset };
    std::string raw;        // status line, headers and body, sent as they stand
    Mode mode = Mode::Send;  // Stall: send `raw`, then keep the connection silent
};

class LocalHttpServer {
public:
    // Receives the method and the request target ("/quillop.json?x=1").
    using Handler = std::function<HttpReply(const std::string& method, const std::string& target)>;

    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const;
    // "METHOD target" of every request so far, oldest first.
    std::vector<std::string> requests() const;
    // Raw bytes of every request so far (head and body).
    std::vector<std::string> rawRequests() const;

    static std::string response(const std::string& statusLine, const std::string& body,
                                const std::string& extraHeaders = "");

private:
    void serve();
    void handle(int fd);

    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_, raw_;
};

}  // namespace testsupport
