// Frame cost of the engine against a bare SDL loop that draws the same primitives directly,
// both headless on the software renderer. Prints the CPU time per frame of each and, last,
// ratio=R (engine / bare; the worse of the measured scenarios).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <filesystem>

#include "app/DemoPlayer.h"
#include "app/Runner.h"
#include "game/Game.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Scenes.h"
#include "game/helpers/device.h"
#include "platform/desktop/AssetDir.h"
#include "platform/desktop/SdlCanvas.h"

namespace {

const std::string& assetDir() {
    static const std::string dir = platform::findAssetDir();
    return dir;
}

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
    platform::SdlCanvas canvas(r, b.W, b.H, assetDir());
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
    TTF_Font* font = TTF_OpenFont((std::string(assetDir()) + "/fonts/fluctuation_rg.ttf").c_str(),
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
        SDL_Surface* surf = IMG_Load((std::string(assetDir()) + "/" + p).c_str());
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

// ---------------------------------------------------------------- a played run

// Records what the engine draws, in pixels, so a bare loop can draw exactly the same.
struct Prim {
    int kind;   // 0 rect, 1 texture
    SDL_FRect dst;
    SDL_Color c;
    std::string key;   // image path or "font|size|text"
};

class Recorder : public engine::Canvas {
public:
    Recorder(platform::SdlCanvas& real, double W, double H, int pw, int ph) : real_(real) {
        s_ = std::min(pw / W, ph / H);
        ox_ = (pw - W * s_) / 2;
        oy_ = (ph - H * s_) / 2;
    }
    std::vector<std::vector<Prim>> frames;
    void measure(const std::string& f, double size, const std::string& t, double& w, double& h) override {
        real_.measure(f, size, t, w, h);
    }
    void beginFrame(const engine::Color&) override { frames.emplace_back(); }
    void fillRect(const engine::Affine& t, double x0, double y0, double w, double h, const engine::Color& c,
                  double a) override {
        frames.back().push_back({0, box(t, x0, y0, w, h), col(c, a), {}});
    }
    void fillCircle(const engine::Affine& t, double r, const engine::Color& c, double a) override {
        frames.back().push_back({0, box(t, -r, -r, 2 * r, 2 * r), col(c, a), {}});
    }
    void drawImage(const engine::Affine& t, const std::string& path, const engine::SheetFrame*, double x0, double y0,
                   double w, double h, const engine::Color& c, double a) override {
        frames.back().push_back({1, box(t, x0, y0, w, h), col(c, a), "img|" + path});
    }
    void drawText(const engine::Affine& t, const std::string& font, double size, const std::string& text, double x0,
                  double y0, double w, double h, const engine::Color& c, double a) override {
        frames.back().push_back({1, box(t, x0, y0, w, h), col(c, a), font + "|" + std::to_string(size) + "|" + text});
    }
    void endFrame() override {}

private:
    SDL_FRect box(const engine::Affine& t, double x0, double y0, double w, double h) const {
        double ax, ay, bx, by;
        t.apply(x0, y0, ax, ay);
        t.apply(x0 + w, y0 + h, bx, by);
        return {static_cast<float>(ax * s_ + ox_), static_cast<float>(ay * s_ + oy_), static_cast<float>((bx - ax) * s_),
                static_cast<float>((by - ay) * s_)};
    }
    static SDL_Color col(const engine::Color& c, double a) {
        auto u = [](double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 1.0) * 255 + 0.5); };
        return {u(c.r), u(c.g), u(c.b), u(a)};
    }
    platform::SdlCanvas& real_;
    double s_, ox_, oy_;
};

constexpr std::int64_t kRunMs = 150000;   // a normal run well into wave 6

// Plays one demo run headless; with a recorder, records its frames instead of timing them.
double playedRun(Recorder** recorderOut, std::vector<std::vector<Prim>>* recorded, int& waveReached) {
    auto dir = std::filesystem::temp_directory_path() / "quillop-bench";
    std::filesystem::remove_all(dir);
    app::Options o;
    o.headless = true;
    o.dataDir = dir.string();
    o.seed = 7;
    o.mode = 1;
    app::Runner runner(o);
    app::DemoPlayer demo(runner, {});
    runner.afterStep = [&] { demo.afterStep(); };
    if (!runner.startGame()) {
        std::fprintf(stderr, "quillop_bench: %s\n", runner.error().c_str());
        std::exit(2);
    }
    auto& e = runner.engine();
    std::unique_ptr<Recorder> rec;
    if (recorded) rec = std::make_unique<Recorder>(*runner.canvas(), e.contentW(), e.contentH(), 405, 720);
    (void)recorderOut;
    double busy = 0;
    int frames = 0;
    while (e.now() < kRunMs) {
        double t0 = cpuSeconds();
        runner.step();
        if (rec) e.render(*rec);
        else e.render(*runner.canvas());
        busy += cpuSeconds() - t0;
        ++frames;
    }
    waveReached = runner.game().myData.waveCount;
    if (recorded) *recorded = std::move(rec->frames);
    std::filesystem::remove_all(dir);
    return busy / frames;
}

// Draws recorded frames straight through SDL, with textures made once up front.
double bareReplay(SDL_Renderer* r, const std::vector<std::vector<Prim>>& frames) {
    std::map<std::string, SDL_Texture*> tex;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    for (auto& f : frames)
        for (auto& p : f) {
            if (p.kind != 1 || tex.count(p.key)) continue;
            SDL_Surface* surf = nullptr;
            if (p.key.rfind("img|", 0) == 0) {
                std::string path = p.key.substr(4);
                surf = IMG_Load((std::string(assetDir()) + "/" + path).c_str());
            } else {
                auto a = p.key.find('|'), b = p.key.find('|', a + 1);
                std::string font = p.key.substr(0, a), text = p.key.substr(b + 1);
                int px = std::max(1, static_cast<int>(std::lround(std::stod(p.key.substr(a + 1, b - a - 1)) * 405.0 / 320.0)));
                auto& fo = fonts[{font, px}];
                if (!fo) fo = TTF_OpenFont((std::string(assetDir()) + "/fonts/" + font + ".ttf").c_str(), px);
                if (fo) surf = TTF_RenderUTF8_Blended(fo, text.c_str(), {255, 255, 255, 255});
            }
            tex[p.key] = surf ? SDL_CreateTextureFromSurface(r, surf) : nullptr;
            if (surf) SDL_FreeSurface(surf);
        }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    double t0 = cpuSeconds();
    for (auto& f : frames) {
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        for (auto& p : f) {
            if (p.kind == 0) {
                SDL_SetRenderDrawColor(r, p.c.r, p.c.g, p.c.b, p.c.a);
                SDL_RenderFillRectF(r, &p.dst);
            } else if (SDL_Texture* t = tex[p.key]) {
                SDL_SetTextureColorMod(t, p.c.r, p.c.g, p.c.b);
                SDL_SetTextureAlphaMod(t, p.c.a);
                SDL_RenderCopyF(r, t, nullptr, &p.dst);
            }
        }
    }
    double t = cpuSeconds() - t0;
    for (auto& [k, t2] : tex)
        if (t2) SDL_DestroyTexture(t2);
    for (auto& [k, f] : fonts)
        if (f) TTF_CloseFont(f);
    return t / static_cast<double>(frames.size());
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
    double boardRatio = bestEngine / bestBare;
    std::printf("board ratio: %.3f\n", boardRatio);

    // A normal-mode demo run, update and render, against the same frames drawn bare.
    std::vector<std::vector<Prim>> frames;
    int wave = 0;
    playedRun(nullptr, &frames, wave);
    double bestGame = 1e9, bestReplay = 1e9;
    for (int round = 0; round < 2; ++round) {
        bestReplay = std::min(bestReplay, bareReplay(r, frames));
        bestGame = std::min(bestGame, playedRun(nullptr, nullptr, wave));
    }
    double runRatio = bestGame / bestReplay;
    std::printf("demo run: %zu frames, wave %d reached\n", frames.size(), wave);
    std::printf("bare SDL: %.1f us/frame\n", bestReplay * 1e6);
    std::printf("game:     %.1f us/frame (update and render)\n", bestGame * 1e6);
    std::printf("run ratio: %.3f\n", runRatio);
    std::printf("ratio=%.3f\n", std::max(boardRatio, runRatio));
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
    return 0;
}
