// The keyboard's focus ring as drawn: at every point of its outline, some of its pixels stand
// out by at least 3:1 from what lies under them without it, on a light alert as on the dark
// board and the grey panels.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/KeyFocus.h"
#include "platform/sdl/AssetDir.h"
#include "platform/desktop/DesktopUI.h"
#include "platform/sdl/SdlCanvas.h"

namespace {

// Takes the pixel as ARGB8888, the surface's format, so red sits in bits 16 to 23 and alpha is
// ignored. Each channel is taken out of the sRGB curve before weighting. The weights add up to 1,
// so black gives 0 and white gives 1.
double luminance(Uint32 v) {
    auto lin = [](double c8) {
        const double c = c8 / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin((v >> 16) & 255) + 0.7152 * lin((v >> 8) & 255) + 0.0722 * lin(v & 255);
}

// The order of the arguments doesn't matter. Equal colours give 1, and black against white gives
// 1.05 / 0.05 = 21. The 0.05 also keeps the divisor above zero for black.
double contrast(Uint32 a, Uint32 b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// One rendered picture, row after row. at() checks no bounds, so callers must keep x and y inside
// the picture, and w must be set before the first read.
struct Frame {
    std::vector<Uint32> px;
    int w = 0;
    Uint32 at(int x, int y) const { return px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + x]; }
};

TEST(FocusRing, StandsOutThreeToOneFromEverythingItPassesOver) {
    SDL_Init(0);
    const double W = 320, H = 569;
    const int pw = 405, ph = 720;
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    ASSERT_NE(r, nullptr);
    {
        // The canvas draws through r, so it lives in its own block and is gone before the renderer
        // is destroyed below.
        platform::SdlCanvas canvas(r, W, H, platform::findAssetDir());
        canvas.setOutputSize(pw, ph);
        struct Case {
            const char* name;
            std::function<void(engine::Engine&, platform::DesktopUI&)> build;
        };
        // The handler only returns true. The rect is given one so that the Tab press further down
        // has something to land on.
        auto button = [](engine::Engine& e, double x, double y, double w, double h, engine::Color c) {
            auto b = engine::newRect(e.sceneLayer(), x, y, w, h);
            b->fill = c;
            b->onTap = [](const engine::TapEvent&) { return true; };
            return b;
        };
        const Case cases[] = {
            {"a light alert",
             [](engine::Engine&, platform::DesktopUI& ui) {
                 ui.showAlert("Support", "support@quillop.app", {"Copy"}, nullptr);
             }},
            {"the black board", [&](engine::Engine& e, platform::DesktopUI&) { button(e, 160, 300, 155, 85, {0, 0, 0}); }},
            {"a white button on black",
             [&](engine::Engine& e, platform::DesktopUI&) { button(e, 160, 300, 100, 40, {1, 1, 1}); }},
            {"a grey panel",
             [&](engine::Engine& e, platform::DesktopUI&) {
                 engine::newRect(e.sceneLayer(), 160, 284, 260, 460)->fill = {0.235, 0.235, 0.235};
                 button(e, 160, 400, 117, 37, {0.357, 0.357, 0.357});
             }},
            {"a cyan row",
             [&](engine::Engine& e, platform::DesktopUI&) {
                 engine::newRect(e.sceneLayer(), 160, 284, 200, 120)->fill = {0, 1, 1};
                 button(e, 160, 284, 120, 40, {0, 1, 1});
             }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            engine::Engine e(W, H);
            e.setTextMetrics(&canvas.metrics());
            e.background = {0, 0, 0};
            platform::DesktopUI ui(e, "fluctuation_rg");
            c.build(e, ui);
            e.key({"tab", "down"});   // shows the ring
            engine::Bounds ring;
            ASSERT_TRUE(e.keyFocus().ringRect(ring));
            // EXPECT_TRUE rather than ASSERT_TRUE, because a fatal assertion can't be used in a
            // lambda that returns a value.
            auto grab = [&] {
                e.render(canvas, true);
                Frame f;
                f.w = pw;
                std::vector<std::uint32_t> px;
                EXPECT_TRUE(canvas.readPixels(px));
                f.px.assign(px.begin(), px.end());
                return f;
            };
            // Nothing advances the engine between the two pictures, so whatever differs between
            // them is the ring. The order matters: the ring has to be drawn before hideRing()
            // takes it away.
            const Frame with = grab();
            e.keyFocus().hideRing();
            const Frame without = grab();
            // Walk the outline; across the line at each point, the pixel that changed most.
            const SDL_Rect cr = canvas.contentRect();
            const double s = canvas.scale();
            // From scene units to pixels. The far edge is exclusive, hence the - 1: at a scale of
            // 1.25, with cr.x 0, an x1 of 100 becomes 125 and the last column of the ring is 124.
            const int x0 = static_cast<int>(std::lround(cr.x + ring.x0 * s)), x1 = static_cast<int>(std::lround(cr.x + ring.x1 * s)) - 1;
            const int y0 = static_cast<int>(std::lround(cr.y + ring.y0 * s)), y1 = static_cast<int>(std::lround(cr.y + ring.y1 * s)) - 1;
            const int across = static_cast<int>(std::ceil((engine::KeyFocus::kRingThickness + 1) * s)) + 1;
            // Gives the weakest point of one side: the smallest, over all t along it, of the best
            // contrast found across the line there. The inward argument is +1 or -1, the direction
            // from the outer edge towards the ring's middle.
            auto worstAlong = [&](bool horizontal, int fixed, int inward, int from, int to) {
                double worst = 1e9;
                int where = -1;
                // The corners are the other sides' to judge; a pixel of slack across, for the
                // renderer's rounding.
                for (int t = from + across; t <= to - across; ++t) {
                    // 1 is the contrast of a pixel that didn't change, so a point where the ring
                    // left no trace scores 1 and fails the limit of 3.
                    double best = 1;
                    for (int k = -1; k <= across; ++k) {
                        const int x = horizontal ? t : fixed + inward * k, y = horizontal ? fixed + inward * k : t;
                        if (x < 0 || y < 0 || x >= pw || y >= ph) continue;
                        best = std::max(best, contrast(with.at(x, y), without.at(x, y)));
                    }
                    if (best < worst) worst = best, where = t;
                }
                return std::pair{worst, where};
            };
            for (auto [name, side] : {std::pair{"top", worstAlong(true, y0, +1, x0, x1)},
                                      std::pair{"bottom", worstAlong(true, y1, -1, x0, x1)},
                                      std::pair{"left", worstAlong(false, x0, +1, y0, y1)},
                                      std::pair{"right", worstAlong(false, x1, -1, y0, y1)}})
                EXPECT_GE(side.first, 3.0) << "the ring's " << name << " side at " << side.second;
        }
    }
    // The software renderer draws into the surface, so it goes first.
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
}

}  // namespace
