#include "platform/sdl/SdlCanvas.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "platform/BoundedRead.h"

namespace platform {

TTF_Font* openFontFile(const std::string& path, int px, std::string* why) {
    // FreeType reads a font lazily from its stream: the bytes must outlive every face.
    static std::map<std::string, std::string> read;
    auto it = read.find(path);
    if (it == read.end()) {
        auto bytes = readBounded(path, FileKind::Font, why);
        if (!bytes) return nullptr;
        it = read.emplace(path, std::move(*bytes)).first;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(it->second.data(), static_cast<int>(it->second.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
    if (!f && why) *why = "not a font it can read";
    return f;
}

namespace {
// A font file's own first words: TrueType, OpenType, an old Apple face, or a collection.
bool fontHeader(const std::string& h) {
    if (h.size() < 12) return false;
    const std::string tag = h.substr(0, 4);
    return tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "true" || tag == "ttcf";
}
}  // namespace

bool checkFonts(const std::string& assetDir, std::string& error, bool cjkOnDemand) {
    if (!TTF_WasInit()) TTF_Init();
    // The game's own fonts draw the very first frame: read and opened now (and kept).
    for (const char* file : {"fluctuation_rg.ttf", "FutureMillennium.ttf"}) {
        const std::string path = assetDir + "/fonts/" + file;
        std::string why;
        TTF_Font* f = openFontFile(path, 16, &why);
        if (!f) {
            error = "font " + path + " is " + why;
            return false;
        }
        TTF_CloseFont(f);
    }
    // The CJK font is megabytes that most players never need: here only whether it is there
    // and a font by its header; the canvas reads it when a text first needs it.
    const std::string cjk = assetDir + "/fonts/cjk.ttc";
    std::string why;
    auto head = readBoundedHead(cjk, FileKind::Font, 12, &why);
    if (!head && cjkOnDemand && why == "missing") return true;
    if (head && !fontHeader(*head)) why = "not a font it can read";
    if (!head || !fontHeader(*head)) {
        error = "font " + cjk + " is " + why;
        return false;
    }
    return true;
}

bool pngIsWhole(const std::string& b, std::string* why) {
    auto fail = [&](const char* what) {
        if (why) *why = what;
        return false;
    };
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 8 || std::memcmp(b.data(), kSignature, 8) != 0) return fail("not a PNG image");
    auto word = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
        return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    };
    // Far beyond any picture of the game, and far below what would exhaust memory.
    constexpr std::uint32_t kMaxSide = 16384;
    for (std::size_t at = 8, n = 0;; ++n) {
        if (b.size() - at < 12) return fail("a damaged PNG image (it ends before its last chunk)");
        const std::uint32_t len = word(at);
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
    if (out && SDL_SoftStretchLinear(src, rect, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        out = nullptr;
    }
    return out;
}

SDL_Surface* tintedText(SDL_Surface* white, SDL_Color tint) {
    if (!white) return nullptr;
    SDL_Surface* out = SDL_ConvertSurfaceFormat(white, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!out) return nullptr;
    SDL_LockSurface(out);
    for (int y = 0; y < out->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + y * out->pitch);
        for (int x = 0; x < out->w; ++x) {
            // As the renderer modulates: each channel times the tint over 255, rounded down.
            const Uint32 a = (row[x] >> 24) * tint.a / 255;
            const Uint32 r = ((row[x] >> 16) & 0xff) * tint.r / 255, g = ((row[x] >> 8) & 0xff) * tint.g / 255,
                         b = (row[x] & 0xff) * tint.b / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    SDL_UnlockSurface(out);
    return out;
}

namespace {
// Calls fn with each code point of a UTF-8 string.
template <class Fn>
void forEachCodepoint(const std::string& s, Fn fn) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0;
        int n = 1;
        if (c < 0x80) cp = c;
        else if ((c >> 5) == 6) { cp = c & 0x1f; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0f; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3f);
        i += static_cast<std::size_t>(n);
        fn(cp);
    }
}
}  // namespace

bool hasCJK(const std::string& s) {
    bool cjk = false;
    forEachCodepoint(s, [&](std::uint32_t cp) {
        cjk = cjk || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0x9FFF) ||
              (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
              (cp >= 0x3130 && cp <= 0x318F);
    });
    return cjk;
}

static Uint8 to8(double v) { return static_cast<Uint8>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

SdlCanvas::SdlCanvas(SDL_Renderer* r, double contentW, double contentH, std::string assetDir, Uint32 outputFormat)
    : r_(r), W_(contentW), H_(contentH), assetDir_(std::move(assetDir)) {
    if (!TTF_WasInit()) TTF_Init();
    SDL_RendererInfo info{};
    if (outputFormat != 0 && SDL_GetRendererInfo(r_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
        probe_ = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, outputFormat);
        probeR_ = probe_ ? SDL_CreateSoftwareRenderer(probe_) : nullptr;
        if (probeR_) outputFormat_ = outputFormat;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(r_, &w, &h);
    setOutputSize(w, h);
    setBlend(SDL_BLENDMODE_BLEND);
}

// Opaque shapes are written without blending: the pixels are the same and the software
// renderer does a fraction of the work.
void SdlCanvas::setBlend(SDL_BlendMode m) {
    if (m == blend_) return;
    blend_ = m;
    SDL_SetRenderDrawBlendMode(r_, m);
}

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

DrawTrace::Call& SdlCanvas::traced(DrawTrace::Call::Kind k, Tex* tex) {
    DrawTrace::Call c{};
    c.kind = k;
    c.blend = blend_;
    c.color = draw_;
    if (tex) {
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

void SdlCanvas::clear() {
    if (trace_) traced(DrawTrace::Call::Clear, nullptr);
    SDL_RenderClear(r_);
}

void SdlCanvas::fill(const SDL_FRect& rc) {
    if (trace_) traced(DrawTrace::Call::FillRect, nullptr).dst = rc;
    SDL_RenderFillRectF(r_, &rc);
    const int x = static_cast<int>(rc.x), y = static_cast<int>(rc.y);
    mark(x, y, x + std::max(static_cast<int>(rc.w), 1), y + std::max(static_cast<int>(rc.h), 1));
}

void SdlCanvas::clip(const SDL_Rect* rc) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Clip, nullptr);
        c.hasClip = rc != nullptr;
        if (rc) c.clip = *rc;
    }
    SDL_RenderSetClipRect(r_, rc);
}

void SdlCanvas::modulate(Tex& tex, const engine::Color& c, double alpha) {
    SDL_SetTextureColorMod(tex.tex, to8(c.r), to8(c.g), to8(c.b));
    SDL_SetTextureAlphaMod(tex.tex, to8(alpha));
}

void SdlCanvas::copy(Tex& tex, const SDL_Rect* src, const SDL_FRect& dst) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Copy, &tex);
        c.dst = dst;
        c.hasSrc = src != nullptr;
        if (src) c.src = *src;
    }
    SDL_RenderCopyF(r_, tex.tex, src, &dst);
    const int x = static_cast<int>(dst.x), y = static_cast<int>(dst.y);
    mark(x, y, x + static_cast<int>(dst.w), y + static_cast<int>(dst.h));
}

void SdlCanvas::geometry(Tex* tex, const SDL_Vertex* v, int nv, const int* idx, int ni) {
    if (trace_) {
        auto& c = traced(DrawTrace::Call::Geometry, tex);
        c.firstVertex = static_cast<std::uint32_t>(trace_->vertices.size());
        c.vertices = static_cast<std::uint32_t>(nv);
        c.firstIndex = static_cast<std::uint32_t>(trace_->indices.size());
        c.indices = static_cast<std::uint32_t>(ni);
        trace_->vertices.insert(trace_->vertices.end(), v, v + nv);
        trace_->indices.insert(trace_->indices.end(), idx, idx + ni);
    }
    SDL_RenderGeometry(r_, tex ? tex->tex : nullptr, v, nv, idx, ni);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < nv; ++i) {
        x0 = std::min(x0, v[i].position.x);
        y0 = std::min(y0, v[i].position.y);
        x1 = std::max(x1, v[i].position.x);
        y1 = std::max(y1, v[i].position.y);
    }
    if (nv > 0) mark(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
                     static_cast<int>(std::ceil(y1)));
}

void SdlCanvas::release(Tex& t) {
    if (t.tex) SDL_DestroyTexture(t.tex);
    if (t.surf) SDL_FreeSurface(t.surf);
    t.tex = nullptr;
    t.surf = nullptr;
}

void SdlCanvas::fontsArrived() {
    std::set<TTF_Font*> open;
    for (auto& [k, f] : fonts_)
        if (f.font) open.insert(f.font);
    for (TTF_Font* f : open) TTF_CloseFont(f);
    fonts_.clear();
    fetchedFonts_.clear();
    for (auto* cache : {&texts_, &tinted_}) {
        for (auto& [k, t] : *cache) release(t);
        cache->clear();
    }
    stale_ = true;
}

SdlCanvas::~SdlCanvas() {
    for (auto* cache : {&images_, &texts_, &scaled_, &tinted_})
        for (auto& [k, t] : *cache) release(t);
    if (probeR_) SDL_DestroyRenderer(probeR_);
    if (probe_) SDL_FreeSurface(probe_);
    // A stand-in font is cached under the name it stands in for too: close each once.
    std::set<TTF_Font*> open;
    for (auto& [k, f] : fonts_)
        if (f.font) open.insert(f.font);
    for (TTF_Font* f : open) TTF_CloseFont(f);
}

void SdlCanvas::setOutputSize(int pw, int ph) {
    if (pw == pw_ && ph == ph_) return;
    pw_ = pw;
    ph_ = ph;
    stale_ = true;
    const int variantWas = imageVariantFor(scale_);
    scale_ = std::min(pw / W_, ph / H_);
    // A scale that calls for another variant (full screen, a large window) loads it anew
    // rather than stretching the one read for the old size.
    if (imageVariantFor(scale_) != variantWas) {
        for (auto& [k, t] : images_) release(t);
        images_.clear();
    }
    offX_ = (pw - W_ * scale_) / 2;
    offY_ = (ph - H_ * scale_) / 2;
    // Text textures are made for a pixel size, scaled images for one; a new scale needs new ones.
    for (auto* cache : {&texts_, &scaled_, &tinted_}) {
        for (auto& [k, t] : *cache) release(t);
        cache->clear();
    }
}

SDL_Rect SdlCanvas::contentRect() const {
    int x0 = static_cast<int>(std::lround(offX_)), y0 = static_cast<int>(std::lround(offY_));
    int x1 = static_cast<int>(std::lround(offX_ + W_ * scale_)), y1 = static_cast<int>(std::lround(offY_ + H_ * scale_));
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

int SdlCanvas::fontPixels(double size) const { return std::max(1, static_cast<int>(std::lround(size * scale_))); }

TTF_Font* SdlCanvas::fontFor(const std::string& name, int px, const std::string& text, std::string* path) {
    const Font& f = openFont(hasCJK(text) ? std::string(kCjkFont) : name + ".ttf", px);
    if (path) *path = f.path;
    return f.font;
}

const SdlCanvas::Font& SdlCanvas::openFont(const std::string& file, int px) {
    auto key = std::make_tuple(file, px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string path = assetDir_ + "/fonts/" + file;
    std::string why;
    Font f{openFontFile(path, px, &why), path};
    if (!f.font && fetchFont && fetchedFonts_.insert(file).second && fetchFont(path))
        f.font = openFontFile(path, px, &why);
    if (!f.font && file == kCjkFont) {
        const std::string names = assetDir_ + "/fonts/" + kCjkNamesFont;
        std::string ignored;
        if (TTF_Font* stand = openFontFile(names, px, &ignored)) f = Font{stand, names};
        else if (unreadableFonts_.insert(file).second)
            std::fprintf(stderr, "quillop: font %s is %s; its texts are not shown\n", path.c_str(), why.c_str());
    }
    if (!f.font && file != kCjkFont) {
        // The game checks its fonts before it starts; a canvas of its own (a test's) must
        // still not make every text vanish: the game font stands in for a second font, and
        // the CJK font, which has Latin letters too, for the game font.
        if (unreadableFonts_.insert(file).second)
            std::fprintf(stderr, "quillop: font %s is %s; its texts use another font\n", path.c_str(), why.c_str());
        f = openFont(file == kGameFont ? std::string(kCjkFont) : std::string(kGameFont), px);
    }
    return fonts_.emplace(key, f).first->second;
}

// Numbers (scores, counters) are drawn digit by digit from cached digit textures, so a
// changing score never renders new text.
static bool isNumber(const std::string& s) {
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

void SdlCanvas::measure(const std::string& font, double size, const std::string& text, double& w, double& h) {
    w = h = 0;
    if (isNumber(text)) {
        for (char c : text) {
            Tex* d = textTexture(font, size, std::string(1, c));
            if (!d) continue;
            w += d->w / scale_;
            h = std::max(h, d->h / scale_);
        }
        return;
    }
    TTF_Font* f = fontFor(font, fontPixels(size), text);
    if (!f || text.empty()) {
        h = f ? TTF_FontHeight(f) / scale_ : size;
        return;
    }
    int iw = 0, ih = 0;
    TTF_SizeUTF8(f, text.c_str(), &iw, &ih);
    w = iw / scale_;
    h = ih / scale_;
}

// SDL_ttf grows a text's box upwards for glyphs that rise above the font's ascent (accents
// on capitals), which moves the baseline down inside it.
double SdlCanvas::baseline(const std::string& font, double size, const std::string& text) {
    TTF_Font* f = fontFor(font, fontPixels(size), text);
    if (!f) return size;
    int top = TTF_FontAscent(f);
    forEachCodepoint(text, [&](std::uint32_t cp) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) top = std::max(top, maxy);
    });
    return top / scale_;
}

namespace {

// The box around the pixels that are more than faintly visible, as fractions of the picture.
void drawnPartOf(SDL_Surface* s, double out[4]) {
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!c) return;
    int x0 = c->w, y0 = c->h, x1 = -1, y1 = -1;
    if (SDL_LockSurface(c) == 0) {
        for (int y = 0; y < c->h; ++y) {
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
        out[2] = static_cast<double>(x1 + 1) / c->w;
        out[3] = static_cast<double>(y1 + 1) / c->h;
    }
    SDL_FreeSurface(c);
}

}  // namespace

SdlCanvas::Tex* SdlCanvas::image(const std::string& path) {
    // A picture outside the assets (a file the game wrote) may change under the same name:
    // it is loaded again when its file changed.
    const bool outside = !path.empty() && path[0] == '/';
    drewOutside_ = drewOutside_ || outside;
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
            if (sc->first.compare(0, path.size() + 1, path + '\x1f') == 0) {
                release(sc->second);
                sc = scaled_.erase(sc);
            } else {
                ++sc;
            }
        }
    }
    if (outside) outsideStamps_[path] = stamp;
    Tex t;
    int want = imageVariantFor(scale_);
    std::string base = outside ? path : assetDir_ + "/" + path;
    std::string stem = base, ext;
    if (auto dot = base.find_last_of('.'); dot != std::string::npos && dot > base.find_last_of('/')) {
        stem = base.substr(0, dot);
        ext = base.substr(dot);
    }
    // The wanted variant, then smaller ones, then larger ones.
    std::vector<int> order;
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
        if (!s && unreadableImages_.insert(p).second) {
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
                t.surf = SDL_ConvertSurfaceFormat(s, fmt, 0);
            }
            SDL_FreeSurface(s);
            break;
        }
    }
    if (!t.tex && damaged.empty() && !firstMissing.empty() && unreadableImages_.insert(firstMissing).second)
        std::fprintf(stderr, "quillop: image %s is missing; an empty box shows instead\n", firstMissing.c_str());
    auto& slot = images_[path];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

bool SdlCanvas::drawnPart(const std::string& path, double& fx0, double& fy0, double& fx1, double& fy1) {
    Tex* t = image(path);
    if (!t) return false;
    fx0 = t->drawn[0];
    fy0 = t->drawn[1];
    fx1 = t->drawn[2];
    fy1 = t->drawn[3];
    return true;
}

SdlCanvas::Tex* SdlCanvas::textTexture(const std::string& font, double size, const std::string& text) {
    int px = fontPixels(size);
    std::string key = font;
    key += '\x1f';
    key += std::to_string(px);
    key += '\x1f';
    key += text;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex ? &it->second : nullptr;
    }
    Tex t;
    t.lastUsed = frame_;
    if (TTF_Font* f = fontFor(font, px, text, &t.source.file)) {
        t.source.px = px;
        t.source.text = text;
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255})) {
            t.tex = SDL_CreateTextureFromSurface(r_, s);
            t.w = s->w;
            t.h = s->h;
            t.surf = s;   // to bake a steady tint from
            if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
        }
    }
    ++textRenders_;
    auto& slot = texts_[key];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

void SdlCanvas::toPixels(const engine::Affine& t, double x, double y, float& px, float& py) const {
    double cx, cy;
    t.apply(x, y, cx, cy);
    px = static_cast<float>(cx * scale_ + offX_);
    py = static_cast<float>(cy * scale_ + offY_);
}

SDL_FRect SdlCanvas::pixelRect(const engine::Affine& t, double x0, double y0, double w, double h) const {
    float ax, ay, bx, by;
    toPixels(t, x0, y0, ax, ay);
    toPixels(t, x0 + w, y0 + h, bx, by);
    return SDL_FRect{ax, ay, bx - ax, by - ay};
}

void SdlCanvas::beginFrame(const engine::Color& bg) {
    ++frame_;
    drewOutside_ = false;
    bakeDue_ = false;
    if (trace_) trace_->frameStarts.push_back(trace_->calls.size());
    // Someone else may have drawn with this renderer since the last frame.
    blend_ = SDL_BLENDMODE_INVALID;
    clip(nullptr);
    SDL_Rect cr = contentRect();
    flatColor_ = {to8(bg.r), to8(bg.g), to8(bg.b), 255};
    if (cr.x <= 0 && cr.y <= 0 && cr.w >= pw_ && cr.h >= ph_) {
        // No letterbox: one clear in the background colour does it.
        drawable_ = {0, 0, pw_, ph_};
        setDrawColor8(to8(bg.r), to8(bg.g), to8(bg.b));
        clear();
    } else {
        drawable_ = cr;
        setDrawColor8(0, 0, 0);
        clear();
        setDrawColor8(to8(bg.r), to8(bg.g), to8(bg.b));
        fill(SDL_FRect{static_cast<float>(cr.x), static_cast<float>(cr.y), static_cast<float>(cr.w),
                       static_cast<float>(cr.h)});
        // Nothing is drawn into the letterbox bars, even an overlay sliding in from the side.
        clip(&cr);
    }
    // All there is to draw on holds the background colour, and nothing is drawn yet.
    drawn_.clear();
    cluttered_ = false;
}

void SdlCanvas::mark(int x0, int y0, int x1, int y1, const SDL_Color* solid) {
    if (drawn_.size() >= 256) cluttered_ = true;
    if (!cluttered_) drawn_.push_back({{x0, y0, x1 - x0, y1 - y0}, solid != nullptr, solid ? *solid : SDL_Color{}});
}

// The one colour the pixels of r hold so far, if they hold one.
bool SdlCanvas::colourUnder(const SDL_Rect& r, SDL_Color& out) const {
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

bool SdlCanvas::flatFill(const SDL_FRect& rc, const engine::Color& c, double alpha) {
    if (!shortcuts_ || !probeR_) return false;
    // The pixels the renderer fills (it truncates, at least one pixel each way).
    const SDL_Rect px{static_cast<int>(rc.x), static_cast<int>(rc.y), std::max(static_cast<int>(rc.w), 1),
                      std::max(static_cast<int>(rc.h), 1)};
    const bool covers = px.x <= drawable_.x && px.y <= drawable_.y && px.x + px.w >= drawable_.x + drawable_.w &&
                        px.y + px.h >= drawable_.y + drawable_.h;
    const SDL_Color col{to8(c.r), to8(c.g), to8(c.b), to8(alpha)};
    SDL_Color result = col;
    if (col.a != 255) {
        SDL_Color under{};
        if (!colourUnder(px, under)) return false;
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
        result = it->second;
    }
    setDrawColor8(result.r, result.g, result.b);
    if (trace_) traced(DrawTrace::Call::FillRect, nullptr).dst = rc;
    SDL_RenderFillRectF(r_, &rc);
    if (covers) {
        // One colour everywhere again.
        drawn_.clear();
        cluttered_ = false;
        flatColor_ = result;
    } else {
        mark(px.x, px.y, px.x + px.w, px.y + px.h, &result);
    }
    return true;
}

void SdlCanvas::quad(const engine::Affine& t, double x0, double y0, double w, double h, Tex* tex, float u0,
                     float v0, float u1, float v1, const engine::Color& c, double alpha) {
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
    setDrawColor(c, alpha);
    quad(t, x0, y0, w, h, nullptr, 0, 0, 0, 0, c, alpha);
}

void SdlCanvas::fillCircle(const engine::Affine& t, double r, const engine::Color& c, double alpha) {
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
        idx.insert(idx.end(), {0, i + 1, (i + 1) % n + 1});
    }
    setDrawColor(c, alpha);   // untextured geometry blends as the renderer draws
    geometry(nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

void SdlCanvas::drawImage(const engine::Affine& t, const std::string& path, const engine::SheetFrame* src,
                          double x0, double y0, double w, double h, const engine::Color& tint, double alpha) {
    Tex* tex = image(path);
    if (!tex) return;
    if (t.axisAligned()) {
        SDL_FRect dst = pixelRect(t, x0, y0, w, h);
        SDL_Rect s{};
        if (src)
            s = {static_cast<int>(src->x * tex->variant), static_cast<int>(src->y * tex->variant),
                 static_cast<int>(src->w * tex->variant), static_cast<int>(src->h * tex->variant)};
        // The renderer draws whole pixels: the size it would scale to, scaled to once.
        const int iw = static_cast<int>(dst.w), ih = static_cast<int>(dst.h);
        const bool scales = src ? (iw != s.w || ih != s.h) : (iw != tex->w || ih != tex->h);
        // Across the letterbox's edge the renderer crops before it scales, rounding its own
        // way: such a copy is left to it, so that the pixels stay the same.
        const int ix = static_cast<int>(dst.x), iy = static_cast<int>(dst.y);
        const bool letterboxed = drawable_.w < pw_ || drawable_.h < ph_;
        const bool crosses = letterboxed && (ix < drawable_.x || iy < drawable_.y || ix + iw > drawable_.x + drawable_.w ||
                                             iy + ih > drawable_.y + drawable_.h);
        if (shortcuts_ && scales && !crosses && iw > 0 && ih > 0) {
            if (Tex* sc = scaled(path, *tex, src ? &s : nullptr, iw, ih)) {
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
        u0 = static_cast<float>(src->x * tex->variant / tex->w);
        v0 = static_cast<float>(src->y * tex->variant / tex->h);
        u1 = static_cast<float>((src->x + src->w) * tex->variant / tex->w);
        v1 = static_cast<float>((src->y + src->h) * tex->variant / tex->h);
    }
    quad(t, x0, y0, w, h, tex, u0, v0, u1, v1, tint, alpha);
}

void SdlCanvas::drawText(const engine::Affine& t, const std::string& font, double size, const std::string& text,
                         double x0, double y0, double w, double h, const engine::Color& c, double alpha) {
    if (isNumber(text) && text.size() > 1) {
        double total = 0;
        for (char ch : text)
            if (Tex* d = textTexture(font, size, std::string(1, ch))) total += d->w;
        double x = x0;
        for (char ch : text) {
            Tex* d = textTexture(font, size, std::string(1, ch));
            if (!d) continue;
            double dw = total > 0 ? w * d->w / total : 0;
            drawText(t, font, size, std::string(1, ch), x, y0, dw, h, c, alpha);
            x += dw;
        }
        return;
    }
    Tex* tex = textTexture(font, size, text);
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
        const bool bakeable = shortcuts_ && tint32 != 0xffffffff && static_cast<int>(dst.w) == tex->w &&
                              static_cast<int>(dst.h) == tex->h;
        if (bakeable && steady) {
            if (Tex* baked = tinted(*tex, tint)) {
                modulate(*baked, {1, 1, 1}, 1);
                copy(*baked, nullptr, dst);
                return;
            }
        }
        // Drawn modulated once: the same frame next time is drawn again, baked, so that what
        // stays on the screen is what a full redraw gives.
        if (bakeable) bakeDue_ = true;
        modulate(*tex, c, alpha);
        copy(*tex, nullptr, dst);
        return;
    }
    modulate(*tex, c, alpha);
    quad(t, x0, y0, w, h, tex, 0, 0, 1, 1, c, alpha);
}

void SdlCanvas::endFrame() {
    stale_ = drewOutside_ || bakeDue_;
    // Forget texts (and scaled or tinted copies) not drawn for a while, so changing numbers
    // and passing sizes do not pile up textures.
    auto forget = [this](std::unordered_map<std::string, Tex>& cache, std::size_t limit) {
        if (cache.size() <= limit) return;
        for (auto it = cache.begin(); it != cache.end();) {
            if (frame_ - it->second.lastUsed > 600) {
                release(it->second);
                it = cache.erase(it);
            } else {
                ++it;
            }
        }
    };
    forget(texts_, 512);
    forget(scaled_, 128);
    forget(tinted_, 128);
}

SdlCanvas::Tex* SdlCanvas::scaled(const std::string& path, Tex& image, const SDL_Rect* src, int w, int h) {
    std::string key = path;
    key += '\x1f';
    for (int v : {src ? src->x : -1, src ? src->y : -1, src ? src->w : -1, src ? src->h : -1, w, h}) {
        key += std::to_string(v);
        key += ',';
    }
    if (auto it = scaled_.find(key); it != scaled_.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex ? &it->second : nullptr;
    }
    Tex t;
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

SdlCanvas::Tex* SdlCanvas::tinted(Tex& white, SDL_Color tint) {
    std::string key = white.source.file;
    key += '\x1f';
    key += std::to_string(white.source.px);
    key += '\x1f';
    key += white.source.text;
    key += '\x1f';
    key += std::to_string((Uint32{tint.r} << 24) | (Uint32{tint.g} << 16) | (Uint32{tint.b} << 8) | Uint32{tint.a});
    if (auto it = tinted_.find(key); it != tinted_.end()) {
        it->second.lastUsed = frame_;
        return it->second.tex ? &it->second : nullptr;
    }
    Tex t;
    t.lastUsed = frame_;
    if (SDL_Surface* s = tintedText(white.surf, tint)) {
        t.tex = SDL_CreateTextureFromSurface(r_, s);
        t.w = s->w;
        t.h = s->h;
        SDL_FreeSurface(s);
        t.source = white.source;
        t.source.tint = tint;
        if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
    }
    auto& slot = tinted_[key];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

bool SdlCanvas::readPixels(std::vector<std::uint32_t>& out) {
    SDL_RenderSetClipRect(r_, nullptr);
    out.assign(static_cast<std::size_t>(pw_) * static_cast<std::size_t>(ph_), 0);
    return SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), pw_ * 4) == 0;
}

bool SdlCanvas::savePNG(const std::string& path) {
    SDL_RenderSetClipRect(r_, nullptr);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, pw_, ph_, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return false;
    bool ok = SDL_RenderReadPixels(r_, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0 &&
              IMG_SavePNG(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

}  // namespace platform
