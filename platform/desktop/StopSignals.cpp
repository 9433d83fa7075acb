#include "platform/desktop/StopSignals.h"

#include <SDL.h>

#include <csignal>

namespace platform {

namespace {
volatile std::sig_atomic_t gStop = 0;
extern "C" void onStop(int sig) { gStop = sig; }
}  // namespace

void catchStopSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef __EMSCRIPTEN__
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    // One-shot: the next one takes the default action, so a stuck exit can still be stopped.
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
#endif
}

int stopSignal() { return gStop; }

}  // namespace platform
