#pragma once
// A host stand-in for the few browser runtime calls the browser build's C++ makes, so that code
// compiles and runs in the normal test run. Not the browser's header: only what the game uses,
// declared from its calls. A JavaScript function (EM_JS) becomes a C function that a test may
// define; without one it does nothing and returns a zero value.
#include <stdlib.h>

#include <type_traits>

namespace quillop_host {
template <class T>
T zero() {
    if constexpr (!std::is_void_v<T>) return T{};
}
}  // namespace quillop_host

extern "C" double emscripten_get_now(void);

#define QUILLOP_HOST_PRAGMA(x) _Pragma(#x)
#define EM_JS(ret, name, params, ...)                                            \
    QUILLOP_HOST_PRAGMA(GCC diagnostic push)                                     \
    QUILLOP_HOST_PRAGMA(GCC diagnostic ignored "-Wunused-parameter")             \
    extern "C" __attribute__((weak)) ret name params { return quillop_host::zero<ret>(); }           \
    QUILLOP_HOST_PRAGMA(GCC diagnostic pop)                                      \
    static_assert(true)

#define EM_ASM(...) ((void)0)
#define EM_ASM_INT(...) 0
