#include <SDL.h>

#include <csignal>
#include <initializer_list>

#include "platform/sdl/StopSignals.h"

namespace platform {

namespace {
extern "C" void onStop(int sig) { stopAsked(sig); }
}  // namespace

void catchStopSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction sa {};
    sa.sa_handler = onStop;
    // Each waits while another is handled, so the first to come is the one that counts.
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

}  // namespace platform
