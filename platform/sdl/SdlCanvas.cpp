/*
 * Draws a scene given in content units through an SDL renderer, scaling it to fit the output and
 * centring it between black bars where the proportions differ. Between beginFrame and endFrame,
 * each draw call maps its corners to pixels, picks a cheaper equivalent where one is allowed, and
 * ends in one of a few small wrappers around SDL. Those wrappers, and flatFill, record the call
 * when a trace is attached and tell changes_ which pixels were touched. That record lets later
 * translucent fills become opaque ones, and lets a caller know whether the last frame still
 * stands.
 */
#include "platform/sdl/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {
// Rounds to the nearest step and clamps, so 0.5 gives 127.5 and then 128, while values outside
// 0..1 end at 0 or 255 instead of wrapping in the cast.
Uint8 to8(double v) { return static_cast<Uint8>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }
}  // namespace

SdlCanvas::Shortcuts SdlCanvas::shortcutsFor(SDL_Renderer*) { return Shortcuts{}; }

SdlCanvas::SdlCanvas(SDL_Renderer* r, double contentW, double contentH, std::string assetDir, Uint32 outputFormat)
    : r_(r), W_(contentW), H_(contentH), texts_(r, assetDir, fetchFont), images_(r, assetDir),
      shortcuts_(shortcutsFor(r)) {
    // TTF_Init counts its calls, so it is made only when nothing in the process has started the
    // font library yet.
    if (!TTF_WasInit()) TTF_Init();
    SDL_RendererInfo info{};
    // Without a known format or a software renderer, changes_ gets no probe pixel. mixes() then
    // stays false and flatFill turns every fill down, leaving it to the ordinary path.
    if (outputFormat != 0 && SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        changes_.mixIn(outputFormat);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    // Sets the scale and offsets that all mapping depends on and hands the scale to both texture
    // caches, so it has to come before any drawing.
    setOutputSize(w, h);
    setBlend(SDL_BLENDMODE_BLEND);
}

// Opaque shapes are written without blending: the pixels are the same and the software
// renderer does a fraction of the work.
void SdlCanvas::setBlend(SDL_BlendMode m) {
    // blend_ mirrors the renderer's mode to spare repeated calls. A mode set on the renderer
    // directly would leave the mirror wrong and make this test skip a change that is needed.
    if (m == blend_) return;
    blend_ = m;
    SDL_SetRenderDrawBlendMode(r_, m);
}

// Opacity is judged after rounding to 8 bits: an alpha of 0.999 becomes 255 and is written
// unblended. draw_ keeps the colour because traced() records it from there.
void SdlCanvas::setDrawColor(const engine::Color& c, double alpha) {
    const Uint8 a = to8(alpha);
    setBlend(a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    draw_ = {to8(c.r), to8(c.g), to8(c.b), a};
    SDL_SetRenderDrawColor(r_, draw_.r, draw_.g, draw_.b, draw_.a);
}

void SdlCanvas::setDrawColor8(Uint8 r, Uint8 g, Uint8 b) {
    setBlend(SDL_BLENDMODE_NONE);
    draw_ = {r, g, b, 255};
    SDL_SetRenderDrawColor(r_, r, g, b, 255);
}

// Needs trace_ to be set, which callers check first. It reads the blend mode, draw colour and
// texture modulation as they are now, so these must be set before the drawing call. The reference
// returned points into a growing vector and holds only until the next traced call.
DrawTrace::Call& SdlCanvas::traced(DrawTrace::Call::Kind k, SdlTexture* tex) {
    DrawTrace::Call c{};
    c.kind = k;
    c.blend = blend_;
    c.color = draw_;
    if (tex) {
        // A texture joins the trace's list at its first use. Later calls reuse its index, so one
        // drawn fifty times has a single source entry.
        if (tex->traceId < 0) {
            tex->traceId = static_cast<int>(trace_->textures.size());
            trace_->textures.push_back(tex->source);
        }
        c.texture = tex->traceId;
        Uint8 a = 255;
        SDL_GetTextureColorMod(tex->tex, &c.color.r, &c.color.g, &c.color.b);
        SDL_GetTextureAlphaMod(tex->tex, &a);
        c.color.a = a;
    }
    trace_->calls.push_back(c);
    return trace_->calls.back();
}

// changes_ is not told about a clear; beginFrame does that itself through begin() once the
// background is complete.
void SdlCanvas::clear() {
    if (trace_) traced(DrawTrace::Call::Clear, nullptr);
    SDL_RenderClear(r_);
}

void SdlCanvas::fill(const SDL_FRect& rc) {
    if (trace_) traced(DrawTrace::Call::FillRect, nullptr).dst = rc;
    SDL_RenderFillRectF(r_, &rc);
    // Repeats the renderer's truncation with its minimum of one pixel: x = 10.7 and w = 0.4 mark
    // column 10 alone. No colour is passed, so a blended fill over this area cannot be premixed,
    // even if this one was opaque.
    const int x = static_cast<int>(rc.x), y = static_cast<int>(rc.y);
    changes_.mark(x, y, x + std::max(static_cast<int>(rc.w), 1), y + std::max(static_cast<int>(rc.h), 1));
}

void SdlCanvas::clip(const SDL_Rect* rc) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Clip, nullptr);
        c.hasClip = rc != nullptr;
        if (rc) c.clip = *rc;
    }
    SDL_RenderSetClipRect(r_, rc);
}

// Modulation stays on the texture after the draw, and cached textures are shared between calls, so
// it is set again before each copy.
void SdlCanvas::modulate(SdlTexture& tex, const engine::Color& c, double alpha) {
    SDL_SetTextureColorMod(tex.tex, to8(c.r), to8(c.g), to8(c.b));
    SDL_SetTextureAlphaMod(tex.tex, to8(alpha));
}

void SdlCanvas::copy(SdlTexture& tex, const SDL_Rect* src, const SDL_FRect& dst) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Copy, &tex);
        c.dst = dst;
        c.hasSrc = src != nullptr;
        if (src) c.src = *src;
    }
    SDL_RenderCopyF(r_, tex.tex, src, &dst);
    // Unlike fill, there is no one-pixel minimum here. The spare pixel that colourUnder adds
    // around each mark absorbs the difference in rounding.
    const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
    changes_.mark(x, y, x + static_cast<int>(dst.w), y + static_cast<int>(dst.h));
}

void SdlCanvas::geometry(SdlTexture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Geometry, tex);
        // Indices are stored as given, counted from this call's own first vertex, so a replay has
        // to offset into the shared vertex list by firstVertex.
        c.firstVertex = static_cast<std::uint32_t>(trace_->vertices.size());
        c.vertices = static_cast<std::uint32_t>(nv);
        c.firstIndex = static_cast<std::uint32_t>(trace_->indices.size());
        c.indices = static_cast<std::uint32_t>(ni);
        trace_->vertices.insert(trace_->vertices.end(), v, v + nv);
        trace_->indices.insert(trace_->indices.end(), idx, idx + ni);
    }
    SDL_RenderGeometry(r_, tex ? tex->tex : nullptr, v, nv, idx, ni);
    // The bounding box stands in for the shape and is widened to whole pixels: 10.2 to 19.5 marks
    // 10 to 20. Marking too much only costs a shortcut, while marking too little would let
    // flatFill mix with the wrong colour.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < nv; ++i) {
        x0 = std::min(x0, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        x1 = std::max(x1, v[i].position.x);
        y1 = std::max(y1, v[i].position.y);
    }
    // With no vertices the box still holds its inverted starting values, which must not be marked.
    if (nv > 0) changes_.mark(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                     static_cast<int>(std::ceil(y1)));
}

void SdlCanvas::fontsArrived() {
    texts_.fontsArrived();
    changes_.changed();
}

void SdlCanvas::setOutputSize(int pw, int ph) {
    // An unchanged size returns early, so calling this often neither marks the last frame stale
    // nor disturbs the texture caches.
    if (pw == pw_ && ph == ph_) return;
    pw_ = pw;
    ph_ = ph;
    changes_.changed();
    // The smaller ratio makes everything fit. Content of 400 by 300 on an output of 1000 by 600
    // gives min(2.5, 2) = 2, hence 800 by 600 pixels with offX_ = 100 and offY_ = 0.
    scale_ = std::min(pw / W_, ph / H_);
    offX_ = (pw - W_ * scale_) / 2;
    offY_ = (ph - H_ * scale_) / 2;
    images_.setScale(scale_);
    texts_.setScale(scale_);
}

// Both edges are rounded and the size is taken from their difference, so the far edge stays within
// half a pixel of its true place. Rounding the width separately could let the two errors add up.
SDL_Rect SdlCanvas::contentRect() const {
    int x0 = static_cast<int>(std::lround(offX_)), y0 = static_cast<int>(std::lround(offY_));
    int x1 = static_cast<int>(std::lround(offX_ + W_ * scale_)), y1 = static_cast<int>(std::lround(offY_ + H_ * scale_));
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

void SdlCanvas::toPixels(const engine::Affine& t, double x, double y, float& px, float& py) const {
    double cx, cy;
    t.apply(x, y, cx, cy);
    px = static_cast<float>(cx * scale_ + offX_);
    py = static_cast<float>(cy * scale_ + offY_);
}

// Maps only two opposite corners, which describes the result only under an axis-aligned transform;
// callers test that first and use quad otherwise.
SDL_FRect SdlCanvas::pixelRect(const engine::Affine& t, double x0, double y0, double w, double h) const {
    float ax, ay, bx, by;
    toPixels(t, x0, y0, ax, ay);
    toPixels(t, x0 + w, y0 + h, bx, by);
    return SDL_FRect{ax, ay, bx - ax, by - ay};
}

void SdlCanvas::beginFrame(const engine::Color& bg) {
    ++frame_;
    texts_.setFrame(frame_);
    images_.setFrame(frame_);
    if (trace_) trace_->frameStarts.push_back(trace_->calls.size());
    // Someone else may have drawn with this renderer since the last frame.
    blend_ = SDL_BLENDMODE_INVALID;
    // A clip left from the last frame would cut the background fill below, so it is lifted before
    // anything is drawn.
    clip(nullptr);
    SDL_Rect cr = contentRect();
    SDL_Rect drawable = cr;
    // The rounded content area covers the whole output. A bar that rounds away to nothing
    // therefore counts as no letterbox.
    if (cr.x <= 0 && cr.y <= 0 && cr.w >= pw_ && cr.h >= ph_) {
        // No letterbox: one clear in the background colour does it.
        drawable = {0, 0, pw_, ph_};
        setDrawColor8(to8(bg.r), to8(bg.g), to8(bg.b));
        clear();
    } else {
        setDrawColor8(0, 0, 0);
        clear();
        setDrawColor8(to8(bg.r), to8(bg.g), to8(bg.b));
        fill(SDL_FRect{static_cast<float>(cr.x), static_cast<float>(cr.y), static_cast<float>(cr.w),
                       static_cast<float>(cr.h)});
        // Nothing is drawn into the letterbox bars, even an overlay sliding in from the side.
        clip(&cr);
    }
    // All there is to draw on holds the background colour, and nothing is drawn yet.
    changes_.begin(drawable, SDL_Color{to8(bg.r), to8(bg.g), to8(bg.b), 255});
}

// Fills an axis-aligned rectangle opaquely even when its colour is translucent, provided the
// pixels beneath are known to share one colour: the blend is worked out once and written as a
// plain colour. On false, nothing has been drawn and no state changed, so the caller can go the
// ordinary way.
bool SdlCanvas::flatFill(const SDL_FRect& rc, const engine::Color& c, double alpha) {
    if (!shortcuts_.flatFills || !changes_.mixes()) return false;
    const SDL_Rect& area = changes_.drawable();
    // The pixels the renderer fills (it truncates, at least one pixel each way).
    const SDL_Rect px{static_cast<int>(rc.x), static_cast<int>(rc.y), std::max(static_cast<int>(rc.w), 1),
                      std::max(static_cast<int>(rc.h), 1)};
    const bool covers = px.x <= area.x && px.y <= area.y && px.x + px.w >= area.x + area.w &&
                        px.y + px.h >= area.y + area.h;
    const SDL_Color col{to8(c.r), to8(c.g), to8(c.b), to8(alpha)};
    SDL_Color result = col;
    if (col.a != 255) {
        SDL_Color under{};
        // Fails when a copy, shape or partly overlapping fill lies on top here, or when too much
        // has been drawn to keep track of.
        if (!changes_.colourUnder(px, under)) return false;
        result = changes_.mixed(under, col);
    }
    setDrawColor8(result.r, result.g, result.b);
    if (trace_) traced(DrawTrace::Call::FillRect, nullptr).dst = rc;
    SDL_RenderFillRectF(r_, &rc);
    // A fill over the whole drawable hides all that came before, so the marks are dropped. This
    // also restarts tracking if it had given up in a crowded frame.
    if (covers) changes_.covered(result);
    else changes_.mark(px.x, px.y, px.x + px.w, px.y + px.h, &result);
    return true;
}

void SdlCanvas::quad(const engine::Affine& t, double x0, double y0, double w, double h, SdlTexture* tex, float u0,
                     float v0, float u1, float v1, const engine::Color& c, double alpha) {
    // The tint travels in the vertices because SDL's geometry call ignores a texture's own colour
    // and alpha modulation.
    SDL_Color col{to8(c.r), to8(c.g), to8(c.b), to8(alpha)};
    SDL_Vertex v[4];
    toPixels(t, x0, y0, v[0].position.x, v[0].position.y);
    toPixels(t, x0 + w, y0, v[1].position.x, v[1].position.y);
    toPixels(t, x0 + w, y0 + h, v[2].position.x, v[2].position.y);
    toPixels(t, x0, y0 + h, v[3].position.x, v[3].position.y);
    v[0].tex_coord = {u0, v0};
    v[1].tex_coord = {u1, v0};
    v[2].tex_coord = {u1, v1};
    v[3].tex_coord = {u0, v1};
    for (auto& x : v) x.color = col;
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    geometry(tex, v, 4, idx, 6);
}

void SdlCanvas::fillRect(const engine::Affine& t, double x0, double y0, double w, double h, const engine::Color& c,
                         double alpha) {
    if (t.axisAligned()) {
        SDL_FRect rc = pixelRect(t, x0, y0, w, h);
        if (flatFill(rc, c, alpha)) return;
        setDrawColor(c, alpha);
        fill(rc);
        return;
    }
    // The vertices carry the colour, but untextured geometry takes its blend mode from the
    // renderer, which this call sets.
    setDrawColor(c, alpha);
    quad(t, x0, y0, w, h, nullptr, 0, 0, 0, 0, c, alpha);
}

void SdlCanvas::fillCircle(const engine::Affine& t, double r, const engine::Color& c, double alpha) {
    // The square root of the determinant is the transform's mean scale. With r = 20, scale_ = 2
    // and a determinant of 1, the radius is 40 pixels and gives 32 segments; the clamp keeps small
    // circles round and large ones cheap.
    double pr = r * scale_ * std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
    int n = std::clamp(static_cast<int>(pr * 0.8), 12, 96);
    std::vector<SDL_Vertex> v(static_cast<std::size_t>(n) + 1);
    std::vector<int> idx;
    SDL_Color col{to8(c.r), to8(c.g), to8(c.b), to8(alpha)};
    toPixels(t, 0, 0, v[0].position.x, v[0].position.y);
    v[0].color = col;
    for (int i = 0; i < n; ++i) {
        double a = 2 * 3.14159265358979323846 * i / n;
        auto& p = v[static_cast<std::size_t>(i) + 1];
        toPixels(t, r * std::cos(a), r * std::sin(a), p.position.x, p.position.y);
        p.color = col;
        // A fan around vertex 0, with the rim at 1 to n. The modulo closes it: for n = 32 the last
        // triangle is 0, 32, 1.
        idx.insert(idx.end(), {0, i + 1, (i + 1) % n + 1});
    }
    setDrawColor(c, alpha);   // untextured geometry blends as the renderer draws
    geometry(nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void SdlCanvas::drawImage(const engine::Affine& t, const std::string& path, const engine::SheetFrame* src,
                          double x0, double y0, double w, double h, const engine::Color& tint, double alpha) {
    // Noted before the lookup, so that the frame ends stale even when the picture yields no
    // texture and nothing is drawn.
    if (SdlImages::outside(path)) changes_.drewOutside();
    SdlTexture* tex = images_.image(path);
    if (!tex) return;
    if (t.axisAligned()) {
        const SDL_Rect& area = changes_.drawable();
        SDL_FRect dst = pixelRect(t, x0, y0, w, h);
        SDL_Rect s{};
        if (src)
            s = {static_cast<int>(src->x * tex->variant), static_cast<int>(src->y * tex->variant),
                 static_cast<int>(src->w * tex->variant), static_cast<int>(src->h * tex->variant)};
        // The renderer draws whole pixels: the size it would scale to, scaled to once.
        const int iw = static_cast<int>(dst.w), ih = static_cast<int>(dst.h);
        // Sizes are compared in whole texture pixels. A destination 50.8 wide counts as 50, so a
        // source 50 wide needs no scaled copy.
        const bool scales = src ? (iw != s.w || ih != s.h) : (iw != tex->w || ih != tex->h);
        // Across the letterbox's edge the renderer crops before it scales, rounding its own
        // way: such a copy is left to it, so that the pixels stay the same.
        const int ix = static_cast<int>(dst.x), iy = static_cast<int>(dst.y);
        const bool letterboxed = area.w < pw_ || area.h < ph_;
        // With the drawable starting at x = 100, a copy from x = 95 crosses its edge. Without bars
        // there is no such edge, and the test is skipped.
        const bool crosses = letterboxed && (ix < area.x || iy < area.y || ix + iw > area.x + area.w ||
                                             iy + ih > area.y + area.h);
        if (shortcuts_.scaledImages && scales && !crosses && iw > 0 && ih > 0) {
            // When no scaled texture comes back, the code falls through and the renderer scales
            // the original.
            if (SdlTexture* sc = images_.scaled(path, *tex, src ? &s : nullptr, iw, ih)) {
                modulate(*sc, tint, alpha);
                copy(*sc, nullptr, SDL_FRect{dst.x, dst.y, static_cast<float>(iw), static_cast<float>(ih)});
                return;
            }
        }
        modulate(*tex, tint, alpha);
        copy(*tex, src ? &s : nullptr, dst);
        return;
    }
    modulate(*tex, tint, alpha);
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    if (src && tex->w > 0 && tex->h > 0) {
        // The frame's position is turned into a fraction of the texture: x = 64 with a variant of
        // 2 in a texture 256 wide gives 0.5.
        u0 = static_cast<float>(src->x * tex->variant / tex->w);
        v0 = static_cast<float>(src->y * tex->variant / tex->h);
        u1 = static_cast<float>((src->x + src->w) * tex->variant / tex->w);
        v1 = static_cast<float>((src->y + src->h) * tex->variant / tex->h);
    }
    quad(t, x0, y0, w, h, tex, u0, v0, u1, v1, tint, alpha);
}

void SdlCanvas::drawText(const engine::Affine& t, const std::string& font, double size, const std::string& text,
                         double x0, double y0, double w, double h, const engine::Color& c, double alpha) {
    // Such text is drawn one character at a time, each from its own texture. The length test ends
    // the recursion, since a single character goes on to the code below.
    if (drawnByDigits(text) && text.size() > 1) {
        double total = 0;
        for (char ch : text)
            if (SdlTexture* d = texts_.white(font, size, std::string(1, ch))) total += d->w;
        double x = x0;
        for (char ch : text) {
            SdlTexture* d = texts_.white(font, size, std::string(1, ch));
            if (!d) continue;
            // Each character gets its share of w: natural widths of 10 and 30 in w = 20 become 5
            // and 15. Characters without a texture are left out of both passes, so the rest still
            // fill w.
            double dw = total > 0 ? w * d->w / total : 0;
            drawText(t, font, size, std::string(1, ch), x, y0, dw, h, c, alpha);
            x += dw;
        }
        return;
    }
    SdlTexture* tex = texts_.white(font, size, text);
    if (!tex) return;
    if (t.axisAligned()) {
        // Whole pixels keep small text crisp.
        SDL_FRect dst = pixelRect(t, x0, y0, w, h);
        dst = {std::round(dst.x), std::round(dst.y), std::round(dst.w), std::round(dst.h)};
        const SDL_Color tint{to8(c.r), to8(c.g), to8(c.b), to8(alpha)};
        const Uint32 tint32 = (Uint32{tint.r} << 24) | (Uint32{tint.g} << 16) | (Uint32{tint.b} << 8) | Uint32{tint.a};
        // A tint and alpha held for a second frame are baked into a texture of their own, so
        // that steady frames blend plain pixels instead of modulating every one.
        const bool steady = tex->lastTint == tint32 && tex->lastTintFrame + 1 >= frame_;
        tex->lastTint = tint32;
        tex->lastTintFrame = frame_;
        // Opaque white needs no baking, as the plain texture already is that. The size must match
        // exactly, since only a one-to-one copy is replaced.
        const bool bakeable = shortcuts_.tintedTexts && tint32 != 0xffffffff && static_cast<int>(dst.w) == tex->w &&
                              static_cast<int>(dst.h) == tex->h;
        if (bakeable && steady) {
            if (SdlTexture* baked = texts_.tinted(*tex, tint)) {
                modulate(*baked, {1, 1, 1}, 1);
                copy(*baked, nullptr, dst);
                return;
            }
        }
        // Drawn modulated once: the same frame next time is drawn again, baked, so that what
        // stays on the screen is what a full redraw gives.
        if (bakeable) changes_.bakeDue();
        modulate(*tex, c, alpha);
        copy(*tex, nullptr, dst);
        return;
    }
    modulate(*tex, c, alpha);
    quad(t, x0, y0, w, h, tex, 0, 0, 1, 1, c, alpha);
}

void SdlCanvas::endFrame() {
    // Comes after the frame's last draw, because it settles staleness from the flags raised while
    // drawing. It also clears an earlier changed(), as this frame was drawn after that change.
    changes_.end();
    texts_.forgetUnused();
    images_.forgetUnused();
}

bool SdlCanvas::readPixels(std::vector<std::uint32_t>& out) {
    // Goes to SDL directly and not through clip(), so reading back leaves no call in a trace. The
    // letterbox clip stays off until the next beginFrame.
    SDL_RenderSetClipRect(r_, nullptr);
    out.assign(static_cast<std::size_t>(pw_) * static_cast<std::size_t>(ph_), 0);
    return SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), pw_ * 4) == 0;
}

bool SdlCanvas::savePNG(const std::string& path) {
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw_, ph_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    // A failed read skips the write, and the surface is freed either way.
    bool ok = SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
              IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace platform
