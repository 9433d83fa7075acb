/*
 * Declares the settings and the handle of a fetch with the C calls on them; userData goes from the
 * settings to the handle, so a callback can find the object that asked.
 */
#pragma once
// Host stand-in of the browser's fetch as the browser build's HTTP uses it (see emscripten.h).
// tests/web/host/FakeBrowser.h drives the transfers.
#include <cstddef>
#include <stdint.h>

struct emscripten_fetch_t;
using em_fetch_callback = void (*)(emscripten_fetch_t*);

struct emscripten_fetch_attr_t {
    char requestMethod[32];
    void* userData;
    em_fetch_callback onsuccess;
    em_fetch_callback onerror;
    em_fetch_callback onprogress;
    uint32_t attributes;
    unsigned long timeoutMSecs;
    // Name and value strings by turns, ended by a null pointer; null when there are no headers.
    const char* const* requestHeaders;
    const char* requestData;
    size_t requestDataSize;
};

struct emscripten_fetch_t {
    unsigned int id;
    void* userData;
    const char* url;
    const char* data;
    uint64_t numBytes;
    uint64_t dataOffset;
    uint64_t totalBytes;
    unsigned short readyState;
    unsigned short status;
    // The transfer's own copy, so the caller's settings struct may go once the fetch has started.
    emscripten_fetch_attr_t attr;
};

#define EMSCRIPTEN_FETCH_LOAD_TO_MEMORY 1

extern "C" {
void emscripten_fetch_attr_init(emscripten_fetch_attr_t* attr);
emscripten_fetch_t* emscripten_fetch(emscripten_fetch_attr_t* attr, const char* url);
int emscripten_fetch_close(emscripten_fetch_t* fetch);
size_t emscripten_fetch_get_response_headers_length(emscripten_fetch_t* fetch);
size_t emscripten_fetch_get_response_headers(emscripten_fetch_t* fetch, char* dst, size_t dstSizeBytes);
}
