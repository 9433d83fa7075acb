// The yardsticks for the game's own costs, linking the same SDL libraries:
//   quillop_bare_window [SECONDS]   a bare SDL window of the game's size that clears and presents
//                                   one full screen 60 times a second, sleeping in between, for
//                                   the seconds given (default 10)
//   quillop_bare_window --headless  a bare headless program: a software canvas of the game's
//                                   size, cleared once
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <curl/curl.h>

#include <string>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    // The game's libraries are loaded as the game loads them (and asked nothing).
    const std::string versions = std::string(curl_version()) + std::to_string(TTF_Linked_Version()->major) +
                                 std::to_string(IMG_Linked_Version()->major) + std::to_string(Mix_Linked_Version()->major);
    if (versions.empty()) return 1;
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) {
        if (SDL_Init(0) != 0) return 1;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
        if (!r) return 1;
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderFlush(r);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
        SDL_Quit();
        return 0;
    }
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
