#include "platform/sdl/SdlPictureWriter.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/sdl/SdlCanvas.h"

namespace platform {

bool SdlPictureWriter::savePNG(const engine::Obj& tree, int width, int height, const std::string& path) {
    if (width <= 0 || height <= 0) return false;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = false;
    if (SDL_Renderer* r = SDL_CreateSoftwareRenderer(s)) {
        {
            // One pixel per unit: the picture's size never depends on the screen's.
            SdlCanvas canvas(r, width, height, assetDir_);
            engine_.renderTree(canvas, tree, {0, 0, 0});
        }
        SDL_RenderPresent(r);
        // Saved beside its place and renamed over it, so a reader never sees half a picture.
        static unsigned saves = 0;
        std::string tmp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(++saves) + ".tmp";
        ok = IMG_SavePNG(s, tmp.c_str()) == 0 && std::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok) std::remove(tmp.c_str());
        SDL_DestroyRenderer(r);
    }
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace platform
