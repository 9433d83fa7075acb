#pragma once
// The window loop above the runner: the window's events become the runner's taps, keys and
// suspends; the clock steps the game; a frame is drawn and presented when one changed.
#include <SDL.h>

#include <cstdint>

namespace app {

class Runner;

class WindowLoop {
public:
    explicit WindowLoop(Runner& runner);

    // One pass: events, the steps the clock asks for, a frame when one changed the game.
    // False when the loop must end.
    bool frame();
    // Passes until the loop ends, sleeping between them; then the runner's end. Returns the
    // exit status. (The browser calls frame() from its own frame callback instead.)
    int run();
    std::uint64_t presents() const { return presents_; }   // frames the window was shown

private:
    bool pollWindow();   // false when the window was closed
    void windowEvent(const SDL_WindowEvent& w);
    void toggleFullscreen();
    void windowPointToContent(int wx, int wy, double& cx, double& cy);

    Runner& runner_;
    bool drew_ = false;   // the last pass drew a frame
    std::uint64_t presents_ = 0;
    bool minimized_ = false, hidden_ = false, unfocused_ = false;
};

}  // namespace app
