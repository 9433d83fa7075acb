#include "app/ScriptPlayer.h"

#include <cstdio>

#include "platform/sdl/Gamepads.h"
#include "app/Runner.h"

namespace app {

ScriptPlayer::ScriptPlayer(Runner& runner, std::vector<ScriptEvent> events) : runner_(runner), events_(std::move(events)) {}

ScriptPlayer::~ScriptPlayer() = default;

void ScriptPlayer::playDue() {
    while (next_ < events_.size() && events_[next_].at <= runner_.clock()) {
        const ScriptEvent& ev = events_[next_++];
        if (ev.kind == "tap") runner_.tap(ev.x, ev.y);
        else if (ev.kind == "key") runner_.key(ev.arg);
        else if (ev.kind == "text") runner_.typeText(ev.arg);
        else if (ev.kind == "pad") pad(ev.arg);
        else if (ev.kind == "suspend") runner_.suspend();
        else if (ev.kind == "resume") runner_.resume();
        else if (ev.kind == "screenshot") {
            if (!runner_.screenshot(ev.arg)) {
                std::fprintf(stderr, "quillop: could not save screenshot %s\n", ev.arg.c_str());
                failedScreenshots_ = true;
            }
        }
    }
}

// The script's controller is one on SDL's virtual driver, so its presses take a real
// controller's road: SDL's queue, then whichever loop reads it. Its first line plugs it in.
void ScriptPlayer::pad(const std::string& what) {
    if (what == "unplug") {
        pad_.reset();
        return;
    }
    if (!pad_) {
        pad_ = std::make_unique<VirtualPad>();
        // Taken up at once, as a controller plugged in a moment before its first press would be.
        if (Gamepads* pads = runner_.gamepads()) pads->poll(runner_.clock());
    }
    SDL_GameControllerButton b;
    if (padButtonOf(what, b)) pad_->press(b);
}

}  // namespace app
