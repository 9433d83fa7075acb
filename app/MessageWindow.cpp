/*
 * Shows one alert in a small SDL window that has an engine and canvas of its own, and blocks until
 * the alert is answered, the window is closed or a stop signal arrives. Each pass of the loop
 * draws a frame, waits briefly for an event and hands keys and left clicks to the engine; the
 * alert's callback sets the flag that ends the loop.
 */
#include "app/MessageWindow.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "engine/Engine.h"
#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlUI.h"
#include "platform/sdl/SdlCanvas.h"
#include "platform/sdl/StopSignals.h"

namespace app {

void showMessageWindow(const std::string& title, const std::string& message) {
    const std::string assets = platform::findAssetDir();
    if (assets.empty() || SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
    const int w = 320, h = 200;
    SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                       SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    // A machine without a usable accelerated renderer still gets the message, drawn in software.
    if (win && !r) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (r) {
        TTF_Init();
        IMG_Init(IMG_INIT_PNG);
        platform::SdlCanvas canvas(r, w, h, assets);
        engine::Engine e(w, h);
        e.setTextMetrics(&canvas.metrics());
        platform::SdlUI ui(e, "fluctuation_rg");
        bool done = false;
        ui.showAlert(title, message, {"OK"}, [&](int) { done = true; });
        e.keyFocus().key("tab");   // the ring on OK: Enter and Space press it at once
        // A TERM or INT closes it as it closes the game's own window.
        while (!done && !platform::stopSignal()) {
            int pw = w, ph = h;
            SDL_GetRendererOutputSize(r, &pw, &ph);
            canvas.setOutputSize(pw, ph);
            e.render(canvas, true);
            SDL_RenderPresent(r);
            SDL_Event ev;
            // With no event for 200 ms the loop starts again, so a stop signal is noticed without
            // any input.
            if (!SDL_WaitEventTimeout(&ev, 200)) continue;
            if (ev.type == SDL_QUIT || (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_CLOSE)) break;
            if (ev.type == SDL_KEYDOWN) {
                const SDL_Keycode k = ev.key.keysym.sym;
                if (k == SDLK_ESCAPE) e.key({"back", "down"});
                else if (k == SDLK_RETURN || k == SDLK_KP_ENTER) e.key({"enter", "down"});
                else if (k == SDLK_SPACE) e.key({"space", "down"});
            } else if (ev.type == SDL_MOUSEBUTTONDOWN && ev.button.button == SDL_BUTTON_LEFT) {
                int ww = w, wh = h;
                SDL_GetWindowSize(win, &ww, &wh);
                const SDL_Rect cr = canvas.contentRect();
                // Clicks arrive in window units, the canvas works in output pixels: with a
                // 640-pixel output for the 320-unit window, x = 100 becomes pixel 200. Taking off
                // the content's corner and dividing by the scale then gives the engine's units.
                const double px = ev.button.x * static_cast<double>(pw) / ww, py = ev.button.y * static_cast<double>(ph) / wh;
                e.tap((px - cr.x) / canvas.scale(), (py - cr.y) / canvas.scale());
            }
        }
    }
    // The canvas went out of scope with the block above, so the renderer outlives it; the window
    // goes last.
    if (r) SDL_DestroyRenderer(r);
    if (win) SDL_DestroyWindow(win);
}

}  // namespace app
