#include "platform/sdl/Gamepads.h"

namespace platform {

// SDL drives every motor the desktop has.
void rumbleBeyondSdl(const char*, int) {}

}  // namespace platform
