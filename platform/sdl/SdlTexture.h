#pragma once
// A texture the canvas keeps, with what it was made from.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/sdl/DrawTrace.h"

namespace platform {

struct SdlTexture {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;        // texture pixels
    int variant = 1;         // 1..4
    double drawn[4] = {0, 0, 1, 1};   // the part that is not transparent, as fractions
    std::uint64_t lastUsed = 0;
    DrawTrace::TextureSource source;
    int traceId = -1;
    SDL_Surface* surf = nullptr;      // the pixels, kept to scale or tint from (ARGB8888)
    Uint32 lastTint = 0xffffffff;     // a text's tint and alpha when last drawn, and when
    std::uint64_t lastTintFrame = 0;
};

inline void release(SdlTexture& t) {
    if (t.tex) SDL_DestroyTexture(t.tex);
    if (t.surf) SDL_FreeSurface(t.surf);
    t.tex = nullptr;
    t.surf = nullptr;
}

using SdlTextures = std::unordered_map<std::string, SdlTexture>;

inline void releaseAll(SdlTextures& cache) {
    for (auto& [k, t] : cache) release(t);
    cache.clear();
}

// Forgets the textures of a cache grown past `limit` that were not drawn for a while, so
// changing numbers and passing sizes do not pile up textures.
inline void forgetUnused(SdlTextures& cache, std::size_t limit, std::uint64_t frame) {
    if (cache.size() <= limit) return;
    for (auto it = cache.begin(); it != cache.end();) {
        if (frame - it->second.lastUsed > 600) {
            release(it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace platform
