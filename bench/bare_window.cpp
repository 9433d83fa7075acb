// The yardstick for the window loop's cost: a bare SDL window of the game's size that clears
// and presents one full screen 60 times a second, sleeping in between. Runs for the seconds
// given (default 10) and exits.
#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720, 0);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, 0) : nullptr;
    if (!r) return 1;
    const Uint64 freq = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    for (Uint64 frame = 0; frame < static_cast<Uint64>(seconds) * 60; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) frame = static_cast<Uint64>(seconds) * 60;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        const Uint64 due = start + (frame + 1) * freq / 60, now = SDL_GetPerformanceCounter();
        if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
    }
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
