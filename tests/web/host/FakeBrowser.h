#pragma once
// The browser as the browser build's C++ meets it, played by a test: its clock, its fetch
// transfers (which the test answers, fails or feeds progress) and the page's storage hook.
// Transfers behave as the browser's do where the code relies on it: a close of a transfer
// still running reports an abort to its onerror from inside the close; a closed transfer is
// freed, so touching it again is counted as misuse here instead of crashing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <emscripten/fetch.h>

namespace fakebrowser {

struct Transfer {
    std::unique_ptr<emscripten_fetch_t> fetch;
    std::string url, method;
    unsigned long timeoutMs = 0;
    std::string body;
    std::vector<std::string> headers;   // name, value, name, value ... as the request gave them
    std::string requestBody;
    std::string responseHeaders;        // "Name: value\r\n" lines the test answers with
    bool closed = false;
    int aborts = 0;   // closes while it was running
};

struct Browser {
    double now = 1000;          // emscripten_get_now, ms
    bool refuseNext = false;    // the next fetch fails inside emscripten_fetch, as a refused address does
    std::vector<std::unique_ptr<Transfer>> transfers;
    int misuse = 0;             // a close of a closed transfer, a close inside its own close
    int persists = 0;           // the page's storage write-through was asked for
    std::string userAgent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120";
};

Browser& browser();
void reset();   // a fresh browser for the next test
Transfer& last();

// The network's side of a running transfer.
void progress(Transfer& t, std::uint64_t loaded, std::uint64_t total);
void succeed(Transfer& t, unsigned short status, const std::string& body);
void fail(Transfer& t, unsigned short status);

}  // namespace fakebrowser
