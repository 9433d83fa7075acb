// The desktop's front end: the start in a row, then the window loop or the headless loop.
#include <SDL.h>

#include <cstdlib>

#include "app/FrontEnd.h"
#include "app/MessageWindow.h"
#include "app/Session.h"

namespace app {

void chooseVideoDriver() {
    // Outside a Wayland session its probe only prints noise; leave it out (SDL_VIDEODRIVER
    // still wins).
    if (const char* v = SDL_getenv("SDL_VIDEODRIVER"); v && !*v) unsetenv("SDL_VIDEODRIVER");
    if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
}

int runSession(std::unique_ptr<Session> session) {
    while (session->startStep()) {
    }
    Runner& runner = session->runner;
    if (session->failed()) {
        // Started from a desktop menu, a second copy has no terminal to speak on: where a
        // window would have opened, the same sentence shows in a message box.
        if (runner.exitCode() == ExitCode::DataInUse && !runner.options().headless && !runner.noDisplay())
            showMessageWindow("Quillop", runner.error());
        return session->failureStatus();
    }
    return runner.run();
}

}  // namespace app
