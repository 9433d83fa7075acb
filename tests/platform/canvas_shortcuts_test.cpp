// The canvas's quick ways (images scaled once per size, steady text tints baked in, a blended
// fill over a flat frame mixed once) draw what the plain way draws: the same pixels, texts
// within 2 per channel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/Engine.h"
#include "game/helpers/device.h"
#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlCanvas.h"

namespace {

struct Output {
    int pw, ph;   // the canvas's pixels
    int sw, sh;   // the surface's (wider: letterbox bars)
};

class Shortcuts : public ::testing::TestWithParam<Output> {
protected:
    void SetUp() override {
        SDL_Init(0);
        const Output o = GetParam();
        area = game::contentAreaFor(o.pw, o.ph);
        surf = SDL_CreateRGBSurfaceWithFormat(0, o.sw, o.sh, 32, SDL_PIXELFORMAT_ARGB8888);
        r = SDL_CreateSoftwareRenderer(surf);
        ASSERT_NE(r, nullptr);
        canvas = std::make_unique<platform::SdlCanvas>(r, area.width, area.height, platform::findAssetDir(),
                                                       SDL_PIXELFORMAT_ARGB8888);
        canvas->setOutputSize(o.sw, o.sh);
        e = std::make_unique<engine::Engine>(area.width, area.height);
        e->setTextMetrics(&canvas->metrics());
        e->background = {0.1, 0.12, 0.2};
    }
    void TearDown() override {
        e.reset();
        canvas.reset();
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(surf);
    }
    // The frame the quick way (drawn twice, as steady frames are), then the plain way.
    void drawBoth(std::vector<std::uint32_t>& quick, std::vector<std::uint32_t>& plain) {
        canvas->setShortcuts(true);
        e->render(*canvas, true);
        e->render(*canvas, true);
        canvas->readPixels(quick);
        canvas->setShortcuts(false);
        e->render(*canvas, true);
        canvas->readPixels(plain);
        canvas->setShortcuts(true);
    }
    static int worst(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int d = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int sh : {0, 8, 16, 24})
                d = std::max(d, std::abs(static_cast<int>((a[i] >> sh) & 0xff) - static_cast<int>((b[i] >> sh) & 0xff)));
        return d;
    }
    game::ContentArea area{};
    SDL_Surface* surf = nullptr;
    SDL_Renderer* r = nullptr;
    std::unique_ptr<platform::SdlCanvas> canvas;
    std::unique_ptr<engine::Engine> e;
};

TEST_P(Shortcuts, ScaledImagesAndAFlashOverTheBoardAreTheSamePixels) {
    // A flash over the whole board first, as the wave flash is drawn.
    auto flash = engine::newRect(e->root(), area.width / 2, area.height / 2, area.width, area.height + 400);
    flash->alpha = 0.14;
    auto play = engine::newImage(e->root(), "images/playBu.png", 140, 60);
    play->x = 100;
    play->y = 120;
    auto faded = engine::newImage(e->root(), "images/settingsBu.png", 43, 43);
    faded->x = 200;
    faded->y = 300;
    faded->alpha = 0.5;
    faded->fill = {1, 0.5, 0.5};
    auto half = engine::newImage(e->root(), "images/rateBu.png", 50, 50);   // half off the left edge
    half->x = 0;
    half->y = 400;
    auto sheet = engine::newSheet(e->root(), "images/stats/arrowRight.png", {{0, 0, 10, 10}, {5, 5, 10, 10}},
                                  {{"all", {0, 1}, 1000, 0}}, 33, 33);
    sheet->x = 250;
    sheet->y = 100;
    sheet->setFrame(1);
    std::vector<std::uint32_t> quick, plain;
    drawBoth(quick, plain);
    EXPECT_EQ(worst(quick, plain), 0);

    // The quick frame scales nothing as it draws, and the flash is one opaque fill.
    platform::DrawTrace trace;
    canvas->setTrace(&trace);
    e->render(*canvas, true);
    canvas->setTrace(nullptr);
    int scaledCopies = 0, blendedFills = 0;
    for (auto& c : trace.calls) {
        if (c.kind == platform::DrawTrace::Call::Copy) {
            const auto& src = trace.textures[static_cast<std::size_t>(c.texture)];
            if (src.w > 0) {
                EXPECT_EQ(static_cast<int>(c.dst.w), src.w) << src.file << " is drawn at the size it was scaled to";
            }
            scaledCopies += src.w > 0;
        }
        if (c.kind == platform::DrawTrace::Call::FillRect && c.blend == SDL_BLENDMODE_BLEND) ++blendedFills;
    }
    // The one across the left edge of a letterboxed board is left to the renderer.
    const bool letterboxed = GetParam().sw != GetParam().pw;
    EXPECT_EQ(scaledCopies, letterboxed ? 3 : 4);
    EXPECT_EQ(blendedFills, 0);

    // A second blended fill over the flash is still mixed once; one over an image is blended.
    auto second = engine::newRect(e->root(), area.width / 2, area.height / 2, area.width, area.height);
    second->toBack();
    second->fill = {1, 0, 0};
    second->alpha = 0.3;
    auto late = engine::newRect(e->root(), 100, 120, 80, 20);
    late->fill = {0, 0, 0};
    late->alpha = 0.5;
    // Fading squares on the bare board, as the tails are, one over a gate, and one over another.
    auto gate = engine::newRect(e->root(), 200, 470, 160, 15);
    gate->fill = {1, 0, 1};
    auto onGate = engine::newRect(e->root(), 200, 470, 40, 8);
    onGate->alpha = 0.5;
    for (int i = 0; i < 6; ++i) {
        auto tail = engine::newRect(e->root(), 40 + 45 * i, 520, 35, 35);
        tail->fill = {0, 1, 1};
        tail->alpha = 0.1 + 0.15 * i;
    }
    auto over = engine::newRect(e->root(), 40, 530, 35, 35);
    over->alpha = 0.4;
    drawBoth(quick, plain);
    EXPECT_EQ(worst(quick, plain), 0);
    trace = {};
    canvas->setTrace(&trace);
    e->render(*canvas, true);
    canvas->setTrace(nullptr);
    blendedFills = 0;
    for (auto& c : trace.calls) blendedFills += c.kind == platform::DrawTrace::Call::FillRect && c.blend == SDL_BLENDMODE_BLEND;
    EXPECT_EQ(blendedFills, 2) << "only the fills over more than one colour are blended";
}

TEST_P(Shortcuts, SteadyTintedTextsAreWithinTwoOfTheModulatedOnes) {
    struct Case {
        const char* text;
        engine::Color c;
        double alpha;
    } cases[] = {
        {"2026", {1, 1, 1}, 0.8},            // the score
        {"BEST", {1, 0.85, 0.1}, 1},
        {"Quillop", {0.3, 1, 0.6}, 0.55},
        {"Toque para jugar", {1, 1, 1}, 0.6},
    };
    double y = 60;
    for (auto& c : cases) {
        auto t = e->newText(e->root(), c.text, area.width / 2, y, "fluctuation_rg", 40);
        t->fill = c.c;
        t->alpha = c.alpha;
        y += 70;
    }
    std::vector<std::uint32_t> quick, plain;
    drawBoth(quick, plain);
    EXPECT_LE(worst(quick, plain), 2);

    platform::DrawTrace trace;
    canvas->setTrace(&trace);
    e->render(*canvas, true);
    canvas->setTrace(nullptr);
    for (auto& c : trace.calls)
        if (c.kind == platform::DrawTrace::Call::Copy) {
            const auto& src = trace.textures[static_cast<std::size_t>(c.texture)];
            EXPECT_EQ(c.color.r & c.color.g & c.color.b & c.color.a, 255) << src.text << " needs no modulation";
            EXPECT_NE(src.tint.r & src.tint.g & src.tint.b & src.tint.a, 255) << src.text;
        }
}

// A text whose alpha changes every frame (a fade) is modulated, not baked again each frame.
TEST_P(Shortcuts, AFadingTextMakesNoNewTextures) {
    auto t = e->newText(e->root(), "PAUSED", area.width / 2, 200, "fluctuation_rg", 40);
    e->tween(t, {.alpha = 0.0, .time = 1000});
    platform::DrawTrace trace;
    canvas->setTrace(&trace);
    for (int i = 0; i < 30; ++i) {
        e->step();
        e->render(*canvas);
    }
    canvas->setTrace(nullptr);
    EXPECT_EQ(trace.textures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Shortcuts,
                         ::testing::Values(Output{405, 720, 405, 720}, Output{405, 720, 600, 720},
                                           Output{1125, 2436, 1125, 2436}));

}  // namespace
