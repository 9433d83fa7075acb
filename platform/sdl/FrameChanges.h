#pragma once
// What has changed on the output: within a frame, what it has drawn so far over the flat
// background (so that a blended fill over none of it can be mixed once and filled opaque);
// across frames, whether the last frame's pixels are still what the same calls give.
#include <SDL.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform {

class FrameChanges {
public:
    FrameChanges() = default;
    ~FrameChanges();
    FrameChanges(const FrameChanges&) = delete;
    FrameChanges& operator=(const FrameChanges&) = delete;

    // Blends are mixed on one pixel of the output's format, which only a software renderer
    // makes known; without it (0) nothing is mixed.
    void mixIn(Uint32 outputFormat);
    bool mixes() const { return probeR_ != nullptr; }

    // A frame starts: all of `drawable` holds `flat`, and nothing is drawn on it yet.
    void begin(const SDL_Rect& drawable, SDL_Color flat);
    const SDL_Rect& drawable() const { return drawable_; }
    // Drawn on, in output pixels (ends excluded); `solid`: in that one opaque colour.
    void mark(int x0, int y0, int x1, int y1, const SDL_Color* solid = nullptr);
    // An opaque fill over all of the drawable: one colour everywhere again.
    void covered(SDL_Color colour);
    // The one colour the pixels of r hold so far, if they hold one.
    bool colourUnder(const SDL_Rect& r, SDL_Color& out) const;
    // What the renderer makes of `col` blended over `under`.
    SDL_Color mixed(SDL_Color under, SDL_Color col);

    // The last frame's pixels may not be what the same calls give now: a new output size,
    // a picture from outside the assets (its file can change under the same name), a tint
    // that would be baked next time.
    void changed() { stale_ = true; }
    void drewOutside() { drewOutside_ = true; }
    void bakeDue() { bakeDue_ = true; }
    void end() { stale_ = drewOutside_ || bakeDue_; }
    bool stale() const { return stale_; }

private:
    struct Drawn {
        SDL_Rect r;
        bool solid;          // one opaque colour over all of r
        SDL_Color colour;
    };
    std::vector<Drawn> drawn_;
    bool cluttered_ = false;   // too much drawn to keep track of
    SDL_Color flatColor_{0, 0, 0, 255};
    SDL_Rect drawable_{};
    SDL_Surface* probe_ = nullptr;
    SDL_Renderer* probeR_ = nullptr;
    std::unordered_map<std::uint64_t, SDL_Color> mixes_;
    bool stale_ = true, drewOutside_ = false, bakeDue_ = false;
};

}  // namespace platform
