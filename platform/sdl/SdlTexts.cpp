#include "platform/sdl/SdlTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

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

bool drawnByDigits(const std::string& s) {
    if (s.empty() || s.size() > 12) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

SdlTexts::~SdlTexts() {
    releaseAll(texts_);
    releaseAll(tinted_);
    closeFonts();
}

void SdlTexts::closeFonts() {
    // A stand-in font is cached under the name it stands in for too: close each once.
    std::set<TTF_Font*> open;
    for (auto& [k, f] : fonts_)
        if (f.font) open.insert(f.font);
    for (TTF_Font* f : open) TTF_CloseFont(f);
    fonts_.clear();
}

void SdlTexts::setScale(double pixelsPerUnit) {
    scale_ = pixelsPerUnit;
    releaseAll(texts_);
    releaseAll(tinted_);
}

void SdlTexts::fontsArrived() {
    closeFonts();
    fetchedFonts_.clear();
    releaseAll(texts_);
    releaseAll(tinted_);
}

void SdlTexts::forgetUnused() {
    platform::forgetUnused(texts_, 512, frame_);
    platform::forgetUnused(tinted_, 128, frame_);
}

int SdlTexts::fontPixels(double size) const { return std::max(1, static_cast<int>(std::lround(size * scale_))); }

TTF_Font* SdlTexts::fontFor(const std::string& name, int px, const std::string& text, std::string* path) {
    const Font& f = openFont(hasCJK(text) ? std::string(kCjkFont) : name + ".ttf", px);
    if (path) *path = f.path;
    return f.font;
}

const SdlTexts::Font& SdlTexts::openFont(const std::string& file, int px) {
    auto key = std::make_tuple(file, px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string path = assetDir_ + "/fonts/" + file;
    std::string why;
    Font f{openFontFile(path, px, &why), path};
    if (!f.font && fetchFont_ && fetchedFonts_.insert(file).second && fetchFont_(path))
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

void SdlTexts::measure(const std::string& font, double size, const std::string& text, double& w, double& h) {
    w = h = 0;
    if (drawnByDigits(text)) {
        for (char c : text) {
            SdlTexture* d = white(font, size, std::string(1, c));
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
double SdlTexts::baseline(const std::string& font, double size, const std::string& text) {
    TTF_Font* f = fontFor(font, fontPixels(size), text);
    if (!f) return size;
    int top = TTF_FontAscent(f);
    forEachCodepoint(text, [&](std::uint32_t cp) {
        int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
        if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) top = std::max(top, maxy);
    });
    return top / scale_;
}

SdlTexture* SdlTexts::white(const std::string& font, double size, const std::string& text) {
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
    SdlTexture t;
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
    ++renders_;
    auto& slot = texts_[key];
    slot = t;
    return slot.tex ? &slot : nullptr;
}

SdlTexture* SdlTexts::tinted(SdlTexture& white, SDL_Color tint) {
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
    SdlTexture t;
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

}  // namespace platform
