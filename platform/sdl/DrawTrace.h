#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Every SDL call some frames made, in order, with the textures' sources: the benchmark
// replays it straight through SDL as its baseline, which must draw the very same pixels.
struct DrawTrace {
    struct TextureSource {
        std::string file;   // image file, or font file for a text
        int px = 0;         // font pixels; 0 for an image
        std::string text;
        int w = 0, h = 0;   // an image scaled once to this size (from `src`, when hasSrc)
        bool hasSrc = false;
        SDL_Rect src{};
        SDL_Color tint{255, 255, 255, 255};   // a text with its tint and alpha baked in
    };
    struct Call {
        enum Kind : std::uint8_t { Clear, FillRect, Copy, Geometry, Clip };
        Kind kind;
        SDL_BlendMode blend;   // the renderer's draw blend mode (fills, untextured geometry)
        SDL_Color color;       // draw colour, or the texture's colour and alpha modulation
        int texture = -1;      // into `textures`
        bool hasSrc = false, hasClip = false;
        SDL_Rect src{}, clip{};
        SDL_FRect dst{};
        std::uint32_t firstVertex = 0, vertices = 0, firstIndex = 0, indices = 0;
    };
    std::vector<TextureSource> textures;
    std::vector<Call> calls;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    std::vector<std::size_t> frameStarts;   // index of each frame's first call
};

}  // namespace platform
