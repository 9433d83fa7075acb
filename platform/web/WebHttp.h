#pragma once
// Http on the browser's fetch (emscripten_fetch), behaving as the desktop's libcurl one does:
// the same size cap and error texts, bodies that replace their file only when complete, and
// reports delivered from pump() on the game's thread, never from the browser's callbacks.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Http.h"

struct emscripten_fetch_t;

namespace platform {

class WebHttp final : public Http {
public:
    WebHttp();
    // Aborts every transfer still running; their callbacks are never called.
    ~WebHttp() override;
    WebHttp(const WebHttp&) = delete;
    WebHttp& operator=(const WebHttp&) = delete;

    void get(const std::string& url, const std::string& destPath, HttpCallback done,
             const HttpOptions& opts = {}) override;
    void post(const std::string& url, HttpCallback done, const HttpOptions& opts = {}) override;
    void send(const HttpRequest& req, HttpAnswerCallback done, const HttpOptions& opts = {}) override;
    void pump() override;
    int pending() const override { return static_cast<int>(active_.size() + ready_.size()); }

    // Called after a downloaded file replaced its destination (the browser's storage sync).
    void (*onFileReplaced)() = nullptr;

    struct Request;

private:
    void start(std::unique_ptr<Request> req, const std::string& url, const HttpOptions& opts, bool isPost);
    static void onSuccess(emscripten_fetch_t* f);
    static void onError(emscripten_fetch_t* f);
    static void onProgress(emscripten_fetch_t* f);
    static void report(emscripten_fetch_t* f, bool transferred);
    void finished(Request* req, HttpResult result);

    struct Report {
        HttpCallback done;
        HttpResult result;
        HttpAnswerCallback answered;   // send(): the whole answer instead
        std::string body;
        std::int64_t retryAfter = -1;
    };
    std::map<std::uint64_t, std::unique_ptr<Request>> active_;
    std::vector<Report> ready_;
    std::vector<std::unique_ptr<Request>> abandoned_;   // over the size cap: closed from pump()
    std::uint64_t nextId_ = 0;
};

}  // namespace platform
