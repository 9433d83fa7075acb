#pragma once
// Game controllers: every one SDL's controller layer recognises (its mapping database, or the
// standard gamepad of a browser), plugged in before or during the game. Their buttons come out
// as names the runner turns into the keys the screens already answer; the left stick points
// as the D-pad does, with a dead zone and a repeat like a held key.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"

namespace platform {

// Where SDL has no motor for a controller, the side's own way to shake it, found by the
// controller's name (the browser's gamepad API); nothing on the desktop.
void rumbleBeyondSdl(const char* name, int ms);

}  // namespace platform

namespace app {

// The buttons the game uses, by the names scripts give them: "a", "b", "start", "up",
// "down", "left", "right". False (or nullptr) for any other.
bool padButtonOf(const std::string& name, SDL_GameControllerButton& out);
const char* padButtonName(SDL_GameControllerButton b);

class Gamepads : public platform::Rumble {
public:
    // Stick travel is SDL's, -32768..32767. Inside the dead zone the stick is centred; it
    // points once it is pushed past kPush and stays pointing until it is back in the dead zone,
    // so a stick resting near the edge does not chatter.
    static constexpr int kDeadZone = 8000;
    static constexpr int kPush = 16000;
    static constexpr std::int64_t kFirstRepeatMs = 400, kRepeatMs = 120;

    // virtualOnly: only SDL's virtual controllers count, so that a headless run follows from
    // its own inputs and not from whatever is plugged into the machine.
    explicit Gamepads(bool virtualOnly);
    ~Gamepads() override;
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // The controllers' events since the last call, then the stick repeats due at `clockMs`.
    // pump: ask SDL for new events first; a window's loop has already asked this frame.
    void poll(std::int64_t clockMs, bool pump = true);
    // Whether a controller may press something now: one is open, or one on SDL's virtual
    // driver is plugged in and not taken up yet (it is there at once, without a pump).
    bool live() const;
    // A controller's event that a loop took off SDL's queue itself (the window's), kept for
    // the next poll so that it is handled in its turn; any other event is left alone.
    void take(const SDL_Event& e);
    std::size_t count() const { return pads_.size(); }
    // Shakes the controller last used, where it has a motor.
    void rumble(int ms) override;

    std::function<void(const std::string& button)> onPress;
    std::function<void()> onLost;   // an open controller went away

private:
    struct Pad {
        SDL_GameController* gc = nullptr;
        SDL_JoystickID id = -1;
        int x = 0, y = 0;          // the left stick
        std::string dir;           // where it points, "" centred
        std::int64_t nextAt = 0;   // its next repeat
    };
    void open(int deviceIndex);
    void event(const SDL_Event& e);
    void stick(Pad& p, std::int64_t clockMs);
    void press(const std::string& button);
    Pad* find(SDL_JoystickID id);

    bool virtualOnly_;
    bool ok_ = false;
    std::vector<Pad> pads_;
    std::vector<SDL_Event> taken_;
    SDL_JoystickID last_ = -1;
};

// A controller on SDL's virtual driver: the script's `pad` lines and the tests plug one in,
// and its buttons reach the game exactly as a real controller's do.
class VirtualPad {
public:
    VirtualPad();
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ok() const { return joystick_ != nullptr; }
    void press(SDL_GameControllerButton b);   // down now, up at the next update
    void hold(SDL_GameControllerButton b, bool down);
    void tilt(SDL_GameControllerAxis a, int value);
    int rumbles() const { return rumbles_; }   // shakes asked of its motor

private:
    static int SDLCALL onRumble(void* self, Uint16 low, Uint16 high);
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
    int rumbles_ = 0;
};

}  // namespace app
