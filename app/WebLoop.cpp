// In the browser the page owns the loop: the browser's frame callback runs one pass of the
// window loop, which steps the game at 60 Hz by the clock as the desktop's loop does.
#include <emscripten/emscripten.h>

#include "app/Runner.h"

namespace app {

namespace {
void browserFrame(void* arg) {
    auto* runner = static_cast<Runner*>(arg);
    if (runner->frame()) return;
    emscripten_cancel_main_loop();
    runner->finish();
    EM_ASM({
        if (Module.quillopExited) Module.quillopExited();
    });
}
}  // namespace

int Runner::runInBrowser() {
    // Never returns: main's frame stays alive for the callbacks, and the browser calls back
    // once per displayed frame.
    emscripten_set_main_loop_arg(browserFrame, this, 0, 1);
    return 0;
}

}  // namespace app
