// What frames cost, on SDL's software renderer.
//
// Always: the engine against a bare loop that makes the very same SDL calls directly (recorded
// from the engine, replayed with textures made up front: images already scaled, texts already
// tinted), headless, on a busy board and on a played demo run; the presented frames of the run
// are checked on a sample against a full redraw (frames skipped as unchanged: the same pixels;
// the quick ways against the plain ones: within 2 per channel).
// With a display (Xvfb will do): what a player's machine pays in a window, the idle title and
// a demo run, in CPU time and presents against a bare 60 Hz loop that clears and presents; the
// time from launch to the first present against a bare window; and a headless one-millisecond
// run against a bare headless program.
// Prints the figures and, last, ratio=R (engine / bare SDL calls; the worse of board and run).
//
// Other modes (each prints its own figures):
//   --frames title|gameplay N   N full frames by the engine (engineFrames), then the same calls
//                               replayed N times from made-up-front textures (bareFrames): run it
//                               under callgrind with --toggle-collect=engineFrames (or bareFrames)
//   --gates N                   a demo that never misses, over N gates: time and heap per 2000
//   --shortcuts S R WAY...      what the canvas's quick ways save, headless and in a window of
//                               S seconds on SDL_RENDER_DRIVER's renderer, least of R rounds
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
#include "app/WindowLoop.h"
#include "game/Game.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Scenes.h"
#include "game/helpers/device.h"
#include "platform/sdl/AssetDir.h"
#include "platform/sdl/SdlCanvas.h"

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
    e.setTextMetrics(&canvas.metrics());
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

// ---------------------------------------------------------------- the bare replay

// The traced calls' textures, made up front as a program that knows its frames would make them:
// images already scaled to the size they are drawn at, texts already tinted.
struct BareTextures {
    std::vector<SDL_Texture*> tex;
    BareTextures(SDL_Renderer* r, const platform::DrawTrace& tr) {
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
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
    }
    ~BareTextures() {
        for (auto* x : tex)
            if (x) SDL_DestroyTexture(x);
    }
};

// Makes calls [from, to) of the trace straight through SDL.
void replayCalls(SDL_Renderer* r, const platform::DrawTrace& tr, const BareTextures& bt, std::size_t from, std::size_t to) {
    using Call = platform::DrawTrace::Call;
    for (std::size_t i = from; i < to; ++i) {
        const Call& c = tr.calls[i];
        SDL_Texture* t = c.texture >= 0 ? bt.tex[static_cast<std::size_t>(c.texture)] : nullptr;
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
    SDL_RenderFlush(r);
}

void readBack(SDL_Renderer* r, std::vector<std::uint32_t>& out) {
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(r, &pw, &ph);
    SDL_RenderSetClipRect(r, nullptr);
    out.assign(static_cast<std::size_t>(pw) * static_cast<std::size_t>(ph), 0);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), pw * 4);
}

// The whole trace replayed; the CPU seconds it took. `last` gets the last frame's pixels.
double bareReplay(SDL_Renderer* r, const platform::DrawTrace& tr, std::vector<std::uint32_t>& last) {
    BareTextures bt(r, tr);
    double t0 = cpuSeconds();
    replayCalls(r, tr, bt, 0, tr.calls.size());
    double t = cpuSeconds() - t0;
    readBack(r, last);
    return t;
}

std::size_t differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

int worstChannel(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return 255;
    int d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int sh : {0, 8, 16, 24})
            d = std::max(d, std::abs(static_cast<int>((a[i] >> sh) & 0xff) - static_cast<int>((b[i] >> sh) & 0xff)));
    return d;
}

// ---------------------------------------------------------------- a played run

constexpr std::int64_t kRunMs = 150000;   // a normal run well into wave 6

struct Sample {
    int checked = 0, skippedChecked = 0;
    std::size_t skippedDiffer = 0;   // pixels of skipped frames that a full redraw changes
    int skippedWorst = 0;            // and by how much, at most
    int plainWorst = 0;              // quick ways against plain ones, worst channel
};

app::Options headlessOptions(const std::string& dir) {
    app::Options o;
    o.headless = true;
    o.dataDir = dir;
    o.seed = 7;
    o.mode = 1;
    return o;
}

// A folder of this process's own: two benchmarks at once never share (or clear) one.
std::string freshDir(const char* name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "quillop_bench: cannot make a folder %s\n", tmpl.c_str());
        std::exit(2);
    }
    return tmpl;
}

// Plays one demo run headless, stepping and drawing as a window does (a frame only when it
// shows something new); with a trace, records the SDL calls, and with a sample, checks every
// 37th step's frame against a full redraw. Returns the CPU seconds of steps and frames.
double playedRun(platform::DrawTrace* trace, Sample* sample, std::vector<std::uint32_t>* last, int& waveReached,
                 int& drawn, int& steps) {
    const std::string dir = freshDir("quillop-bench");
    app::Runner runner(headlessOptions(dir));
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
    drawn = steps = 0;
    std::vector<std::uint32_t> shown, full, plain;
    while (e.now() < kRunMs) {
        double t0 = cpuSeconds();
        runner.step();
        const bool drew = e.render(canvas);
        busy += cpuSeconds() - t0;
        drawn += drew;
        ++steps;
        if (sample && steps % 37 == 0) {
            canvas.setTrace(nullptr);
            canvas.readPixels(shown);
            e.render(canvas, true);
            canvas.readPixels(full);
            if (!drew) {
                ++sample->skippedChecked;
                sample->skippedDiffer += differing(shown, full);
                sample->skippedWorst = std::max(sample->skippedWorst, worstChannel(shown, full));
            }
            canvas.setShortcuts(false);
            e.render(canvas, true);
            canvas.readPixels(plain);
            canvas.setShortcuts(true);
            sample->plainWorst = std::max(sample->plainWorst, worstChannel(full, plain));
            ++sample->checked;
            e.render(canvas, true);
            canvas.setTrace(trace);
        }
    }
    canvas.setTrace(nullptr);
    waveReached = runner.game().myData.waveCount;
    if (last) canvas.readPixels(*last);
    std::filesystem::remove_all(dir);
    return busy;
}

// ---------------------------------------------------------------- a window

struct WindowCost {
    double cpu = 0;   // seconds
    std::uint64_t presents = 0;
    double seconds = 0;
};

// The game in a real window: `warm` seconds to settle (the splash), then `seconds` measured.
// With a demo, runs are played; the data folder has had its tutorial already.
// A canvas's quick ways by name: "all" (the renderer's own), or each left out ("no-images",
// "no-texts", "no-fills"), or one the renderer leaves out taken ("with-images", "with-texts"),
// or all left out ("none").
platform::SdlCanvas::Shortcuts shortcutsNamed(const std::string& name, platform::SdlCanvas::Shortcuts s) {
    if (name == "none") s = {false, false, false};
    if (name == "no-images") s.scaledImages = false;
    if (name == "no-texts") s.tintedTexts = false;
    if (name == "no-fills") s.flatFills = false;
    if (name == "with-images") s.scaledImages = true;
    if (name == "with-texts") s.tintedTexts = true;
    return s;
}

WindowCost gameWindow(const std::string& dir, double warm, double seconds, bool demo,
                      const std::string& shortcuts = "all") {
    app::Options o;
    o.dataDir = dir;
    o.seed = 7;
    o.mode = 1;
    app::Runner runner(o);
    WindowCost w;
    if (!runner.ok()) return w;
    app::DemoPlayer player(runner, {});
    if (demo) runner.afterStep = [&] { player.afterStep(); };
    if (!runner.startGame()) return w;
    if (shortcuts != "all") runner.canvas()->setShortcuts(shortcutsNamed(shortcuts, runner.canvas()->shortcuts()));
    app::WindowLoop loop(runner);
    auto wallNow = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    const double start = wallNow();
    double c0 = 0;
    std::uint64_t p0 = 0;
    bool measuring = false;
    for (;;) {
        const double now = wallNow() - start;
        if (!measuring && now >= warm) {
            measuring = true;
            c0 = cpuSeconds();
            p0 = loop.presents();
        }
        if (now >= warm + seconds) break;
        if (!loop.frame()) break;
        const std::int64_t us = runner.usToNextStep();
        if (us > 0) SDL_WaitEventTimeout(nullptr, static_cast<int>((us + 999) / 1000));
    }
    w.cpu = cpuSeconds() - c0;
    w.presents = loop.presents() - p0;
    w.seconds = seconds;
    return w;
}

// The yardstick: a bare window of the same size that clears and presents 60 times a second,
// as SDL makes it by default, or presenting through the window system's framebuffer as the
// game's software window does.
WindowCost bareWindow(int pw, int ph, double seconds, bool ownFramebuffer) {
    WindowCost w;
    if (ownFramebuffer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    else SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* win = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, pw, ph, 0);
    SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, 0) : nullptr;
    if (!r) return w;
    const Uint64 freq = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
    const double c0 = cpuSeconds();
    const auto frames = static_cast<Uint64>(seconds * 60);
    for (Uint64 frame = 0; frame < frames; ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
        SDL_RenderClear(r);
        SDL_RenderPresent(r);
        ++w.presents;
        const Uint64 due = start + (frame + 1) * freq / 60, now = SDL_GetPerformanceCounter();
        if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / freq));
    }
    w.cpu = cpuSeconds() - c0;
    w.seconds = seconds;
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    return w;
}

// ---------------------------------------------------------------- launching

double monoSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Child modes: a window opened and shown once, then the moment of that first present on the
// machine's monotonic clock on standard output.
int launchChild(const std::string& what, const std::string& dir) {
    if (what == "game") {
        app::Options o;
        o.dataDir = dir;
        o.seed = 7;
        app::Runner runner(o);
        if (!runner.ok() || !runner.startGame()) return 1;
        app::WindowLoop loop(runner);
        while (loop.presents() == 0)
            if (!loop.frame()) return 1;
        std::printf("%.6f\n", monoSeconds());
        std::fflush(stdout);
        std::_Exit(0);   // the launch is measured; how the process ends is not
    }
    if (what == "bare-own") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (w && !r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    if (!r) return 1;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    std::printf("%.6f\n", monoSeconds());
    std::fflush(stdout);
    std::_Exit(0);
}

// Child mode: one window measurement in a process of its own (SDL decides how a window
// presents once per process), printing "CPU-SECONDS PRESENTS".
int windowChild(const std::string& kind, const std::string& dir, double seconds, const std::string& shortcuts) {
    WindowCost w;
    if (kind == "bare" || kind == "bare-own") {
        w = bareWindow(405, 720, seconds, kind == "bare-own");
    } else {
        w = gameWindow(dir, 5, seconds, kind == "run", shortcuts);
    }
    std::printf("%.6f %llu\n", w.cpu, static_cast<unsigned long long>(w.presents));
    std::fflush(stdout);
    std::_Exit(0);
}

// Runs a program and answers what it printed (empty when it failed).
std::string outputOf(const std::vector<std::string>& argv);

// Runs a program to its end: false when it failed; `out` gets what it printed.
bool runChild(const std::vector<std::string>& argv, std::string& out) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDERR_FILENO);
        close(fds[0]);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string outputOf(const std::vector<std::string>& argv) {
    std::string out;
    return runChild(argv, out) ? out : std::string();
}

// Runs a program and answers the seconds from just before it started to the moment it printed
// (or, with `untilExit`, to its end); negative when it failed.
double timeChild(const std::vector<std::string>& argv, bool untilExit) {
    std::string out;
    const double t0 = monoSeconds();
    const bool ok = runChild(argv, out);
    const double t1 = monoSeconds();
    if (!ok) return -1;
    if (untilExit) return t1 - t0;
    return out.empty() ? -1 : std::atof(out.c_str()) - t0;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A pair of programs timed in turn, A B A B ..., the median of each.
std::pair<double, double> timedPair(const std::vector<std::string>& a, const std::vector<std::string>& b, bool untilExit,
                                    int rounds) {
    std::vector<double> ta, tb;
    timeChild(a, untilExit);   // warm the caches of both
    timeChild(b, untilExit);
    for (int i = 0; i < rounds; ++i) {
        if (double t = timeChild(a, untilExit); t >= 0) ta.push_back(t);
        if (double t = timeChild(b, untilExit); t >= 0) tb.push_back(t);
    }
    return {median(ta), median(tb)};
}

// ---------------------------------------------------------------- instructions per frame

// Frames drawn whole by the engine, and the same calls by a bare program: counted by callgrind
// (--toggle-collect=engineFrames or bareFrames), so kept out of line.
[[gnu::noinline]] void engineFrames(engine::Engine& e, engine::Canvas& c, int n) {
    for (int i = 0; i < n; ++i) e.render(c, true);
}

[[gnu::noinline]] void bareFrames(SDL_Renderer* r, const platform::DrawTrace& tr, const BareTextures& bt, int n) {
    for (int i = 0; i < n; ++i) replayCalls(r, tr, bt, 0, tr.calls.size());
}

int framesMode(const std::string& which, int n, bool plain) {
    const std::string dir = freshDir("quillop-bench-frames");
    app::Runner runner(headlessOptions(dir));
    app::DemoPlayer demo(runner, {});
    if (which == "gameplay") runner.afterStep = [&] { demo.afterStep(); };
    if (!runner.startGame()) return 2;
    auto& e = runner.engine();
    // The title once it has settled; or a run well under way (past the tutorial, score shown).
    if (which == "gameplay") {
        while (e.now() < 60000 || runner.game().myData.score < 5) runner.step();
    } else {
        runner.advance(6000);
    }
    auto& canvas = *runner.canvas();
    canvas.setShortcuts(!plain);
    e.render(canvas, true);
    e.render(canvas, true);   // steady: tints baked, sizes scaled
    platform::DrawTrace trace;
    canvas.setTrace(&trace);
    e.render(canvas, true);
    canvas.setTrace(nullptr);
    std::vector<std::uint32_t> enginePx, barePx;
    canvas.readPixels(enginePx);
    engineFrames(e, canvas, n);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(SDL_CreateRGBSurfaceWithFormat(0, 405, 720, 32, SDL_PIXELFORMAT_ARGB8888));
    BareTextures bt(r, trace);
    bareFrames(r, trace, bt, n);
    readBack(r, barePx);
    std::printf("%s: %d frames of %zu calls each way; pixels %s\n", which.c_str(), n, trace.calls.size(),
                differing(enginePx, barePx) == 0 ? "identical" : "differ");
    std::filesystem::remove_all(dir);
    return 0;
}

// ---------------------------------------------------------------- a long run

std::size_t heapInUse() { return mallinfo2().uordblks; }

// The process's resident memory in KiB.
long residentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

int gatesMode(int gates) {
    const std::string dir = freshDir("quillop-bench-gates");
    app::Options o = headlessOptions(dir);
    o.mode = 0;   // the hook below sets it, with the tutorial done
    app::Runner runner(o);
    if (!runner.ok()) {
        std::fprintf(stderr, "quillop_bench: %s\n", runner.error().c_str());
        return 2;
    }
    app::DemoPlayer demo(runner, {});
    runner.afterStep = [&] { demo.afterStep(); };
    runner.game().onRecordLoaded = [](game::Game& g) {
        g.myData.settings.loadTute = false;
        g.myData.settings.mode = 1;
    };
    if (!runner.startGame()) return 2;
    auto& d = runner.game().myData;
    constexpr int kSlice = 2000;
    std::printf("gates   us/gate   heap KiB   resident KiB\n");
    std::vector<double> perGate;
    std::vector<std::size_t> heap;
    std::vector<long> resident;
    int next = kSlice;
    double t0 = cpuSeconds();
    int at0 = 0;
    while (next <= gates) {
        runner.step();
        if (runner.engine().scenes().currentName() != "gameplay" && d.gateCounter > 0) {
            std::printf("the run ended at gate %d\n", d.gateCounter);
            return 1;
        }
        if (d.gateCounter >= next) {
            const double t = cpuSeconds();
            perGate.push_back((t - t0) * 1e6 / (d.gateCounter - at0));
            heap.push_back(heapInUse());
            resident.push_back(residentKiB());
            std::printf("%6d %9.1f %10.1f %14ld\n", d.gateCounter, perGate.back(), heap.back() / 1024.0, resident.back());
            t0 = t;
            at0 = d.gateCounter;
            next += kSlice;
        }
    }
    std::printf("time per gate, last / first %d: %.3f\n", kSlice, perGate.back() / perGate.front());
    std::printf("heap, after the last / after the first %d: %.3f (%+.1f bytes a gate)\n", kSlice,
                static_cast<double>(heap.back()) / static_cast<double>(heap.front()),
                (static_cast<double>(heap.back()) - static_cast<double>(heap.front())) / (gates - kSlice));
    std::printf("resident memory, after the last / after the first %d: %.3f\n", kSlice,
                static_cast<double>(resident.back()) / static_cast<double>(std::max(1L, resident.front())));
    std::filesystem::remove_all(dir);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- the canvas's quick ways

// What each quick way of the canvas saves: a headless demo run (SDL's software renderer, as
// every headless run draws) and, with a display, a window's demo run and idle title on the
// renderer SDL_RENDER_DRIVER names, in CPU seconds, for each way of drawing named (see
// shortcutsNamed); rounds interleaved, the least of each.
int shortcutsMode(double seconds, int rounds, const std::vector<std::string>& variants) {
    const std::string dir = freshDir("quillop-bench-shortcuts");
    auto headlessRun = [&](const std::string& variant) {
        app::Runner runner(headlessOptions(dir));
        app::DemoPlayer demo(runner, {});
        runner.afterStep = [&] { demo.afterStep(); };
        if (!runner.startGame()) return -1.0;
        auto& canvas = *runner.canvas();
        canvas.setShortcuts(shortcutsNamed(variant, canvas.shortcuts()));
        double busy = 0;
        while (runner.engine().now() < 60000) {
            double t0 = cpuSeconds();
            runner.step();
            runner.engine().render(canvas);
            busy += cpuSeconds() - t0;
        }
        return busy;
    };
    std::map<std::string, double> best;
    for (int round = 0; round < rounds; ++round)
        for (auto& v : variants) {
            const double t = headlessRun(v);
            if (!best.count(v) || t < best[v]) best[v] = t;
        }
    std::printf("headless demo run, 60 s of play, software renderer: CPU seconds, least of %d\n", rounds);
    for (auto& v : variants) std::printf("  %-10s %.3f (%.3f of all)\n", v.c_str(), best[v], best[v] / best[variants[0]]);
    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        const std::string self = std::filesystem::canonical("/proc/self/exe").string();
        for (const char* kind : {"run", "title"}) {
            std::map<std::string, double> cpu;
            for (int round = 0; round < rounds; ++round)
                for (auto& v : variants) {
                    double c = 0;
                    unsigned long long presents = 0;
                    std::sscanf(outputOf({self, "--window", kind, dir, std::to_string(seconds), v}).c_str(), "%lf %llu",
                                &c, &presents);
                    if (!cpu.count(v) || c < cpu[v]) cpu[v] = c;
                }
            std::printf("window %s, %s renderer, %.0f s: CPU seconds, least of %d\n", kind,
                        std::getenv("SDL_RENDER_DRIVER") ? std::getenv("SDL_RENDER_DRIVER") : "software", seconds,
                        rounds);
            for (auto& v : variants)
                std::printf("  %-10s %.3f (%.3f of all)\n", v.c_str(), cpu[v], cpu[v] / cpu[variants[0]]);
        }
    }
    std::filesystem::remove_all(dir);
    return 0;
}

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // What a player's desktop draws with when it has no GPU, and what these figures are about.
    if (!std::getenv("SDL_RENDER_DRIVER")) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    if (args.size() == 3 && args[0] == "--launch") return launchChild(args[1], args[2]);
    if ((args.size() == 4 || args.size() == 5) && args[0] == "--window")
        return windowChild(args[1], args[2], std::atof(args[3].c_str()), args.size() == 5 ? args[4] : "all");
    SDL_Init(0);
    TTF_Init();
    IMG_Init(IMG_INIT_PNG);
    if ((args.size() == 3 || (args.size() == 4 && args[3] == "plain")) && args[0] == "--frames")
        return framesMode(args[1], std::atoi(args[2].c_str()), args.size() == 4);
    if (args.size() == 2 && args[0] == "--gates") return gatesMode(std::atoi(args[1].c_str()));
    if (args.size() >= 4 && args[0] == "--shortcuts")
        return shortcutsMode(std::atof(args[1].c_str()), std::atoi(args[2].c_str()), {args.begin() + 3, args.end()});
    if (!args.empty()) {
        std::fprintf(stderr, "usage: quillop_bench [--frames title|gameplay N [plain] | --gates N | "
                             "--shortcuts SECONDS ROUNDS all|none|no-images|no-texts|no-fills|with-images|with-texts...]\n");
        return 2;
    }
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
        bestBare = std::min(bestBare, bareReplay(r, boardTrace, barePixels) / static_cast<double>(boardTrace.frameStarts.size()));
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

    // A normal-mode demo run, stepped and drawn as a window does, against its drawn frames' SDL
    // calls replayed; the first pass also checks a sample of frames against full redraws.
    platform::DrawTrace runTrace;
    Sample sample;
    int wave = 0, drawn = 0, steps = 0;
    playedRun(&runTrace, &sample, nullptr, wave, drawn, steps);
    double bestGame = 1e9, bestReplay = 1e9;
    for (int round = 0; round < 2; ++round) {
        bestReplay = std::min(bestReplay, bareReplay(r, runTrace, barePixels));
        bestGame = std::min(bestGame, playedRun(nullptr, nullptr, &enginePixels, wave, drawn, steps));
    }
    differ += differing(enginePixels, barePixels);
    double runRatio = bestGame / bestReplay;
    std::printf("demo run: %d steps, %d frames drawn (the others showed nothing new), wave %d reached\n", steps, drawn,
                wave);
    std::printf("bare SDL: %.1f us/step (its frames' calls)\n", bestReplay * 1e6 / steps);
    std::printf("game:     %.1f us/step (update and render)\n", bestGame * 1e6 / steps);
    std::printf("run ratio: %.3f\n", runRatio);
    std::printf("sampled frames: %d, of them %d skipped; skipped against a full redraw: %s; quick ways against plain: "
                "worst %d per channel\n",
                sample.checked, sample.skippedChecked,
                sample.skippedDiffer == 0
                    ? "identical"
                    : (std::to_string(sample.skippedDiffer) + " pixels differ, by at most " +
                       std::to_string(sample.skippedWorst))
                          .c_str(),
                sample.plainWorst);
    if (differ == 0) std::printf("baseline pixels: identical\n");
    else std::printf("baseline pixels: %zu differ\n", differ);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surf);

    if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) {
        // A data folder that has had its tutorial, so the window's demo plays normal runs.
        const std::string dir = freshDir("quillop-bench-window");
        {
            app::Runner warm(headlessOptions(dir));
            app::DemoPlayer demo(warm, {.missPairs = {5}, .runs = 1});
            warm.afterStep = [&] { demo.afterStep(); };
            if (warm.startGame())
                while (demo.runsDone() < 1 && warm.clock() < 600000) warm.step();
        }
        const double seconds = 10;
        const std::string self = std::filesystem::canonical("/proc/self/exe").string();
        auto measure = [&](const char* kind) {
            WindowCost w;
            w.seconds = seconds;
            unsigned long long presents = 0;
            std::sscanf(outputOf({self, "--window", kind, dir, std::to_string(seconds)}).c_str(), "%lf %llu", &w.cpu,
                        &presents);
            w.presents = presents;
            return w;
        };
        WindowCost bare = measure("bare"), idle = measure("title"), play = measure("run"), bareOwn = measure("bare-own");
        auto line = [&](const char* what, const WindowCost& w) {
            std::printf("%-12s %6.3f s CPU in %.0f s, %5.1f presents a second, %.3f of the bare loop's CPU\n", what, w.cpu,
                        w.seconds, static_cast<double>(w.presents) / w.seconds, bare.cpu > 0 ? w.cpu / bare.cpu : 0);
        };
        std::printf("window %dx%d, %s renderer, each in a process of its own:\n", pw, ph,
                    SDL_GetHint(SDL_HINT_RENDER_DRIVER) ? SDL_GetHint(SDL_HINT_RENDER_DRIVER) : "default");
        line("bare 60 Hz", bare);
        line("idle title", idle);
        line("demo run", play);
        std::printf("the bare loop presenting through the window system's framebuffer, as the game's software window "
                    "does: %.3f s CPU; idle title %.3f of it, demo run %.3f\n",
                    bareOwn.cpu, bareOwn.cpu > 0 ? idle.cpu / bareOwn.cpu : 0, bareOwn.cpu > 0 ? play.cpu / bareOwn.cpu : 0);
        // Launch to the first present, against a bare window made by this same program.
        auto [game, bareLaunch] = timedPair({self, "--launch", "game", dir}, {self, "--launch", "bare", dir}, false, 7);
        std::printf("launch to first present: game %.1f ms, bare window %.1f ms, ratio %.3f\n", game * 1e3,
                    bareLaunch * 1e3, game / bareLaunch);
        auto [game2, bareOwnLaunch] =
            timedPair({self, "--launch", "game", dir}, {self, "--launch", "bare-own", dir}, false, 7);
        std::printf("launch to first present: game %.1f ms, bare window on the window system's framebuffer %.1f ms, "
                    "ratio %.3f\n",
                    game2 * 1e3, bareOwnLaunch * 1e3, game2 / bareOwnLaunch);
        std::filesystem::remove_all(dir);
    } else {
        std::printf("no display: the window figures are left out (run under xvfb-run -a)\n");
    }
    // A headless run of a millisecond against a bare headless program, whole processes.
    {
        const std::string binDir = std::filesystem::canonical("/proc/self/exe").parent_path().string();
        const std::string dir = freshDir("quillop-bench-headless");
        auto [game, bareRun] = timedPair({binDir + "/quillop", "--headless", "--run-for", "1", "--data-dir", dir},
                                         {binDir + "/quillop_bare_window", "--headless"}, true, 9);
        std::printf("--headless --run-for 1: game %.1f ms, bare headless %.1f ms, ratio %.3f\n", game * 1e3,
                    bareRun * 1e3, game / bareRun);
        std::filesystem::remove_all(dir);
    }
    std::printf("ratio=%.3f\n", std::max(boardRatio, runRatio));
    return 0;
}
