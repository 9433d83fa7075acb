#include "platform/desktop/StopSignals.h"

#include <SDL.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace platform {

namespace {
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gSaved = 0;
extern "C" void onStop(int sig) {
    // The first one asks for the normal exit. `timeout` sends its TERM to the game and to
    // the game's group, so a second one often arrives at once: it must not cut the record's
    // save short. Once that is done, a later one ends a stuck exit at once.
    if (gStop == 0) gStop = sig;
    else if (gSaved) _exit(128 + sig);
}
}  // namespace

void catchStopSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifndef __EMSCRIPTEN__
    struct sigaction sa {};
    sa.sa_handler = onStop;
    // Each waits while another is handled, so the first to come is the one that counts.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
#endif
}

int stopSignal() { return gStop; }

void stopSaved() { gSaved = 1; }

}  // namespace platform
