#pragma once
// The canvas's texts: fonts opened once per file and pixel size, each (font, size, string)
// rendered once into a white texture, and white texts with a steady tint baked in.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "platform/sdl/SdlTexture.h"

namespace platform {

// Assets are read whole through the bounded reader and decoded from memory, so a pipe, a
// device or a damaged file in an asset's place costs a line, never a hang. On failure `why`
// says in a few words what the file was.
//
// A font file opened at a pixel size. Its bytes are read once and kept for the process.
TTF_Font* openFontFile(const std::string& path, int px, std::string* why = nullptr);
// Every font the game draws with: the game's two read and opened (and kept), the large CJK
// font only looked at (a plain file of a font's size with a font's header); false with one
// line naming the first that fails. With cjkOnDemand (the browser fetches it when a text
// first needs it) a CJK font that is not there yet passes; one that is there and damaged
// does not.
bool checkFonts(const std::string& assetDir, std::string& error, bool cjkOnDemand = false);
// A white text's pixels with a tint and alpha baked in, as the renderer's modulation would
// make them (within a step or two of 255 once blended). ARGB8888.
SDL_Surface* tintedText(SDL_Surface* white, SDL_Color tint);
// True when the text holds Chinese, Japanese or Korean letters.
bool hasCJK(const std::string& utf8);
// Numbers (scores, counters) are drawn digit by digit from cached digit textures, so a
// changing score never renders new text.
bool drawnByDigits(const std::string& text);

class SdlTexts {
public:
    // fetchFont: asked once for each font file that cannot be opened (SdlCanvas::fetchFont).
    using Fetcher = std::function<bool(const std::string& path)>;
    SdlTexts(SDL_Renderer* r, std::string assetDir, const Fetcher& fetchFont)
        : r_(r), assetDir_(std::move(assetDir)), fetchFont_(fetchFont) {}
    ~SdlTexts();
    SdlTexts(const SdlTexts&) = delete;
    SdlTexts& operator=(const SdlTexts&) = delete;

    // Text textures are made for a pixel size: a new scale needs new ones.
    void setScale(double pixelsPerUnit);
    // The frame now drawn, which keeps what it draws from being forgotten.
    void setFrame(std::uint64_t frame) { frame_ = frame; }
    int fontPixels(double size) const;

    // The text rendered white at the size's pixels; null when no font draws it.
    SdlTexture* white(const std::string& font, double size, const std::string& text);
    // The white text with the tint and alpha baked in; null when it cannot be made.
    SdlTexture* tinted(SdlTexture& white, SDL_Color tint);
    // In content units.
    void measure(const std::string& font, double size, const std::string& text, double& w, double& h);
    double baseline(const std::string& font, double size, const std::string& text);

    // Every font opened again and every text rendered again (a fetched font came in).
    void fontsArrived();
    // Texts (and their tinted copies) not drawn for a while are let go.
    void forgetUnused();
    std::uint64_t renders() const { return renders_; }   // new text textures made

private:
    struct Font {
        TTF_Font* font;
        std::string path;
    };
    TTF_Font* fontFor(const std::string& name, int px, const std::string& text, std::string* path = nullptr);
    // Opens (once) a font file at a pixel size, standing in another for one that cannot be read.
    const Font& openFont(const std::string& file, int px);
    void closeFonts();
    static constexpr const char* kGameFont = "fluctuation_rg.ttf";
    static constexpr const char* kCjkFont = "cjk.ttc";
    static constexpr const char* kCjkNamesFont = "cjk-names.ttf";

    SDL_Renderer* r_;
    std::string assetDir_;
    const Fetcher& fetchFont_;
    double scale_ = 1;
    std::uint64_t frame_ = 0;
    std::map<std::tuple<std::string, int>, Font> fonts_;
    std::set<std::string> unreadableFonts_;   // each named once on standard error
    std::set<std::string> fetchedFonts_;      // each asked for once
    SdlTextures texts_, tinted_;
    std::uint64_t renders_ = 0;
};

}  // namespace platform
