/*
 * Turns picture files into textures and keeps them, together with copies stretched to the exact
 * sizes they are drawn at. A lookup picks the file variant for the current scale, checks the bytes
 * before decoding them, measures the visible part, and keeps both a texture and a surface of the
 * same pixels. Scaled copies are stretched from that surface, not from the file. Both caches also
 * remember failures, as entries without a texture. Returned pointers point into the caches, so a
 * scale change or a reload of a changed file ends their life.
 */
#include "platform/sdl/SdlImages.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/BoundedRead.h"

namespace platform {

bool pngIsWhole(const std::string& b, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The loop below computes b.size() - at unsigned; with at least 8 bytes here, it cannot wrap
    // on the first round.
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return fail("not a PNG image");
    auto word = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // Far beyond any picture of the game, and far below what would exhaust memory.
    constexpr std::uint32_t kMaxSide = 16384;
    // Each round stands at the start of a chunk: 4 bytes of length, 4 of type, the data, 4 of
    // checksum. The smallest input that passes is 45 bytes: 8 of signature, 25 for IHDR (at
    // becomes 33) and 12 for an empty IEND.
    for (std::size_t at = 8, n = 0;; ++n) {
        if (b.size() - at < 12) return fail("a damaged PNG image (it ends before its last chunk)");
        const std::uint32_t len = word(at);
        // Subtracting on the size's side keeps a huge len from overflowing a sum. It also keeps at
        // within b.size() after the step at the loop's end.
        if (len > b.size() - at - 12) return fail("a damaged PNG image (a chunk runs past its end)");
        const std::string type = b.substr(at + 4, 4);
        if (n == 0) {
            if (type != "IHDR" || len != 13) return fail("a damaged PNG image (no header)");
            const std::uint32_t w = word(at + 8), h = word(at + 12);
            if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return fail("a PNG image of an impossible size");
        }
        if (type == "IEND") return true;
        at += 12 + static_cast<std::size_t>(len);
    }
}

SDL_Surface* loadImageFile(const std::string& path, std::string* why) {
    auto bytes = readBounded(path, FileKind::Image, why);
    if (!bytes) return nullptr;
    if (!pngIsWhole(*bytes, why)) return nullptr;
    // The stream reads from bytes without copying them, so bytes must live until decoding is done.
    // The 1 passed to IMG_Load_RW closes the stream, also when decoding fails. The caller frees
    // the surface.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (!s && why) *why = "an image it cannot decode";
    return s;
}

int imageVariantFor(double s) {
    if (s >= 3) return 4;
    if (s >= 2.34) return 3;
    if (s >= 1.3) return 2;
    return 1;
}

SDL_Surface* scaledImage(SDL_Surface* src, const SDL_Rect* rect, int w, int h) {
    if (!src || w <= 0 || h <= 0) return nullptr;
    // The very step the renderer takes for a scaled copy (a linear stretch into a surface of
    // the source's format, then an unscaled blit), done once instead of every frame.
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, src->format->format);
    // The linear stretch needs both surfaces in the same 32-bit format, hence out takes src's. A
    // null rect means the whole picture.
    if (out && SDL_SoftStretchLinear(src, rect, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        out = nullptr;
    }
    return out;
}

namespace {

// The box around the pixels that are more than faintly visible, as fractions of the picture.
void drawnPartOf(SDL_Surface* s, double out[4]) {
    // Converted so that alpha is the top byte of every pixel. If this fails, or no pixel is
    // visible enough, out keeps the values it came with.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return;
    int x0 = c->w, y0 = c->h, x1 = -1, y1 = -1;
    if (SDL_LockSurface(c) == 0) {
        for (int y = 0; y < c->h; ++y) {
            // Rows are pitch bytes apart, which may be more than w * 4.
            const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(c->pixels) + y * c->pitch);
            for (int x = 0; x < c->w; ++x) {
                if ((row[x] >> 24) < 24) continue;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
        SDL_UnlockSurface(c);
    }
    if (x1 >= x0 && y1 >= y0 && c->w > 0 && c->h > 0) {
        out[0] = static_cast<double>(x0) / c->w;
        out[1] = static_cast<double>(y0) / c->h;
        // The far edges are exclusive: visible columns 10 to 89 of 100 give 0.1 and 0.9.
        out[2] = static_cast<double>(x1 + 1) / c->w;
        out[3] = static_cast<double>(y1 + 1) / c->h;
    }
    SDL_FreeSurface(c);
}

}  // namespace

SdlTexture* SdlImages::image(const std::string& path) {
    // A picture outside the assets (a file the game wrote) may change under the same name:
    // it is loaded again when its file changed.
    const bool outside = SdlImages::outside(path);
    std::string stamp;
    if (outside) {
        std::error_code ec;
        auto t = std::filesystem::last_write_time(path, ec);
        // As a long long: some standard libraries count file time in 128 bits.
        stamp = ec ? std::string() : std::to_string(static_cast<long long>(t.time_since_epoch().count()));
    }
    if (auto it = images_.find(path); it != images_.end()) {
        if (!outside || outsideStamps_[path] == stamp) return it->second.tex ? &it->second : nullptr;
        release(it->second);
        images_.erase(it);
        // Its scaled copies go with it.
        for (auto sc = scaled_.begin(); sc != scaled_.end();) {
            // The separator is compared too, so that a path which merely begins with this one
            // keeps its copies.
            if (sc->first.compare(0, path.size() + 1, path + '\x1f') == 0) {
                release(sc->second);
                sc = scaled_.erase(sc);
            } else {
                ++sc;
            }
        }
    }
    // The time was read before the file is, so a rewrite during loading shows as a new stamp on
    // the next call.
    if (outside) outsideStamps_[path] = stamp;
    SdlTexture t;
    int want = imageVariantFor(scale_);
    std::string base = outside ? path : assetDir_ + "/" + path;
    std::string stem = base, ext;
    // A dot in a folder name is no extension. base always holds a slash here; without one, npos
    // would make this test fail.
    if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > base.find_last_of('/')) {
        stem = base.substr(0, dot);
        ext = base.substr(dot);
    }
    // The wanted variant, then smaller ones, then larger ones.
    std::vector<int> order;
    // For want = 3 the order is 3, 2, 1, 4.
    for (int v = want; v >= 1; --v) order.push_back(v);
    for (int v = want + 1; v <= 4; ++v) order.push_back(v);
    std::string firstMissing, damaged, why;
    for (int v : order) {
        std::string p = v == 1 ? base : stem + "@" + std::to_string(v) + "x" + ext;
        std::error_code ec;
        if (!std::filesystem::exists(p, ec)) {
            if (firstMissing.empty()) firstMissing = p;
            continue;
        }
        SDL_Surface* s = loadImageFile(p, &why);
        // A damaged file says so, and the next variant stands in.
        if (!s && unreadable_.insert(p).second) {
            std::fprintf(stderr, "quillop: image %s is %s; %s\n", p.c_str(), why.c_str(),
                         "another size of it, or an empty box, shows instead");
            damaged = p;
        }
        if (s) {
            drawnPartOf(s, t.drawn);
            t.tex = SDL_CreateTextureFromSurface(r_, s);
            t.w = s->w;
            t.h = s->h;
            t.variant = v;
            t.source.file = p;
            if (t.tex) {
                SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
                SDL_SetTextureScaleMode(t.tex, SDL_ScaleModeLinear);
                // The pixels as the texture holds them, to scale from once per drawn size.
                Uint32 fmt = 0;
                SDL_QueryTexture(t.tex, &fmt, nullptr, nullptr, nullptr);
                // Taken in the texture's own format, so that scaled copies start from the same
                // pixels the texture holds.
                t.surf = SDL_ConvertSurfaceFormat(s, fmt, 0);
            }
            SDL_FreeSurface(s);
            break;
        }
    }
    if (!t.tex && damaged.empty() && !firstMissing.empty() && unreadable_.insert(firstMissing).second)
        std::fprintf(stderr, "quillop: image %s is missing; an empty box shows instead\n", firstMissing.c_str());
    // Stored even without a texture, so a missing picture is not searched for on disk at every
    // draw.
    auto& slot = images_[path];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

// Loads the image if it is not cached yet. The results are fractions, so they need no conversion
// between variants; on false they are left untouched.
bool SdlImages::drawnPart(const std::string& path, double& fx0, double& fy0, double& fx1, double& fy1) {
    SdlTexture* t = image(path);
    if (!t) return false;
    fx0 = t->drawn[0];
    fy0 = t->drawn[1];
    fx1 = t->drawn[2];
    fy1 = t->drawn[3];
    return true;
}

SdlTexture* SdlImages::scaled(const std::string& path, SdlTexture& image, const SDL_Rect* src, int w, int h) {
    // The key is the path, a separator, the source part and the size; a whole picture at 64 x 32
    // ends in "-1,-1,-1,-1,64,32,". The variant is not in it, which is why setScale must drop
    // these copies.
    std::string key = path;
    key += '\x1f';
    for (int v : {src ? src->x : -1, src ? src->y : -1, src ? src->w : -1, src ? src->h : -1, w, h}) {
        key += std::to_string(v);
        key += ',';
    }
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        // Marks the copy as in use, so that forgetUnused can tell it from idle ones.
        it->second.lastUsed = frame_;
        return it->second.tex ? &it->second : nullptr;
    }
    SdlTexture t;
    t.lastUsed = frame_;
    if (SDL_Surface* s = scaledImage(image.surf, src, w, h)) {
        t.tex = SDL_CreateTextureFromSurface(r_, s);
        SDL_FreeSurface(s);
        t.w = w;
        t.h = h;
        t.variant = image.variant;
        t.source = image.source;
        t.source.w = w;
        t.source.h = h;
        t.source.hasSrc = src != nullptr;
        if (src) t.source.src = *src;
        if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    }
    auto& slot = scaled_[key];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

// SDL destroys a renderer's textures along with it, so this object must go before the renderer
// does.
SdlImages::~SdlImages() {
    releaseAll(images_);
    releaseAll(scaled_);
}

void SdlImages::setScale(double pixelsPerUnit) {
    // Compared before scale_ is overwritten. Going from 1.5 to 2 keeps the images, as both use
    // variant 2; going from 2 to 2.5 drops them.
    if (imageVariantFor(pixelsPerUnit) != imageVariantFor(scale_)) releaseAll(images_);
    scale_ = pixelsPerUnit;
    releaseAll(scaled_);
}

}  // namespace platform
