#include <SDL.h>

#include "platform/sdl/StopSignals.h"

namespace platform {

// A page gets no signals: only SDL's own handlers are kept out, as on the desktop.
void catchStopSignals() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

}  // namespace platform
