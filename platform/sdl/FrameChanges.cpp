#include "platform/sdl/FrameChanges.h"

namespace platform {

FrameChanges::~FrameChanges() {
    if (probeR_) SDL_DestroyRenderer(probeR_);
    if (probe_) SDL_FreeSurface(probe_);
}

void FrameChanges::mixIn(Uint32 outputFormat) {
    if (outputFormat == 0 || probe_) return;
    probe_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, outputFormat);
    probeR_ = probe_ ? SDL_CreateSoftwareRenderer(probe_) : nullptr;
}

void FrameChanges::begin(const SDL_Rect& drawable, SDL_Color flat) {
    drewOutside_ = false;
    bakeDue_ = false;
    drawable_ = drawable;
    flatColor_ = flat;
    drawn_.clear();
    cluttered_ = false;
}

void FrameChanges::covered(SDL_Color colour) {
    drawn_.clear();
    cluttered_ = false;
    flatColor_ = colour;
}

void FrameChanges::mark(int x0, int y0, int x1, int y1, const SDL_Color* solid) {
    if (drawn_.size() >= 256) cluttered_ = true;
    if (!cluttered_) drawn_.push_back({{x0, y0, x1 - x0, y1 - y0}, solid != nullptr, solid ? *solid : SDL_Color{}});
}

// The one colour the pixels of r hold so far, if they hold one.
bool FrameChanges::colourUnder(const SDL_Rect& r, SDL_Color& out) const {
    if (cluttered_) return false;
    SDL_Rect px;
    if (!SDL_IntersectRect(&r, &drawable_, &px)) {
        out = flatColor_;
        return true;
    }
    // The topmost thing drawn over any of r decides: nothing (the flat colour), or an opaque
    // fill holding all of r, which hides whatever lies below it.
    const Drawn* only = nullptr;
    for (auto it = drawn_.rbegin(); it != drawn_.rend() && !only; ++it) {
        // A pixel to spare around what was drawn: the renderer's rounding of copies and
        // shapes is not repeated here.
        const SDL_Rect& q = it->r;
        if (px.x < q.x + q.w + 1 && q.x - 1 < px.x + px.w && px.y < q.y + q.h + 1 && q.y - 1 < px.y + px.h) only = &*it;
    }
    if (!only) {
        out = flatColor_;
        return true;
    }
    // Fills are rounded here as the renderer rounds them: holding is exact.
    const SDL_Rect& q = only->r;
    if (!only->solid || px.x < q.x || px.y < q.y || px.x + px.w > q.x + q.w || px.y + px.h > q.y + q.h) return false;
    out = only->colour;
    return true;
}

SDL_Color FrameChanges::mixed(SDL_Color under, SDL_Color col) {
    const std::uint64_t key = (std::uint64_t{under.r} << 48) | (std::uint64_t{under.g} << 40) |
                              (std::uint64_t{under.b} << 32) | (std::uint64_t{col.r} << 24) |
                              (std::uint64_t{col.g} << 16) | (std::uint64_t{col.b} << 8) | col.a;
    auto it = mixes_.find(key);
    if (it == mixes_.end()) {
        // The renderer's own blend, on one pixel of the output's format holding that colour.
        SDL_SetRenderDrawBlendMode(probeR_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(probeR_, under.r, under.g, under.b, 255);
        SDL_RenderClear(probeR_);
        SDL_SetRenderDrawBlendMode(probeR_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(probeR_, col.r, col.g, col.b, col.a);
        SDL_RenderFillRect(probeR_, nullptr);
        SDL_RenderFlush(probeR_);
        SDL_Color mixed{0, 0, 0, 255};
        SDL_GetRGB(*static_cast<const Uint32*>(probe_->pixels), probe_->format, &mixed.r, &mixed.g, &mixed.b);
        if (mixes_.size() > 4096) mixes_.clear();
        it = mixes_.emplace(key, mixed).first;
    }
    return it->second;
}

}  // namespace platform
