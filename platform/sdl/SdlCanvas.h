#pragma once
// The engine's canvas on SDL_Renderer: content units scaled uniformly, centred and
// letterboxed to the output's pixels; images in the variant that suits the scale; texts
// rendered once per (font, size, string) into a white texture and tinted when drawn.
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "platform/sdl/DrawTrace.h"
#include "platform/sdl/FrameChanges.h"
#include "platform/sdl/SdlImages.h"
#include "platform/sdl/SdlTexts.h"

namespace platform {

class SdlCanvas : public engine::Canvas {
public:
    // The quick ways of drawing the same pixels: images scaled once to the size they are
    // drawn at, texts with a steady tint baked in, blended fills over a flat colour mixed once
    // and filled opaque (the software renderer alone, whose output format is known).
    struct Shortcuts {
        bool scaledImages = true;
        bool tintedTexts = true;
        bool flatFills = true;
    };
    // The shortcuts that pay on a renderer: on SDL's software renderer all of them.
    static Shortcuts shortcutsFor(SDL_Renderer* r);

    // outputFormat: the pixel format the renderer draws into, when it is SDL's software
    // renderer (0 when unknown: blended fills are then always blended).
    SdlCanvas(SDL_Renderer* r, double contentW, double contentH, std::string assetDir, Uint32 outputFormat = 0);
    ~SdlCanvas() override = default;

    // What the engine lays texts out with: their sizes and baselines, and images' drawn parts.
    engine::TextMetrics& metrics() { return metrics_; }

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

    void beginFrame(const engine::Color& background) override;
    void fillRect(const engine::Affine& t, double x0, double y0, double w, double h, const engine::Color& c,
                  double alpha) override;
    void fillCircle(const engine::Affine& t, double r, const engine::Color& c, double alpha) override;
    void drawImage(const engine::Affine& t, const std::string& path, const engine::SheetFrame* src, double x0,
                   double y0, double w, double h, const engine::Color& tint, double alpha) override;
    void drawText(const engine::Affine& t, const std::string& font, double size, const std::string& text,
                  double x0, double y0, double w, double h, const engine::Color& c, double alpha) override;
    void endFrame() override;
    bool needsRedraw() const override { return changes_.stale(); }

    bool savePNG(const std::string& path);
    // The frame as drawn, ARGB8888, row after row.
    bool readPixels(std::vector<std::uint32_t>& out);
    void setTrace(DrawTrace* t) { trace_ = t; }

    std::uint64_t textRenders() const { return texts_.renders(); }   // new text textures made
    // Off: every frame is drawn the plain way (images scaled and texts tinted as they are
    // drawn, blended fills blended), the reference the quicker ways must match. On: the
    // renderer's own (shortcutsFor).
    void setShortcuts(bool on) { shortcuts_ = on ? shortcutsFor(r_) : Shortcuts{false, false, false}; }
    void setShortcuts(const Shortcuts& s) { shortcuts_ = s; }
    const Shortcuts& shortcuts() const { return shortcuts_; }

    // Asked once for each font file that cannot be opened, with its path, before another font
    // stands in: true when it has put the file there (the browser fetches rare fonts on demand).
    // Till a fetched CJK font arrives, the font of the language names (cjk-names.ttf, where the
    // build ships one) stands in for it; fontsArrived() then draws every text again.
    std::function<bool(const std::string& path)> fetchFont;
    void fontsArrived();
    std::uint64_t frames() const { return frame_; }

private:
    class Metrics final : public engine::TextMetrics {
    public:
        explicit Metrics(SdlCanvas& c) : c_(c) {}
        void measure(const std::string& font, double size, const std::string& text, double& w, double& h) override {
            c_.texts_.measure(font, size, text, w, h);
        }
        double baseline(const std::string& font, double size, const std::string& text) override {
            return c_.texts_.baseline(font, size, text);
        }
        bool drawnPart(const std::string& image, double& fx0, double& fy0, double& fx1, double& fy1) override {
            return c_.images_.drawnPart(image, fx0, fy0, fx1, fy1);
        }

    private:
        SdlCanvas& c_;
    };

    // A fill over pixels of one known colour: blended, that colour mixed once and filled
    // opaque; opaque, remembered as known. True when it was drawn here.
    bool flatFill(const SDL_FRect& rc, const engine::Color& c, double alpha);
    void toPixels(const engine::Affine& t, double x, double y, float& px, float& py) const;
    // An axis-aligned local rectangle in output pixels.
    SDL_FRect pixelRect(const engine::Affine& t, double x0, double y0, double w, double h) const;
    void quad(const engine::Affine& t, double x0, double y0, double w, double h, SdlTexture* tex, float u0,
              float v0, float u1, float v1, const engine::Color& c, double alpha);
    void setBlend(SDL_BlendMode m);
    void setDrawColor(const engine::Color& c, double alpha);
    void setDrawColor8(Uint8 r, Uint8 g, Uint8 b);   // opaque
    // The SDL calls that draw, so that a trace sees each one.
    void clear();
    void fill(const SDL_FRect& rc);
    void clip(const SDL_Rect* rc);
    void modulate(SdlTexture& tex, const engine::Color& c, double alpha);
    void copy(SdlTexture& tex, const SDL_Rect* src, const SDL_FRect& dst);
    void geometry(SdlTexture* tex, const SDL_Vertex* v, int nv, const int* idx, int ni);
    DrawTrace::Call& traced(DrawTrace::Call::Kind k, SdlTexture* tex);

    SDL_Renderer* r_;
    double W_, H_;
    int pw_ = 0, ph_ = 0;
    double scale_ = 1, offX_ = 0, offY_ = 0;
    SdlTexts texts_;
    SdlImages images_;
    FrameChanges changes_;
    Metrics metrics_{*this};
    Shortcuts shortcuts_;
    std::uint64_t frame_ = 0;
    SDL_BlendMode blend_ = SDL_BLENDMODE_INVALID;
    SDL_Color draw_{0, 0, 0, 255};
    DrawTrace* trace_ = nullptr;
};

}  // namespace platform
