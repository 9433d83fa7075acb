/*
 * Serves plain sockets on the loopback address from one background thread. serve() accepts a
 * connection and handle() reads the request, records it, asks the handler for a reply and then
 * sends, stalls or resets. The recorded lists are shared with the test's thread under mutex_, and
 * stop_ ends the loops, which wait in steps of 20 ms so that they notice it soon.
 */
#include "support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <sstream>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Also true when the peer has hung up or the socket failed, as poll reports these too; the recv or
// accept that follows then tells which.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

std::size_t contentLength(const std::string& head) {
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The search includes the line break before the name, so only the start of a header line
    // matches. The 17 skips that whole pattern, and strtoul skips the blank after it. Without the
    // header the length is 0.
    const auto at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, which getsockname reads back below, so tests running
    // side by side do not clash.
    addr.sin_port = 0;
    // On failure port_ stays 0 and no thread is started, which is why the destructor asks
    // joinable() first.
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 8) != 0)
        return;
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    // The thread still polls listenFd_, so it has to end before the socket is closed.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::string LocalHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> LocalHttpServer::rawRequests() const {
    std::lock_guard lock(mutex_);
    return raw_;
}

std::string LocalHttpServer::response(const std::string& statusLine, const std::string& body,
                                      const std::string& extraHeaders) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
           "Connection: close\r\n\r\n" + body;
}

void LocalHttpServer::serve() {
    while (!stop_) {
        if (!readable(listenFd_, 20)) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        handle(fd);
    }
}

void LocalHttpServer::handle(int fd) {
    // Every wait is bounded, so a client that never finishes cannot hang the test.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::string got;
    char buf[4096];
    std::size_t headEnd = std::string::npos;
    while (!stop_ && Clock::now() < deadline && got.size() < 65536) {
        // The request is complete at head, blank line and body together. With "POST / HTTP/1.1"
        // and "Content-Length: 5" the head ends at 34, so 34 + 4 + 5 = 43 bytes are awaited.
        if (headEnd != std::string::npos && got.size() >= headEnd + 4 + contentLength(got.substr(0, headEnd))) break;
        if (!readable(fd, 20)) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
        headEnd = got.find("\r\n\r\n");
    }
    std::istringstream line(got.substr(0, got.find("\r\n")));
    std::string method, target;
    line >> method >> target;
    {
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // the list. The lock ends before the handler runs, which may thus call requests() itself.
        std::lock_guard lock(mutex_);
        requests_.push_back(method + " " + target);
        raw_.push_back(got);
    }
    HttpReply reply = handler_ ? handler_(method, target) : HttpReply{response("404 Not Found", "")};
    if (reply.mode == HttpReply::Mode::Reset) {
        // Closing with a zero linger sends a reset instead of an orderly end.
        linger l{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        ::close(fd);
        return;
    }
    for (std::size_t sent = 0; sent < reply.raw.size();) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t n = ::send(fd, reply.raw.data() + sent, reply.raw.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;   // the client hung up, e.g. after hitting its size cap
        sent += static_cast<std::size_t>(n);
    }
    while (reply.mode == HttpReply::Mode::Stall && !stop_ && Clock::now() < deadline) {
        if (!readable(fd, 20)) continue;
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;   // the client gave up
    }
    ::close(fd);
}

}  // namespace testsupport
