#include "platform/Backend.h"

#include "platform/desktop/CurlHttp.h"
#include "platform/FolderFiles.h"
#include "platform/desktop/DesktopUI.h"
#include "platform/sdl/SdlSystem.h"
#include "platform/standin/StandInShare.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

namespace platform {

void chooseVideoDriver() {
    // Outside a Wayland session its probe only prints noise; leave it out (SDL_VIDEODRIVER
    // still wins).
    if (const char* v = SDL_getenv("SDL_VIDEODRIVER"); v && !*v) unsetenv("SDL_VIDEODRIVER");
    if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
}

std::unique_ptr<SdlSystem> makeSystem() { return std::make_unique<SdlSystem>(); }

std::unique_ptr<FolderFiles> makeFiles(const std::string& root) { return std::make_unique<FolderFiles>(root); }

// QUILLOP_TEST_CA lets the tests' own game reach a local server under a certificate they made.
std::unique_ptr<Http> makeNetworkHttp() {
    const char* ca = std::getenv("QUILLOP_TEST_CA");
    return std::make_unique<CurlHttp>(ca ? std::string(ca) : std::string());
}

// An empty function on the desktop, so a caller has to test it before calling it.
std::function<bool(const std::string&)> missingAssetFetcher() { return {}; }

bool soundsInOneFormat() { return false; }

std::string pageOrigin() { return {}; }

std::function<bool()> soundHeldBack() { return {}; }

bool soundOpensWhenLetOut() { return false; }

std::unique_ptr<StandInShareSheet> makeShareSheet(engine::Engine& e, NativeUI& ui, const std::string& font) {
    return std::make_unique<StandInShareSheet>(e, ui, font);
}

std::unique_ptr<SdlUI> makeUI(engine::Engine& e, const std::string& font) {
    return std::make_unique<DesktopUI>(e, font);
}

}  // namespace platform
