#pragma once
// The engine's canvas on SDL_Renderer: content units scaled uniformly, centred and
// letterboxed to the output's pixels; images in the variant that suits the scale; texts
// rendered once per (font, size, string) into a white texture and tinted when drawn.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/Canvas.h"

namespace platform {

// "@4x" from 3 pixels per unit, "@3x" from 2.34, "@2x" from 1.3, else the plain file.
int imageVariantFor(double pixelsPerUnit);

// An image scaled once to w x h pixels as the software renderer scales it when it draws
// (linear), so that drawing the result unscaled gives the same pixels. ARGB8888.
SDL_Surface* scaledImage(SDL_Surface* argb, const SDL_Rect* src, int w, int h);
// A white text's pixels with a tint and alpha baked in, as the renderer's modulation would
// make them (within a step or two of 255 once blended). ARGB8888.
SDL_Surface* tintedText(SDL_Surface* white, SDL_Color tint);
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
// An image file (PNG, its chunks checked before the decoder sees them) as a surface.
SDL_Surface* loadImageFile(const std::string& path, std::string* why = nullptr);
// Whether the bytes are a PNG whose chunks all lie within them, ending with IEND, of a
// sensible size. A lying chunk length would keep the decoder reading past the end.
bool pngIsWhole(const std::string& bytes, std::string* why = nullptr);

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

class SdlCanvas : public engine::Canvas {
public:
    // outputFormat: the pixel format the renderer draws into, when it is SDL's software
    // renderer (0 when unknown: blended fills are then always blended).
    SdlCanvas(SDL_Renderer* r, double contentW, double contentH, std::string assetDir, Uint32 outputFormat = 0);
    ~SdlCanvas() override;

    void setOutputSize(int pw, int ph);   // call when the window changes
    double scale() const { return scale_; }
    int pixelWidth() const { return pw_; }
    // Where a content point lands in the output's pixels.
    void contentToPixel(double cx, double cy, double& px, double& py) const {
        px = offX_ + cx * scale_;
        py = offY_ + cy * scale_;
    }
    int pixelHeight() const { return ph_; }
    SDL_Rect contentRect() const;

    void measure(const std::string& font, double size, const std::string& text, double& w, double& h) override;
    double baseline(const std::string& font, double size, const std::string& text) override;
    bool drawnPart(const std::string& image, double& fx0, double& fy0, double& fx1, double& fy1) override;
    void beginFrame(const engine::Color& background) override;
    void fillRect(const engine::Affine& t, double x0, double y0, double w, double h, const engine::Color& c,
                  double alpha) override;
    void fillCircle(const engine::Affine& t, double r, const engine::Color& c, double alpha) override;
    void drawImage(const engine::Affine& t, const std::string& path, const engine::SheetFrame* src, double x0,
                   double y0, double w, double h, const engine::Color& tint, double alpha) override;
    void drawText(const engine::Affine& t, const std::string& font, double size, const std::string& text,
                  double x0, double y0, double w, double h, const engine::Color& c, double alpha) override;
    void endFrame() override;
    bool needsRedraw() const override { return stale_; }

    bool savePNG(const std::string& path);
    // The frame as drawn, ARGB8888, row after row.
    bool readPixels(std::vector<std::uint32_t>& out);
    void setTrace(DrawTrace* t) { trace_ = t; }

    std::uint64_t textRenders() const { return textRenders_; }   // new text textures made
    // Off: every frame is drawn the plain way (images scaled and texts tinted as they are
    // drawn, blended fills blended), the reference the quicker ways must match.
    void setShortcuts(bool on) { shortcuts_ = on; }

    // Asked once for each font file that cannot be opened, with its path, before another font
    // stands in: true when it has put the file there (the browser fetches rare fonts on demand).
    // Till a fetched CJK font arrives, the font of the language names (cjk-names.ttf, where the
    // build ships one) stands in for it; fontsArrived() then draws every text again.
    std::function<bool(const std::string& path)> fetchFont;
    void fontsArrived();
    std::uint64_t frames() const { return frame_; }

private:
    struct Tex {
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
    static void release(Tex& t);
    Tex* scaled(const std::string& path, Tex& image, const SDL_Rect* src, int w, int h);
    Tex* tinted(Tex& white, SDL_Color tint);
    // A fill over pixels of one known colour: blended, that colour mixed once and filled
    // opaque; opaque, remembered as known. True when it was drawn here.
    bool flatFill(const SDL_FRect& rc, const engine::Color& c, double alpha);
    // Drawn on, in output pixels (ends excluded); `solid`: in that one opaque colour.
    void mark(int x0, int y0, int x1, int y1, const SDL_Color* solid = nullptr);
    bool colourUnder(const SDL_Rect& r, SDL_Color& out) const;
    struct Font {
        TTF_Font* font;
        std::string path;
    };
    TTF_Font* fontFor(const std::string& name, int px, const std::string& text, std::string* path = nullptr);
    // Opens (once) a font file at a pixel size, standing in another for one that cannot be read.
    const Font& openFont(const std::string& file, int px);
    static constexpr const char* kGameFont = "fluctuation_rg.ttf";
    static constexpr const char* kCjkFont = "cjk.ttc";
    static constexpr const char* kCjkNamesFont = "cjk-names.ttf";
    Tex* image(const std::string& path);
    Tex* textTexture(const std::string& font, double size, const std::string& text);
    void toPixels(const engine::Affine& t, double x, double y, float& px, float& py) const;
    // An axis-aligned local rectangle in output pixels.
    SDL_FRect pixelRect(const engine::Affine& t, double x0, double y0, double w, double h) const;
    void quad(const engine::Affine& t, double x0, double y0, double w, double h, Tex* tex, float u0,
              float v0, float u1, float v1, const engine::Color& c, double alpha);
    int fontPixels(double size) const;
    void setBlend(SDL_BlendMode m);
    void setDrawColor(const engine::Color& c, double alpha);
    void setDrawColor8(Uint8 r, Uint8 g, Uint8 b);   // opaque
    // The SDL calls that draw, so that a trace sees each one.
    void clear();
    void fill(const SDL_FRect& rc);
    void clip(const SDL_Rect* rc);
    void modulate(Tex& tex, const engine::Color& c, double alpha);
    void copy(Tex& tex, const SDL_Rect* src, const SDL_FRect& dst);
    void geometry(Tex* tex, const SDL_Vertex* v, int nv, const int* idx, int ni);
    DrawTrace::Call& traced(DrawTrace::Call::Kind k, Tex* tex);

    SDL_Renderer* r_;
    double W_, H_;
    std::string assetDir_;
    int pw_ = 0, ph_ = 0;
    double scale_ = 1, offX_ = 0, offY_ = 0;
    std::map<std::tuple<std::string, int>, Font> fonts_;
    std::set<std::string> unreadableFonts_;   // each named once on standard error
    std::set<std::string> unreadableImages_;  // the same for images
    std::set<std::string> fetchedFonts_;      // each asked for once
    std::unordered_map<std::string, Tex> images_;
    std::unordered_map<std::string, std::string> outsideStamps_;   // write times of files outside the assets
    std::unordered_map<std::string, Tex> texts_;
    std::unordered_map<std::string, Tex> scaled_, tinted_;   // made from images_ and texts_
    bool shortcuts_ = true;
    // What the frame has drawn so far, in output pixels, over a flat colour: a blended fill
    // over none of it is mixed once (on a one-pixel surface of the output's format) and
    // filled opaque, the same pixels without blending each one.
    struct Drawn {
        SDL_Rect r;
        bool solid;          // one opaque colour over all of r
        SDL_Color colour;
    };
    std::vector<Drawn> drawn_;
    bool cluttered_ = false;   // too much drawn to keep track of
    SDL_Color flatColor_{0, 0, 0, 255};
    SDL_Rect drawable_{};
    Uint32 outputFormat_ = 0;   // 0: not a software renderer, no flat fills
    SDL_Surface* probe_ = nullptr;
    SDL_Renderer* probeR_ = nullptr;
    std::unordered_map<std::uint64_t, SDL_Color> mixes_;
    std::uint64_t textRenders_ = 0;
    std::uint64_t frame_ = 0;
    SDL_BlendMode blend_ = SDL_BLENDMODE_INVALID;
    SDL_Color draw_{0, 0, 0, 255};
    DrawTrace* trace_ = nullptr;
    // The last frame's pixels may not be what the same calls give now: a new output size, a
    // picture from outside the assets (its file can change under the same name), a tint that
    // would be baked next time.
    bool stale_ = true, drewOutside_ = false, bakeDue_ = false;
};

// True when the text holds Chinese, Japanese or Korean letters.
bool hasCJK(const std::string& utf8);

}  // namespace platform
