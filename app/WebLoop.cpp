// In the browser the page owns the loop: the browser's frame callback runs one pass of the
// window loop, which steps the game at 60 Hz by the clock as the desktop's loop does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>

#include "app/OptionTable.h"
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
}  // namespace

int Runner::runInBrowser() {
    // Never returns: main's frame stays alive for the callbacks, and the browser calls back
    // once per displayed frame.
    emscripten_set_main_loop_arg(browserFrame, this, 0, 1);
    return 0;
}

}  // namespace app

// What the page asks the game before it starts it.
extern "C" {

// The command line's options, one a line: the name without its dashes, a tab, the name of its
// value (empty for a switch). The page passes on only these.
EMSCRIPTEN_KEEPALIVE const char* quillop_options() {
    static const std::string text = [] {
        std::string t;
        for (const app::OptionDoc& o : app::optionTable())
            t += std::string(o.name.substr(o.name.rfind("--", 0) == 0 ? 2 : 0)) + "\t" + std::string(o.argument) + "\n";
        return t;
    }();
    return text.c_str();
}

// The image density (1 to 4) the game picks for a screen of that many pixels: the page
// downloads that one only.
EMSCRIPTEN_KEEPALIVE int quillop_image_variant(int pixelWidth, int pixelHeight) {
    const game::ContentArea area = game::contentAreaFor(pixelWidth, pixelHeight);
    return platform::imageVariantFor(std::min(pixelWidth / area.width, pixelHeight / area.height));
}
}
