// Frame cost of the engine against a bare SDL loop that draws the same primitives directly,
// both headless on the software renderer. Prints the CPU time per frame of each and, last,
// ratio=R (engine / bare; the worse of the measured scenarios).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Scenes.h"
#include "game/helpers/device.h"
#include "platform/desktop/SdlCanvas.h"

namespace {

constexpr int kFrames = 3000;
constexpr int kRects = 40, kTexts = 10;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Board {
    double W, H;
    struct R {
        double x, y, w, h, vy;
        engine::Color c;
    };
    std::vector<R> rects;
    std::vector<std::string> texts;
    explicit Board(double w, double h) : W(w), H(h) {
        const engine::Color pal[] = {{0, 0.9, 1}, {1, 0.1, 0.6}, {1, 0.85, 0.1}, {0.4, 1, 0.3}};
        for (int i = 0; i < kRects; ++i) {
            bool moving = i % 2 == 0;   // gate halves move, the rest (tails, line) stand
            rects.push_back({(i % 2 ? 0.25 : 0.75) * W, 30.0 + i * 13.0, W / 2 - 2, 28, moving ? -200.0 : 0.0, pal[i % 4]});
        }
        for (int i = 0; i < kTexts; ++i) texts.push_back(i == 0 ? "Quillop" : "Best " + std::to_string(i * 7));
    }
};

// The engine's way: display objects, tweens moving some of them, the canvas drawing.
double engineRun(SDL_Renderer* r, const Board& b) {
    platform::SdlCanvas canvas(r, b.W, b.H, QUILLOP_ASSET_DIR);
    engine::Engine e(b.W, b.H);
    e.setTextMetrics(&canvas);
    auto group = engine::newGroup(e.sceneLayer());
    std::vector<engine::Obj> moving;
    for (auto& rc : b.rects) {
        auto o = engine::newRect(group, rc.x, rc.y, rc.w, rc.h);
        o->fill = rc.c;
        if (rc.vy != 0) moving.push_back(o);
    }
    for (int i = 0; i < kTexts; ++i) e.newText(group, b.texts[static_cast<std::size_t>(i)], b.W / 2, 40.0 + i * 50, "fluctuation_rg", 24);
    auto img1 = engine::newImage(group, "images/splash/bramblo.png", 100, 76);
    img1->x = b.W / 2;
    img1->y = b.H / 2;
    auto img2 = engine::newImage(group, "images/splash/kestrane.png", 140, 62);
    img2->x = b.W / 2;
    img2->y = b.H / 4;
    // Gates rise by tweens that restart as they finish, like a stream of gates.
    std::function<void(engine::Obj)> rise = [&](engine::Obj o) {
        o->y = b.H + 20;
        e.tween(o, {.y = -20.0, .time = 3000, .onComplete = [&, o] { rise(o); }});
    };
    for (auto& o : moving) rise(o);
    e.render(canvas);   // warm the caches
    std::uint64_t textsBefore = canvas.textRenders();
    double t0 = cpuSeconds();
    for (int f = 0; f < kFrames; ++f) {
        e.step();
        e.render(canvas);
    }
    double t = cpuSeconds() - t0;
    if (canvas.textRenders() != textsBefore)
        std::printf("warning: %llu texts rendered in steady frames\n",
                    static_cast<unsigned long long>(canvas.textRenders() - textsBefore));
    return t / kFrames;
}

// The bare way: the same fills and copies straight through SDL, positions computed inline.
double bareRun(SDL_Renderer* r, const Board& b) {
    int pw, ph;
    SDL_GetRendererOutputSize(r, &pw, &ph);
    double s = std::min(pw / b.W, ph / b.H), ox = (pw - b.W * s) / 2, oy = (ph - b.H * s) / 2;
    TTF_Font* font = TTF_OpenFont((std::string(QUILLOP_ASSET_DIR) + "/fonts/fluctuation_rg.ttf").c_str(),
                                  static_cast<int>(24 * s + 0.5));
    std::vector<SDL_Texture*> texts;
    std::vector<SDL_FRect> textRects;
    for (int i = 0; i < kTexts; ++i) {
        SDL_Surface* surf = TTF_RenderUTF8_Blended(font, b.texts[static_cast<std::size_t>(i)].c_str(), {255, 255, 255, 255});
        texts.push_back(SDL_CreateTextureFromSurface(r, surf));
        textRects.push_back({static_cast<float>(ox + b.W / 2 * s - surf->w / 2.0),
                             static_cast<float>(oy + (40.0 + i * 50) * s - surf->h / 2.0), static_cast<float>(surf->w),
                             static_cast<float>(surf->h)});
        SDL_FreeSurface(surf);
    }
    auto load = [&](const char* p) {
        SDL_Surface* surf = IMG_Load((std::string(QUILLOP_ASSET_DIR) + "/" + p).c_str());
        SDL_Texture* t = surf ? SDL_CreateTextureFromSurface(r, surf) : nullptr;
        if (surf) SDL_FreeSurface(surf);
        return t;
    };
    // The variant the canvas picks for this scale.
    int v = platform::imageVariantFor(s);
    std::string suffix = v == 1 ? "" : "@" + std::to_string(v) + "x";
    SDL_Texture* img1 = load(("images/splash/bramblo" + suffix + ".png").c_str());
    SDL_Texture* img2 = load(("images/splash/kestrane" + suffix + ".png").c_str());
    std::vector<double> ys;
    for (auto& rc : b.rects) ys.push_back(rc.vy != 0 ? b.H + 20 : rc.y);
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    double t0 = cpuSeconds();
    for (int f = 0; f < kFrames; ++f) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (std::size_t i = 0; i < b.rects.size(); ++i) {
            auto& rc = b.rects[i];
            if (rc.vy != 0) {
                ys[i] += rc.vy / 60.0 * (b.H + 40) / 600.0;
                if (ys[i] < -20) ys[i] = b.H + 20;
            }
            SDL_FRect q{static_cast<float>(ox + (rc.x - rc.w / 2) * s), static_cast<float>(oy + (ys[i] - rc.h / 2) * s),
                        static_cast<float>(rc.w * s), static_cast<float>(rc.h * s)};
            SDL_SetRenderDrawColor(r, static_cast<Uint8>(rc.c.r * 255), static_cast<Uint8>(rc.c.g * 255),
                                   static_cast<Uint8>(rc.c.b * 255), 255);
            SDL_RenderFillRectF(r, &q);
        }
        for (int i = 0; i < kTexts; ++i) SDL_RenderCopyF(r, texts[static_cast<std::size_t>(i)], nullptr, &textRects[static_cast<std::size_t>(i)]);
        SDL_FRect d1{static_cast<float>(ox + (b.W / 2 - 50) * s), static_cast<float>(oy + (b.H / 2 - 38) * s),
                     static_cast<float>(100 * s), static_cast<float>(76 * s)};
        SDL_FRect d2{static_cast<float>(ox + (b.W / 2 - 70) * s), static_cast<float>(oy + (b.H / 4 - 31) * s),
                     static_cast<float>(140 * s), static_cast<float>(62 * s)};
        if (img1) SDL_RenderCopyF(r, img1, nullptr, &d1);
        if (img2) SDL_RenderCopyF(r, img2, nullptr, &d2);
    }
    double t = cpuSeconds() - t0;
    for (auto* tx : texts) SDL_DestroyTexture(tx);
    if (img1) SDL_DestroyTexture(img1);
    if (img2) SDL_DestroyTexture(img2);
    TTF_CloseFont(font);
    return t / kFrames;
}

}  // namespace

int main() {
    SDL_Init(0);
    TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    const int pw = 405, ph = 720;
    auto area = game::contentAreaFor(pw, ph);
    SDL_Surface* surf = SDL_CreateRGBSurfaceWithFormat(0, pw, ph, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surf);
    Board board(area.width, area.height);
    // Interleaved rounds, best of each: the least disturbed measurement of both.
    double bestEngine = 1e9, bestBare = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestBare = std::min(bestBare, bareRun(r, board));
        bestEngine = std::min(bestEngine, engineRun(r, board));
    }
    std::printf("board: %d rects, %d texts, 2 images, %d frames at %dx%d\n", kRects, kTexts, kFrames, pw, ph);
    std::printf("bare SDL: %.1f us/frame\n", bestBare * 1e6);
    std::printf("engine:   %.1f us/frame\n", bestEngine * 1e6);
    std::printf("ratio=%.3f\n", bestEngine / bestBare);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
    return 0;
}
