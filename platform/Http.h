#pragma once
// HTTP as the game sees it: a GET whose body lands in a file and a POST without body.
// Requests never block a frame; completion reports arrive from pump(), on the game thread.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpResult {
    bool ok = false;       // transfer completed and the status was 2xx
    long status = 0;       // HTTP status, 0 when no response arrived
    std::string error;     // empty when ok; a short reason otherwise
};

struct HttpOptions {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    std::int64_t maxBytes = 1 << 20;   // body size cap; a larger body fails the request
};

using HttpCallback = std::function<void(const HttpResult&)>;

// A request with a method, headers and a body, whose answer comes back whole in memory:
// what a JSON service speaks.
struct HttpRequest {
    std::string method = "GET";    // GET, POST, PATCH, DELETE
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct HttpAnswer {
    HttpResult result;     // ok only for 2xx; status and error as for get()
    std::string body;      // the answer's body, also for 4xx and 5xx
    std::int64_t retryAfterSeconds = -1;   // the Retry-After header in seconds; -1 when absent
};

using HttpAnswerCallback = std::function<void(const HttpAnswer&)>;

class Http {
public:
    virtual ~Http() = default;
    // Downloads url into the file at destPath. The file is only replaced when the
    // transfer succeeds; on failure the previous file (if any) stays as it was.
    virtual void get(const std::string& url, const std::string& destPath, HttpCallback done,
                     const HttpOptions& opts = {}) = 0;
    // A POST with an empty body; the reply's body is discarded.
    virtual void post(const std::string& url, HttpCallback done, const HttpOptions& opts = {}) = 0;
    // Sends the request and hands back the whole answer, never more than opts.maxBytes of
    // body; reported from pump() like the others.
    virtual void send(const HttpRequest& req, HttpAnswerCallback done, const HttpOptions& opts = {}) = 0;
    // Advances transfers without blocking and delivers finished reports.
    virtual void pump() = 0;
    virtual int pending() const = 0;
};

}  // namespace platform
