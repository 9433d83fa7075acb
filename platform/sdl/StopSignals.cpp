#include "platform/sdl/StopSignals.h"

#include <unistd.h>

#include <csignal>

namespace platform {

namespace {
volatile std::sig_atomic_t gStop = 0;
volatile std::sig_atomic_t gSaved = 0;
}  // namespace

void stopAsked(int sig) {
    // The first one asks for the normal exit. `timeout` sends its TERM to the game and to
    // the game's group, so a second one often arrives at once: it must not cut the record's
    // save short. Once that is done, a later one ends a stuck exit at once.
    if (gStop == 0) gStop = sig;
    else if (gSaved) _exit(128 + sig);
}

int stopSignal() { return gStop; }

void stopSaved() { gSaved = 1; }

}  // namespace platform
