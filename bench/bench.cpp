// Frame cost of the engine against a bare loop that makes the very same SDL calls directly
// (recorded from the engine, replayed with textures made up front), both headless on the
// software renderer, drawing every step as a window does. Checks that both last frames are
// the same pixels, prints the CPU time per frame of each and, last, ratio=R (engine / bare;
// the worse of the measured scenarios).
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

// The engine's way: display objects, tweens moving some of them, the canvas drawing. With a
// trace, records the SDL calls instead of timing; `last` gets the last frame's pixels.
double engineRun(SDL_Renderer* r, const Board& b, platform::DrawTrace* trace, std::vector<std::uint32_t>* last) {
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
    // A spinning ring and a dot: rotated quads and circles, as the celebrations draw.
    auto spin = engine::newRect(group, b.W / 2, b.H * 0.8, 60, 12);
    spin->fill = {1, 1, 1};
    spin->alpha = 0.6;
    auto dot = engine::newCircle(group, b.W / 4, b.H * 0.8, 14);
    dot->fill = {1, 0.85, 0.1};
    // Gates rise by tweens that restart as they finish, like a stream of gates.
    std::function<void(engine::Obj)> rise = [&](engine::Obj o) {
        o->y = b.H + 20;
        e.tween(o, {.y = -20.0, .time = 3000, .onComplete = [&, o] { rise(o); }});
    };
    for (auto& o : moving) rise(o);
    e.tween(spin, {.rotation = 360.0 * kFrames / 120, .time = kFrames * 1000 / 60});
    e.render(canvas);   // warm the caches
    canvas.setTrace(trace);
    std::uint64_t textsBefore = canvas.textRenders();
    double t0 = cpuSeconds();
    for (int f = 0; f < kFrames; ++f) {
        e.step();
        e.render(canvas);
    }
    double t = cpuSeconds() - t0;
    canvas.setTrace(nullptr);
    if (canvas.textRenders() != textsBefore)
        std::printf("warning: %llu texts rendered in steady frames\n",
                    static_cast<unsigned long long>(canvas.textRenders() - textsBefore));
    if (last) canvas.readPixels(*last);
    return t / kFrames;
}

// ---------------------------------------------------------------- a played run

constexpr std::int64_t kRunMs = 150000;   // a normal run well into wave 6

// Plays one demo run headless, drawing every step as a window does; with a trace, records
// the SDL calls. `last` gets the last frame's pixels.
double playedRun(platform::DrawTrace* trace, std::vector<std::uint32_t>* last, int& waveReached) {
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
    auto& canvas = *runner.canvas();
    canvas.setTrace(trace);
    double busy = 0;
    int frames = 0;
    while (e.now() < kRunMs) {
        double t0 = cpuSeconds();
        runner.step();
        e.render(canvas);
        busy += cpuSeconds() - t0;
        ++frames;
    }
    canvas.setTrace(nullptr);
    waveReached = runner.game().myData.waveCount;
    if (last) canvas.readPixels(*last);
    std::filesystem::remove_all(dir);
    return busy / frames;
}

// The baseline: the traced SDL calls made straight, with textures made once up front the way
// the canvas makes them. `last` gets the last frame's pixels.
double bareReplay(SDL_Renderer* r, const platform::DrawTrace& tr, std::vector<std::uint32_t>& last) {
    std::vector<SDL_Texture*> tex;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts;
    for (auto& src : tr.textures) {
        SDL_Surface* surf = nullptr;
        if (src.px == 0) {
            surf = IMG_Load(src.file.c_str());
            if (surf && src.w > 0) {
                // Scaled up front, in the format the renderer keeps the image in.
                SDL_Texture* probe = SDL_CreateTextureFromSurface(r, surf);
                Uint32 fmt = SDL_PIXELFORMAT_ARGB8888;
                if (probe) SDL_QueryTexture(probe, &fmt, nullptr, nullptr, nullptr);
                if (probe) SDL_DestroyTexture(probe);
                SDL_Surface* same = SDL_ConvertSurfaceFormat(surf, fmt, 0);
                SDL_FreeSurface(surf);
                surf = platform::scaledImage(same, src.hasSrc ? &src.src : nullptr, src.w, src.h);
                SDL_FreeSurface(same);
            }
        } else {
            auto& f = fonts[{src.file, src.px}];
            if (!f) f = TTF_OpenFont(src.file.c_str(), src.px);
            if (f) surf = TTF_RenderUTF8_Blended(f, src.text.c_str(), {255, 255, 255, 255});
            const SDL_Color& c = src.tint;
            if (surf && (c.r & c.g & c.b & c.a) != 255) {
                // Tinted up front.
                SDL_Surface* tinted = platform::tintedText(surf, c);
                SDL_FreeSurface(surf);
                surf = tinted;
            }
        }
        SDL_Texture* t = surf ? SDL_CreateTextureFromSurface(r, surf) : nullptr;
        if (t) {
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            if (src.px == 0) SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        }
        if (surf) SDL_FreeSurface(surf);
        tex.push_back(t);
    }
    using Call = platform::DrawTrace::Call;
    double t0 = cpuSeconds();
    for (const Call& c : tr.calls) {
        SDL_Texture* t = c.texture >= 0 ? tex[static_cast<std::size_t>(c.texture)] : nullptr;
        switch (c.kind) {
            case Call::Clear:
                SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
                SDL_RenderClear(r);
                break;
            case Call::FillRect:
                SDL_SetRenderDrawBlendMode(r, c.blend);
                SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
                SDL_RenderFillRectF(r, &c.dst);
                break;
            case Call::Copy:
                SDL_SetTextureColorMod(t, c.color.r, c.color.g, c.color.b);
                SDL_SetTextureAlphaMod(t, c.color.a);
                SDL_RenderCopyF(r, t, c.hasSrc ? &c.src : nullptr, &c.dst);
                break;
            case Call::Geometry:
                if (t) {
                    SDL_SetTextureColorMod(t, c.color.r, c.color.g, c.color.b);
                    SDL_SetTextureAlphaMod(t, c.color.a);
                } else {
                    SDL_SetRenderDrawBlendMode(r, c.blend);
                }
                SDL_RenderGeometry(r, t, &tr.vertices[c.firstVertex], static_cast<int>(c.vertices),
                                   &tr.indices[c.firstIndex], static_cast<int>(c.indices));
                break;
            case Call::Clip: SDL_RenderSetClipRect(r, c.hasClip ? &c.clip : nullptr); break;
        }
    }
    double t = cpuSeconds() - t0;
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(r, &pw, &ph);
    SDL_RenderSetClipRect(r, nullptr);
    last.assign(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, last.data(), pw * 4);
    for (auto* x : tex)
        if (x) SDL_DestroyTexture(x);
    for (auto& [k, f] : fonts)
        if (f) TTF_CloseFont(f);
    return t / static_cast<double>(tr.frameStarts.size());
}

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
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
    std::vector<std::uint32_t> enginePixels, barePixels;
    std::size_t differ = 0;

    // The baseline replays exactly the SDL calls the engine made, so both draw the same pixels.
    platform::DrawTrace boardTrace;
    engineRun(r, board, &boardTrace, nullptr);
    // Interleaved rounds, best of each: the least disturbed measurement of both.
    double bestEngine = 1e9, bestBare = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestBare = std::min(bestBare, bareReplay(r, boardTrace, barePixels));
        bestEngine = std::min(bestEngine, engineRun(r, board, nullptr, &enginePixels));
    }
    differ += differing(enginePixels, barePixels);
    boardTrace = {};
    std::printf("board: %d rects, %d texts, 2 images, a rotated rect and a circle, %d frames at %dx%d\n", kRects,
                kTexts, kFrames, pw, ph);
    std::printf("bare SDL: %.1f us/frame\n", bestBare * 1e6);
    std::printf("engine:   %.1f us/frame\n", bestEngine * 1e6);
    double boardRatio = bestEngine / bestBare;
    std::printf("board ratio: %.3f\n", boardRatio);

    // A normal-mode demo run, update and a full draw every step, against its SDL calls replayed.
    platform::DrawTrace runTrace;
    int wave = 0;
    playedRun(&runTrace, nullptr, wave);
    double bestGame = 1e9, bestReplay = 1e9;
    for (int round = 0; round < 2; ++round) {
        bestReplay = std::min(bestReplay, bareReplay(r, runTrace, barePixels));
        bestGame = std::min(bestGame, playedRun(nullptr, &enginePixels, wave));
    }
    differ += differing(enginePixels, barePixels);
    double runRatio = bestGame / bestReplay;
    std::printf("demo run: %zu frames, wave %d reached\n", runTrace.frameStarts.size(), wave);
    std::printf("bare SDL: %.1f us/frame\n", bestReplay * 1e6);
    std::printf("game:     %.1f us/frame (update and render)\n", bestGame * 1e6);
    std::printf("run ratio: %.3f\n", runRatio);
    if (differ == 0) std::printf("baseline pixels: identical\n");
    else std::printf("baseline pixels: %zu differ\n", differ);
    std::printf("ratio=%.3f\n", std::max(boardRatio, runRatio));
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);
    return 0;
}
