#include "platform/desktop/CurlHttp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform {

namespace {

constexpr long kMaxRedirects = 5;

void globalInitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Pushes buffered bytes to the disk so a crash right after the rename cannot leave
// a renamed but empty file behind.
bool flushToDisk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

}  // namespace

struct CurlHttp::Request {
    CURL* easy = nullptr;
    HttpCallback done;
    // send() only: the answer is kept in memory and handed back whole.
    HttpAnswerCallback answered;
    bool inMemory = false;
    std::string answer;
    std::string outBody;   // curl reads the request body from here while it runs
    std::string method;
    std::int64_t maxBytes = 0;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    // GET only: the body goes to tmpPath and replaces destPath once it is complete.
    std::string destPath;
    std::string tmpPath;
    std::FILE* file = nullptr;
    curl_slist* headers = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Request() {
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (file) std::fclose(file);
        if (!tmpPath.empty()) std::remove(tmpPath.c_str());
    }

    static size_t onBody(char* data, size_t size, size_t count, void* user) {
        auto* req = static_cast<Request*>(user);
        const size_t n = size * count;
        if (req->received + static_cast<std::int64_t>(n) > req->maxBytes) {
            req->tooLarge = true;
            return 0;  // a short count makes curl abort the transfer
        }
        req->received += static_cast<std::int64_t>(n);
        if (req->inMemory) {
            req->answer.append(data, n);
            return n;
        }
        if (!req->file) return n;  // POST: the reply is only counted
        const size_t written = std::fwrite(data, 1, n, req->file);
        if (written != n) req->writeFailed = true;
        return written;
    }

    // Moves the finished body over destPath; false leaves destPath as it was.
    bool commit() {
        const bool flushed = flushToDisk(file);
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed || !closed) return false;
        std::error_code ec;
        std::filesystem::rename(tmpPath, destPath, ec);
        if (ec) return false;
        tmpPath.clear();
        return true;
    }

    HttpResult finish(CURLcode code) {
        HttpResult r;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
        if (code == CURLE_OK) {
            if (r.status < 200 || r.status > 299) {
                r.error = "http " + std::to_string(r.status);
            } else if (file && !commit()) {
                r.error = "write failed";
            } else {
                r.ok = true;
            }
            return r;
        }
        if (tooLarge) {
            r.error = "too large";
        } else if (writeFailed) {
            r.error = "write failed";
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            r.error = "timeout";
        } else if (code == CURLE_COULDNT_CONNECT) {
            r.error = "connect failed";
        } else if (code == CURLE_UNSUPPORTED_PROTOCOL) {
            r.error = "unsupported scheme";
        } else {
            r.error = errbuf[0] ? errbuf : curl_easy_strerror(code);
        }
        return r;
    }
};

CurlHttp::CurlHttp(std::string testCaFile) : testCaFile_(std::move(testCaFile)) {
    globalInitOnce();
    multi_ = curl_multi_init();
}

CurlHttp::~CurlHttp() {
    for (auto& [easy, req] : active_) curl_multi_remove_handle(multi_, easy);
    active_.clear();  // closes and deletes the temporary files
    if (multi_) curl_multi_cleanup(multi_);
}

void CurlHttp::get(const std::string& url, const std::string& destPath, HttpCallback done,
                   const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->done = std::move(done);
    req->destPath = destPath;
    // Same folder as destPath so the final rename stays on one filesystem; the id keeps
    // two downloads to the same file from sharing a temporary.
    req->tmpPath = destPath + "." + std::to_string(nextId_++) + ".part";
    req->file = std::fopen(req->tmpPath.c_str(), "wb");
    if (!req->file) {
        req->tmpPath.clear();
        failLater(std::move(req), "cannot open file");
        return;
    }
    start(std::move(req), url, opts);
}

void CurlHttp::post(const std::string& url, HttpCallback done, const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->done = std::move(done);
    start(std::move(req), url, opts);
}

void CurlHttp::send(const HttpRequest& request, HttpAnswerCallback done, const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->answered = std::move(done);
    req->inMemory = true;
    req->outBody = request.body;
    for (const auto& [name, value] : request.headers)
        req->headers = curl_slist_append(req->headers, (name + ": " + value).c_str());
    // curl adds none of its own: the service hears only what the caller sends.
    req->headers = curl_slist_append(req->headers, "Expect:");
    if (request.method != "GET" && request.body.empty() &&
        std::none_of(request.headers.begin(), request.headers.end(), [](const auto& h) { return h.first == "Content-Type"; }))
        req->headers = curl_slist_append(req->headers, "Content-Type:");
    req->method = request.method;
    start(std::move(req), request.url, opts);
}

void CurlHttp::start(std::unique_ptr<Request> req, const std::string& url,
                     const HttpOptions& opts) {
    req->maxBytes = opts.maxBytes;
    req->easy = multi_ ? curl_easy_init() : nullptr;
    if (!req->easy) {
        failLater(std::move(req), "curl init failed");
        return;
    }
    CURL* e = req->easy;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, req->errbuf);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(e, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    if (!testCaFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, testCaFile_.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, opts.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, opts.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Request::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, req.get());
    if (req->inMemory) {
        if (req->method == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
        else if (req->method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req->method.c_str());
        if (req->method != "GET") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, req->outBody.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->outBody.size()));
        }
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, req->headers);
    } else if (!req->file) {
        // An explicit empty buffer, so curl never falls back to its default body
        // source (reading stdin).
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
        // A bare POST: curl would add a form Content-Type (and an Accept) of its own.
        req->headers = curl_slist_append(req->headers, "Content-Type:");
        req->headers = curl_slist_append(req->headers, "Accept:");
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, req->headers);
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        failLater(std::move(req), "curl add failed");
        return;
    }
    active_.emplace(e, std::move(req));
    ++pending_;
}

void CurlHttp::failLater(std::unique_ptr<Request> req, std::string error) {
    HttpResult r;
    r.error = std::move(error);
    deferred_.push_back({std::move(req->done), std::move(r), std::move(req->answered), {}, -1});
    ++pending_;
}

void CurlHttp::pump() {
    // Collect every finished report before calling any callback: a callback may start
    // new requests, which touches active_ and the multi handle.
    std::vector<Report> reports = std::move(deferred_);
    deferred_.clear();
    if (multi_ && !active_.empty()) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // msg dies with remove_handle, so copy what is needed first.
            CURL* easy = msg->easy_handle;
            const CURLcode code = msg->data.result;
            auto it = active_.find(easy);
            if (it == active_.end()) continue;
            std::unique_ptr<Request> req = std::move(it->second);
            active_.erase(it);
            curl_multi_remove_handle(multi_, easy);
            HttpResult result = req->finish(code);
            curl_off_t retry = -1;
            if (curl_easy_getinfo(easy, CURLINFO_RETRY_AFTER, &retry) != CURLE_OK || retry <= 0) retry = -1;
            reports.push_back({std::move(req->done), std::move(result), std::move(req->answered), std::move(req->answer),
                               static_cast<std::int64_t>(retry)});
        }
    }
    for (Report& r : reports) {
        --pending_;
        if (r.answered) r.answered(HttpAnswer{std::move(r.result), std::move(r.body), r.retryAfter});
        else if (r.done) r.done(r.result);
    }
}

}  // namespace platform
