#include "platform/web/WebHttp.h"

#include <emscripten/emscripten.h>
#include <emscripten/fetch.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace platform {

struct WebHttp::Request {
    WebHttp* owner = nullptr;
    std::uint64_t id = 0;
    HttpCallback done;
    std::string destPath;   // GET only
    // send() only: the answer is kept whole in memory; the browser reads the method, the
    // headers and the body from here while the transfer runs.
    HttpAnswerCallback answered;
    std::string method, body, answer;
    std::vector<std::string> headerStore;
    std::vector<const char*> headerList;
    std::int64_t retryAfter = -1;
    std::int64_t maxBytes = 0;
    double startedMs = 0;
    long timeoutMs = 0;
    emscripten_fetch_t* fetch = nullptr;   // while the transfer is open
    bool abandoned = false;   // over the cap and reported already: only its close is left
    bool closing = false;     // inside our own close, whose abort report is ours to ignore
};

namespace {

bool httpScheme(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// Writes the body beside dest and renames it over dest, so a failed write leaves dest whole.
bool replaceFile(const std::string& dest, std::uint64_t id, const char* data, std::uint64_t size) {
    std::string tmp = dest + "." + std::to_string(id) + ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(tmp, dest, ec);
    if (!ok || ec) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Closes a transfer. The browser reports an abort to onerror from inside the close, so the
// request stays alive and marked until the close returns: that report finds it and returns.
void closeTransfer(WebHttp::Request& req, emscripten_fetch_t* f) {
    req.fetch = nullptr;
    req.closing = true;
    emscripten_fetch_close(f);
}

}  // namespace

WebHttp::WebHttp() = default;

WebHttp::~WebHttp() {
    for (auto& [id, req] : active_)
        if (req->fetch) closeTransfer(*req, req->fetch);
    for (auto& req : abandoned_)
        if (req->fetch) closeTransfer(*req, req->fetch);
}

void WebHttp::get(const std::string& url, const std::string& destPath, HttpCallback done, const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->done = std::move(done);
    req->destPath = destPath;
    start(std::move(req), url, opts, false);
}

void WebHttp::post(const std::string& url, HttpCallback done, const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->done = std::move(done);
    start(std::move(req), url, opts, true);
}

void WebHttp::send(const HttpRequest& request, HttpAnswerCallback done, const HttpOptions& opts) {
    auto req = std::make_unique<Request>();
    req->answered = std::move(done);
    req->method = request.method;
    req->body = request.body;
    for (const auto& [name, value] : request.headers) {
        req->headerStore.push_back(name);
        req->headerStore.push_back(value);
    }
    start(std::move(req), request.url, opts, request.method != "GET");
}

// The Retry-After header in whole seconds, from the raw header block; -1 without one.
static std::int64_t retryAfterOf(emscripten_fetch_t* f) {
    const size_t n = emscripten_fetch_get_response_headers_length(f);
    if (n == 0) return -1;
    std::string raw(n + 1, '\0');
    emscripten_fetch_get_response_headers(f, raw.data(), raw.size());
    for (std::size_t at = 0; at < raw.size();) {
        std::size_t end = raw.find('\n', at);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(at, end - at);
        at = end + 1;
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name != "retry-after") continue;
        std::int64_t v = 0;
        bool any = false;
        for (char c : line.substr(colon + 1)) {
            if (c >= '0' && c <= '9') {
                v = v * 10 + (c - '0');
                any = true;
                if (v > 86400) return 86400;
            } else if (any) {
                break;
            }
        }
        return any ? v : -1;
    }
    return -1;
}

void WebHttp::start(std::unique_ptr<Request> req, const std::string& url, const HttpOptions& opts, bool isPost) {
    req->owner = this;
    req->id = nextId_++;
    req->maxBytes = opts.maxBytes;
    req->timeoutMs = opts.totalTimeoutMs;
    req->startedMs = emscripten_get_now();
    if (!httpScheme(url)) {
        ready_.push_back({std::move(req->done), HttpResult{false, 0, "unsupported scheme"}, std::move(req->answered)});
        return;
    }
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, isPost ? "POST" : "GET");
    if (req->answered) {
        std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", req->method.c_str());
        for (const std::string& h : req->headerStore) req->headerList.push_back(h.c_str());
        req->headerList.push_back(nullptr);
        attr.requestHeaders = req->headerList.data();
        if (!req->body.empty()) {
            attr.requestData = req->body.data();
            attr.requestDataSize = req->body.size();
        }
    }
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(opts.totalTimeoutMs > 0 ? opts.totalTimeoutMs : 0);
    attr.onsuccess = &WebHttp::onSuccess;
    attr.onerror = &WebHttp::onError;
    attr.onprogress = &WebHttp::onProgress;
    const std::uint64_t id = req->id;
    attr.userData = req.get();
    active_.emplace(id, std::move(req));
    // The fetch may report before it returns (a refused address), so look the request up again.
    emscripten_fetch_t* f = emscripten_fetch(&attr, url.c_str());
    if (auto it = active_.find(id); it != active_.end()) it->second->fetch = f;
}

void WebHttp::finished(Request* req, HttpResult result) {
    auto it = active_.find(req->id);
    if (it == active_.end()) return;
    ready_.push_back({std::move(req->done), std::move(result), std::move(req->answered), std::move(req->answer),
                      req->retryAfter});
    active_.erase(it);
}

void WebHttp::onSuccess(emscripten_fetch_t* f) { report(f, true); }

void WebHttp::onError(emscripten_fetch_t* f) { report(f, false); }

void WebHttp::report(emscripten_fetch_t* f, bool transferred) {
    auto* req = static_cast<Request*>(f->userData);
    if (!req || req->closing) return;   // the abort of our own close
    if (req->abandoned) {
        // Reported as too large already; the transfer ended before pump() could close it.
        closeTransfer(*req, f);
        return;
    }
    WebHttp* self = req->owner;
    HttpResult r;
    r.status = f->status >= 100 ? f->status : 0;
    if (req->answered) {
        if (f->data && static_cast<std::int64_t>(f->numBytes) <= req->maxBytes)
            req->answer.assign(f->data, static_cast<std::size_t>(f->numBytes));
        if (r.status) req->retryAfter = retryAfterOf(f);
    }
    if (!transferred) {
        if (r.status) r.error = "http " + std::to_string(r.status);
        else if (req->timeoutMs > 0 && emscripten_get_now() - req->startedMs >= static_cast<double>(req->timeoutMs))
            r.error = "timeout";
        else r.error = "connect failed";   // the browser tells no more (refused, no network, CORS)
    } else if (f->status < 200 || f->status > 299) {
        r.error = "http " + std::to_string(f->status);
    } else if (static_cast<std::int64_t>(f->numBytes) > req->maxBytes) {
        r.error = "too large";
    } else if (!req->destPath.empty() && !replaceFile(req->destPath, req->id, f->data, f->numBytes)) {
        r.error = "write failed";
    } else {
        r.ok = true;
        if (!req->destPath.empty() && self->onFileReplaced) self->onFileReplaced();
    }
    closeTransfer(*req, f);
    self->finished(req, std::move(r));
}

void WebHttp::onProgress(emscripten_fetch_t* f) {
    auto* req = static_cast<Request*>(f->userData);
    if (!req || req->abandoned || req->closing) return;
    std::int64_t seen = static_cast<std::int64_t>(f->totalBytes > 0 ? f->totalBytes : f->dataOffset + f->numBytes);
    if (seen <= req->maxBytes) return;
    // Over the cap: report now and close the transfer from the next pump, outside this callback.
    WebHttp* self = req->owner;
    auto it = self->active_.find(req->id);
    if (it == self->active_.end()) return;
    req->abandoned = true;
    req->fetch = f;
    self->ready_.push_back({std::move(req->done), HttpResult{false, 0, "too large"}, std::move(req->answered)});
    self->abandoned_.push_back(std::move(it->second));
    self->active_.erase(it);
}

void WebHttp::pump() {
    std::vector<std::unique_ptr<Request>> closing;
    closing.swap(abandoned_);
    for (auto& req : closing)
        if (req->fetch) closeTransfer(*req, req->fetch);
    closing.clear();
    std::vector<Report> reports;
    reports.swap(ready_);
    for (Report& r : reports) {
        if (r.answered) r.answered(HttpAnswer{std::move(r.result), std::move(r.body), r.retryAfter});
        else if (r.done) r.done(r.result);
    }
}

}  // namespace platform
