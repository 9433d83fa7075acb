// In the browser the page owns the loop: the browser's frame callback runs one pass of the
// window loop, which steps the game at 60 Hz by the clock as the desktop's loop does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "app/Runner.h"
#include "game/helpers/device.h"
#include "platform/desktop/SdlCanvas.h"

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

// The page fetches a rare file (the CJK font) only when a text first needs it; it answers at
// once from the service worker's cache or the network.
EM_JS(int, pageFetchFile, (const char* path), {
    return Module.quillopFetchNow ? Module.quillopFetchNow(UTF8ToString(path)) : 0;
});
}  // namespace

int Runner::runInBrowser() {
    if (canvas_) canvas_->fetchFont = [](const std::string& path) { return pageFetchFile(path.c_str()) != 0; };
    // Never returns: main's frame stays alive for the callbacks, and the browser calls back
    // once per displayed frame.
    emscripten_set_main_loop_arg(browserFrame, this, 0, 1);
    return 0;
}

}  // namespace app

// What the page asks the game before it starts it.
extern "C" {

// The command line's options as --help lists them: the page passes on only these.
EMSCRIPTEN_KEEPALIVE const char* quillop_usage() {
    static const std::string text = app::usage();
    return text.c_str();
}

// The image density (1 to 4) the game picks for a screen of that many pixels: the page
// downloads that one only.
EMSCRIPTEN_KEEPALIVE int quillop_image_variant(int pixelWidth, int pixelHeight) {
    const game::ContentArea area = game::contentAreaFor(pixelWidth, pixelHeight);
    return platform::imageVariantFor(std::min(pixelWidth / area.width, pixelHeight / area.height));
}
}
