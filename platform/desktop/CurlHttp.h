#pragma once
// Desktop Http on libcurl's multi interface: transfers advance only inside pump(),
// which never waits, so a frame is never held up by the network.
#include "platform/Http.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

class CurlHttp final : public Http {
public:
    // testCaFile: a PEM file of the one authority HTTPS servers are checked against instead of
    // the system's, so tests can reach a server whose certificate they made; empty in play.
    explicit CurlHttp(std::string testCaFile = {});
    // Cancels every transfer still running; their callbacks are never called.
    ~CurlHttp() override;
    CurlHttp(const CurlHttp&) = delete;
    CurlHttp& operator=(const CurlHttp&) = delete;

    void get(const std::string& url, const std::string& destPath, HttpCallback done,
             const HttpOptions& opts = {}) override;
    void post(const std::string& url, HttpCallback done, const HttpOptions& opts = {}) override;
    void send(const HttpRequest& req, HttpAnswerCallback done, const HttpOptions& opts = {}) override;
    void pump() override;
    int pending() const override { return pending_; }

    struct Request;  // one transfer; defined in the .cpp

private:
    void start(std::unique_ptr<Request> req, const std::string& url, const HttpOptions& opts);
    void failLater(std::unique_ptr<Request> req, std::string error);

    struct Report {
        HttpCallback done;
        HttpResult result;
        HttpAnswerCallback answered;   // send(): the whole answer instead
        std::string body;
        std::int64_t retryAfter = -1;
    };

    CURLM* multi_ = nullptr;
    std::unordered_map<CURL*, std::unique_ptr<Request>> active_;
    std::vector<Report> deferred_;  // failed before curl got them; still reported from pump()
    std::string testCaFile_;
    std::uint64_t nextId_ = 0;
    int pending_ = 0;
};

}  // namespace platform
