#pragma once
// The canvas's images: each in the variant that suits the scale (@2x, @3x, @4x), read once,
// and scaled once to each size it is drawn at.
#include <SDL.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/sdl/SdlTexture.h"

namespace platform {

// "@4x" from 3 pixels per unit, "@3x" from 2.34, "@2x" from 1.3, else the plain file.
int imageVariantFor(double pixelsPerUnit);
// An image scaled once to w x h pixels as the software renderer scales it when it draws
// (linear), so that drawing the result unscaled gives the same pixels. ARGB8888.
SDL_Surface* scaledImage(SDL_Surface* argb, const SDL_Rect* src, int w, int h);
// An image file (PNG, its chunks checked before the decoder sees them) as a surface.
SDL_Surface* loadImageFile(const std::string& path, std::string* why = nullptr);
// Whether the bytes are a PNG whose chunks all lie within them, ending with IEND, of a
// sensible size. A lying chunk length would keep the decoder reading past the end.
bool pngIsWhole(const std::string& bytes, std::string* why = nullptr);

class SdlImages {
public:
    SdlImages(SDL_Renderer* r, std::string assetDir) : r_(r), assetDir_(std::move(assetDir)) {}
    ~SdlImages();
    SdlImages(const SdlImages&) = delete;
    SdlImages& operator=(const SdlImages&) = delete;

    // Scaled copies are made for one scale; a scale that calls for another variant (full
    // screen, a large window) loads the images anew rather than stretching the old ones.
    void setScale(double pixelsPerUnit);
    void setFrame(std::uint64_t frame) { frame_ = frame; }

    // The image (a path under the assets, or a whole path outside them); null when no
    // variant of it can be read. A picture outside the assets (a file the game wrote) may
    // change under the same name: it is loaded again when its file changed.
    SdlTexture* image(const std::string& path);
    static bool outside(const std::string& path) { return !path.empty() && path[0] == '/'; }
    // The image (or the part src of it, in its texture's pixels) scaled once to w x h.
    SdlTexture* scaled(const std::string& path, SdlTexture& image, const SDL_Rect* src, int w, int h);
    // As engine::TextMetrics::drawnPart.
    bool drawnPart(const std::string& path, double& fx0, double& fy0, double& fx1, double& fy1);
    // Scaled copies not drawn for a while are let go.
    void forgetUnused() { platform::forgetUnused(scaled_, 128, frame_); }

private:
    SDL_Renderer* r_;
    std::string assetDir_;
    double scale_ = 1;
    std::uint64_t frame_ = 0;
    std::set<std::string> unreadable_;   // each named once on standard error
    SdlTextures images_, scaled_;
    std::unordered_map<std::string, std::string> outsideStamps_;   // write times of files outside the assets
};

}  // namespace platform
