/*
 * Drives the runner from an SDL window. Each pass drains SDL's queue into calls on the runner and
 * its engine, steps the game up to the monotonic clock, then draws if a step ran or a redraw was
 * asked for. Passes are paced by the display's sync or by a wait that input cuts short. A window
 * that is minimised, hidden or unfocused suspends the runner.
 */
#include "app/WindowLoop.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/sdl/Gamepads.h"
#include "app/Runner.h"
#include "platform/sdl/SdlCanvas.h"

namespace app {

WindowLoop::WindowLoop(Runner& runner) : runner_(runner) {}

bool WindowLoop::frame() {
    if (runner_.over()) return false;
    if (!pollWindow()) return false;
    const int stepped = runner_.stepTo(monotonicUs(), true);
    const Options& o = runner_.options();
    if (o.runFor >= 0 && runner_.clock() >= o.runFor) return false;
    // A frame only when something visible changed (or the window lost its pixels): a
    // frozen, idle or steady pass draws and presents nothing.
    drew_ = false;
    // Taken before the test below, not inside it: behind the || it would be skipped whenever a
    // step ran, and the request would force a full draw on a later pass.
    const bool full = runner_.takeRedraw();
    if (stepped > 0 || full) {
        if (runner_.renderFrame(full)) {
            SDL_RenderPresent(runner_.renderer());
            ++presents_;
            drew_ = true;
        }
    }
    return true;
}

int WindowLoop::run() {
    while (frame()) {
        // Vsync paced the pass that drew; otherwise sleep to the next step, waking for input.
        if (!(drew_ && runner_.vsync())) {
            const std::int64_t us = runner_.usToNextStep();
            // Rounded up to whole milliseconds: 400 us waits 1 ms, where rounding down would give
            // 0 and spin. The null pointer leaves the event that ends the wait in the queue for
            // pollWindow().
            if (us > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>((us + 999) / 1000));
        }
    }
    runner_.finish();
    return runner_.exitStatus();
}

// Goes from window points to renderer pixels, then to content units. With an 800 point window over
// 1600 pixels, a content rect at x 40 and scale 2, wx 100 becomes pixel 200 and cx 80. A point
// beside the content is not clamped.
void WindowLoop::windowPointToContent(int wx, int wy, double& cx, double& cy) {
    int ww = 1, wh = 1, pw = 1, ph = 1;
    SDL_GetWindowSize(runner_.window(), &ww, &wh);
    SDL_GetRendererOutputSize(runner_.renderer(), &pw, &ph);
    double px = wx * static_cast<double>(pw) / ww, py = wy * static_cast<double>(ph) / wh;
    SDL_Rect cr = runner_.canvas()->contentRect();
    cx = (px - cr.x) / runner_.canvas()->scale();
    cy = (py - cr.y) / runner_.canvas()->scale();
}

static std::string keyName(SDL_Keycode k, Uint16 mod) {
    switch (k) {
        // Backwards through the controls, as the scripts' "shift+tab" does.
        case SDLK_TAB: return (mod & KMOD_SHIFT) ? "shift+tab" : "tab";
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return "back";
        case SDLK_b: return "b";
        // A keyboard's pause, also on keyboards without the Pause key.
        case SDLK_PAUSE:
        case SDLK_p: return "pause";
        case SDLK_SPACE: return "space";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "enter";
        case SDLK_VOLUMEUP: return "volumeUp";
        case SDLK_VOLUMEDOWN: return "volumeDown";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        // Other keys go by SDL's own name in lower case: F5 becomes "f5".
        default: {
            std::string n = SDL_GetKeyName(k);
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
            return n;
        }
    }
}

void WindowLoop::toggleFullscreen() {
    // SDL_WINDOW_FULLSCREEN_DESKTOP includes the SDL_WINDOW_FULLSCREEN bit, so this test also sees
    // the mode set below.
    const bool full = SDL_GetWindowFlags(runner_.window()) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(runner_.window(), full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    runner_.redraw();
}

// Away (minimised, hidden or without the keyboard focus) is the desktop's background.
void WindowLoop::windowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: minimized_ = false; break;
        case SDL_WINDOWEVENT_HIDDEN: hidden_ = true; break;
        case SDL_WINDOWEVENT_SHOWN: hidden_ = false; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
        case SDL_WINDOWEVENT_EXPOSED:
        // Neither event changes whether the player is away, so both return before the suspend or
        // resume below.
        case SDL_WINDOWEVENT_SIZE_CHANGED: runner_.redraw(); return;
        default: return;
    }
    // Each cause has its own flag: a window restored but still without focus stays suspended until
    // the focus is back too.
    if (minimized_ || hidden_ || unfocused_) runner_.suspend();
    else runner_.resume();
    runner_.redraw();
}

bool WindowLoop::pollWindow() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_MOUSEBUTTONDOWN:
                // SDL can also report a touch as a mouse press; that copy is left out because
                // SDL_FINGERDOWN already taps for it.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    double x, y;
                    windowPointToContent(e.button.x, e.button.y, x, y);
                    runner_.tap(x, y);
                }
                break;
            case SDL_FINGERDOWN: {
                int ww, wh;
                SDL_GetWindowSize(runner_.window(), &ww, &wh);
                double x, y;
                // Finger positions are fractions of the window (0.5 of 800 is 400), so they are
                // scaled to window points first.
                windowPointToContent(static_cast<int>(e.tfinger.x * ww), static_cast<int>(e.tfinger.y * wh), x, y);
                runner_.tap(x, y);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Keycode k = e.key.keysym.sym;
                const bool fullscreenKey =
                    k == SDLK_F11 || ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && (e.key.keysym.mod & KMOD_ALT));
                if (fullscreenKey) {
                    // The window's own key: the game never sees it, so Alt+Enter is no tap.
                    if (e.type == SDL_KEYDOWN && !e.key.repeat) toggleFullscreen();
                    break;
                }
                // With repeats dropped, holding a key gives the game a single "down".
                if (e.key.repeat || runner_.suspended()) break;
                runner_.engine().key({keyName(k, e.key.keysym.mod), e.type == SDL_KEYDOWN ? "down" : "up"});
                break;
            }
            case SDL_TEXTINPUT: runner_.typeText(e.text.text); break;
            case SDL_WINDOWEVENT: windowEvent(e.window); break;
            case SDL_DROPFILE: {
                // The string is SDL's allocation and the receiver must free it, so the path is
                // copied first.
                const std::string path = e.drop.file ? e.drop.file : "";
                SDL_free(e.drop.file);
                if (!path.empty()) runner_.openFile(path);
                break;
            }
            default:
                if (Gamepads* pads = runner_.gamepads()) pads->take(e);   // a controller's: handled in its step
                break;
        }
    }
    return true;
}

}  // namespace app
