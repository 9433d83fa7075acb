#include <emscripten/emscripten.h>

#include "platform/sdl/Gamepads.h"

// SDL's browser driver has no motor of its own; the page's gamepad API may (vibrationActuator).
// The driver names a controller by the gamepad's id, which is how it is found here.
EM_JS(void, browserRumble, (const char* id, int ms), {
    try {
        var name = UTF8ToString(id);
        var pads = navigator.getGamepads ? navigator.getGamepads() : [];
        for (var i = 0; i < pads.length; i++) {
            var p = pads[i];
            if (p && p.id === name && p.vibrationActuator && p.vibrationActuator.playEffect)
                Promise.resolve(p.vibrationActuator.playEffect("dual-rumble", {duration: ms, strongMagnitude: 0.75,
                                                                              weakMagnitude: 0.75})).catch(function() {});
        }
    } catch (e) {
    }
});

namespace platform {

void rumbleBeyondSdl(const char* name, int ms) { browserRumble(name, ms); }

}  // namespace platform
