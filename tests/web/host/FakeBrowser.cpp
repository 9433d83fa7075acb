/*
 * Implements the browser's fetch calls, clock and page functions over one shared Browser object.
 * emscripten_fetch() files a Transfer there and returns its handle; the test then plays the
 * network with progress(), succeed() or fail(), which fill in the handle and run the callback the
 * code gave. Transfers stay listed after their close until reset(), so a late or repeated use can
 * be found and counted.
 */
#include <algorithm>
#include "FakeBrowser.h"

#include <cstring>
#include <regex>

#include <emscripten/emscripten.h>

namespace fakebrowser {

namespace {
constexpr unsigned short kDone = 4;

Transfer* find(emscripten_fetch_t* f) {
    for (auto& t : browser().transfers)
        if (t->fetch.get() == f) return t.get();
    return nullptr;
}

// The browser calls nothing on a closed transfer; a test that asks it to is a test's mistake.
bool open(Transfer& t) {
    if (!t.closed) return true;
    ++browser().misuse;
    return false;
}
}  // namespace

Browser& browser() {
    static Browser b;
    return b;
}

// Frees the old transfers with the old browser, so references from last() and fetch handles taken
// before it are dangling afterwards.
void reset() { browser() = Browser{}; }

Transfer& last() { return *browser().transfers.back(); }

void progress(Transfer& t, std::uint64_t loaded, std::uint64_t total) {
    if (!open(t)) return;
    emscripten_fetch_t* f = t.fetch.get();
    f->readyState = 3;
    f->status = 200;
    f->dataOffset = 0;
    f->numBytes = loaded;
    f->totalBytes = total;
    if (f->attr.onprogress) f->attr.onprogress(f);
}

void succeed(Transfer& t, unsigned short status, const std::string& body) {
    if (!open(t)) return;
    emscripten_fetch_t* f = t.fetch.get();
    t.body = body;
    f->data = t.body.data();
    f->numBytes = t.body.size();
    f->dataOffset = 0;
    f->totalBytes = t.body.size();
    // State and status go in before the callback, since the code may close the transfer from
    // inside it: with the state not yet at 4 that close would count as an abort.
    f->readyState = kDone;
    f->status = status;
    if (f->attr.onsuccess) f->attr.onsuccess(f);
}

void fail(Transfer& t, unsigned short status) {
    if (!open(t)) return;
    emscripten_fetch_t* f = t.fetch.get();
    f->numBytes = 0;
    f->readyState = kDone;
    f->status = status;
    if (f->attr.onerror) f->attr.onerror(f);
}

}  // namespace fakebrowser

using fakebrowser::browser;

extern "C" {

double emscripten_get_now(void) { return browser().now; }

void emscripten_fetch_attr_init(emscripten_fetch_attr_t* attr) { std::memset(attr, 0, sizeof *attr); }

emscripten_fetch_t* emscripten_fetch(emscripten_fetch_attr_t* attr, const char* url) {
    auto t = std::make_unique<fakebrowser::Transfer>();
    t->fetch = std::make_unique<emscripten_fetch_t>();
    emscripten_fetch_t* f = t->fetch.get();
    std::memset(f, 0, sizeof *f);
    // Numbers begin at 1, as 0 marks a closed transfer.
    f->id = static_cast<unsigned int>(browser().transfers.size() + 1);
    f->userData = attr->userData;
    f->attr = *attr;
    f->readyState = 1;
    t->url = url;
    t->method = attr->requestMethod;
    t->timeoutMs = attr->timeoutMSecs;
    for (const char* const* h = attr->requestHeaders; h && *h; ++h) t->headers.emplace_back(*h);
    if (attr->requestData) t->requestBody.assign(attr->requestData, attr->requestDataSize);
    // Points into the Transfer's own string. The Transfer lives on the heap, so the move of its
    // owner into the list leaves the address good.
    f->url = t->url.c_str();
    browser().transfers.push_back(std::move(t));
    if (browser().refuseNext) {
        browser().refuseNext = false;
        // The transfer is already listed, which last() needs, and onerror runs before the caller
        // has the return value.
        fakebrowser::fail(fakebrowser::last(), 0);
    }
    return f;
}

size_t emscripten_fetch_get_response_headers_length(emscripten_fetch_t* f) {
    fakebrowser::Transfer* t = fakebrowser::find(f);
    return t ? t->responseHeaders.size() : 0;
}

size_t emscripten_fetch_get_response_headers(emscripten_fetch_t* f, char* dst, size_t dstSizeBytes) {
    fakebrowser::Transfer* t = fakebrowser::find(f);
    if (!t || dstSizeBytes == 0) return 0;
    // One byte is kept for the terminator: 10 bytes of headers into room for 5 copies 4 and
    // returns 5.
    const size_t n = std::min(t->responseHeaders.size(), dstSizeBytes - 1);
    std::memcpy(dst, t->responseHeaders.data(), n);
    dst[n] = '\0';
    return n + 1;
}

int emscripten_fetch_close(emscripten_fetch_t* f) {
    if (!f) return 0;
    fakebrowser::Transfer* t = fakebrowser::find(f);
    // A close of a closed (freed) transfer, or a second close from inside the first one's abort
    // report (which in a browser calls the report again, for ever).
    if (!t || t->closed || f->id == 0) {
        ++browser().misuse;
        return -5;
    }
    if (f->readyState != 4) {
        ++t->aborts;
        if (t->aborts > 1) {
            ++browser().misuse;
            return -5;
        }
        f->status = 65535;
        if (f->attr.onerror) f->attr.onerror(f);
    }
    // Set after the report, so a close made from inside onerror gets past the closed check above
    // and is caught by the abort count.
    t->closed = true;
    f->id = 0;
    return 0;
}

// The page's side of the browser backend.
void persistDataRoot() { ++browser().persists; }

int userAgentIsAndroid() { return browser().userAgent.find("Android") != std::string::npos ? 1 : 0; }

char* userAgentAndroidVersion() {
    std::smatch m;
    const std::regex re("Android +([0-9.]+)", std::regex::icase);
    const std::string v = std::regex_search(browser().userAgent, m, re) ? m[1].str() : std::string();
    char* out = static_cast<char*>(std::malloc(v.size() + 1));
    std::memcpy(out, v.c_str(), v.size() + 1);
    return out;
}

}  // extern "C"
