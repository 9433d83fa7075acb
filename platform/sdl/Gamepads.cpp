#include "platform/sdl/Gamepads.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace app {

namespace {
struct ButtonName {
    SDL_GameControllerButton button;
    const char* name;
};
constexpr ButtonName kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, "a"},           {SDL_CONTROLLER_BUTTON_B, "b"},
    {SDL_CONTROLLER_BUTTON_START, "start"},   {SDL_CONTROLLER_BUTTON_DPAD_UP, "up"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "down"}, {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "left"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "right"},
};
}  // namespace

bool padButtonOf(const std::string& name, SDL_GameControllerButton& out) {
    for (const auto& b : kButtons)
        if (name == b.name) {
            out = b.button;
            return true;
        }
    return false;
}

const char* padButtonName(SDL_GameControllerButton button) {
    for (const auto& b : kButtons)
        if (b.button == button) return b.name;
    return nullptr;
}

// ---------------------------------------------------------------- the controllers

Gamepads::Gamepads(bool virtualOnly) : virtualOnly_(virtualOnly) {
    // Whether the game is in front is the runner's to say (an app in the background gets no
    // input), not SDL's guess from the keyboard focus, which a browser tab may not have while
    // it is in front and its gamepad in the player's hands.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ok_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!ok_) return;
    // What an earlier game in this process left queued is not ours; what is plugged in now is.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) open(i);
}

Gamepads::~Gamepads() {
    for (Pad& p : pads_) SDL_GameControllerClose(p.gc);
    if (ok_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

Gamepads::Pad* Gamepads::find(SDL_JoystickID id) {
    auto it = std::find_if(pads_.begin(), pads_.end(), [&](const Pad& p) { return p.id == id; });
    return it == pads_.end() ? nullptr : &*it;
}

void Gamepads::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    if (virtualOnly_ && !SDL_JoystickIsVirtual(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || find(id)) return;
    if (SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex)) pads_.push_back({gc, id});
}

void Gamepads::take(const SDL_Event& e) {
    if (e.type >= SDL_CONTROLLERAXISMOTION && e.type <= SDL_CONTROLLERSENSORUPDATE) taken_.push_back(e);
}

bool Gamepads::live() const {
    if (!ok_) return false;
    if (!pads_.empty()) return true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickIsVirtual(i)) return true;
    return false;
}

void Gamepads::poll(std::int64_t clockMs, bool pump) {
    if (!ok_) return;
    std::vector<SDL_Event> taken;
    taken.swap(taken_);
    for (const SDL_Event& e : taken) event(e);
    if (pump) {
        SDL_PumpEvents();
        SDL_Event evs[32];
        int n;
        while ((n = SDL_PeepEvents(evs, static_cast<int>(std::size(evs)), SDL_GETEVENT, SDL_CONTROLLERAXISMOTION,
                                   SDL_CONTROLLERSENSORUPDATE)) > 0)
            for (int i = 0; i < n; ++i) event(evs[i]);
        // The raw joystick events under them are read by no one, and headless nothing else
        // would ever take them off the queue.
        SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_JOYBATTERYUPDATED);
    }
    // After the whole batch, so a diagonal push is one direction and not two.
    for (std::size_t i = 0; i < pads_.size(); ++i) stick(pads_[i], clockMs);
}

void Gamepads::event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: open(e.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            Pad* p = find(e.cdevice.which);
            if (!p) break;
            SDL_GameControllerClose(p->gc);
            pads_.erase(pads_.begin() + (p - pads_.data()));
            if (onLost) onLost();
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN: {
            if (!find(e.cbutton.which)) break;
            last_ = e.cbutton.which;
            if (const char* name = padButtonName(static_cast<SDL_GameControllerButton>(e.cbutton.button))) press(name);
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            Pad* p = find(e.caxis.which);
            if (!p) break;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) p->x = e.caxis.value;
            else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) p->y = e.caxis.value;
            break;
        }
        default: break;
    }
}

void Gamepads::stick(Pad& p, std::int64_t clockMs) {
    const int ax = std::abs(p.x), ay = std::abs(p.y);
    std::string dir;
    if (std::max(ax, ay) > (p.dir.empty() ? kPush : kDeadZone))
        dir = ax >= ay ? (p.x > 0 ? "right" : "left") : (p.y > 0 ? "down" : "up");
    if (dir != p.dir) {
        p.dir = dir;
        if (dir.empty()) return;
        last_ = p.id;
        p.nextAt = clockMs + kFirstRepeatMs;
        press(dir);
        return;
    }
    if (dir.empty() || clockMs < p.nextAt) return;
    // A held key's cadence; after a stall (a suspended app) one repeat, not a burst.
    p.nextAt = clockMs - p.nextAt >= kRepeatMs ? clockMs + kRepeatMs : p.nextAt + kRepeatMs;
    press(dir);
}

void Gamepads::press(const std::string& button) {
    if (onPress) onPress(button);
}

void Gamepads::rumble(int ms) {
    Pad* p = find(last_);
    if (!p || SDL_GameControllerRumble(p->gc, 0xc000, 0xc000, static_cast<Uint32>(ms)) == 0) return;
    if (const char* id = SDL_JoystickName(SDL_GameControllerGetJoystick(p->gc))) platform::rumbleBeyondSdl(id, ms);
}

// ---------------------------------------------------------------- a virtual controller

VirtualPad::VirtualPad() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Every button and axis of a standard controller, so SDL maps it as one by itself.
    d.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    d.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    d.name = "Quillop virtual controller";
    d.userdata = this;
    d.Rumble = &VirtualPad::onRumble;
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0) return;
    id_ = SDL_JoystickGetDeviceInstanceID(index);
    joystick_ = SDL_JoystickOpen(index);
}

VirtualPad::~VirtualPad() {
    if (joystick_) SDL_JoystickClose(joystick_);
    // Device indices move as controllers come and go; the instance id does not.
    for (int i = 0; id_ >= 0 && i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void VirtualPad::press(SDL_GameControllerButton b) {
    hold(b, true);
    SDL_JoystickUpdate();   // the press is an event before the release is set
    hold(b, false);
}

void VirtualPad::hold(SDL_GameControllerButton b, bool down) {
    if (joystick_) SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0);
}

void VirtualPad::tilt(SDL_GameControllerAxis a, int value) {
    if (joystick_) SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

int SDLCALL VirtualPad::onRumble(void* self, Uint16 low, Uint16 high) {
    // The motor is also told to stop when a shake's time is up: only a start counts.
    if (low || high) ++static_cast<VirtualPad*>(self)->rumbles_;
    return 0;
}

}  // namespace app
