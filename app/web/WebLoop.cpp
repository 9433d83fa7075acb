// In the browser the page owns the loop: the browser's frame callback first runs the start,
// one step a frame, so that the page stays answerable; then one pass of the window loop a
// frame, which steps the game at 60 Hz by the clock as the desktop's loop does.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/FrontEnd.h"
#include "app/OptionTable.h"
#include "app/Runner.h"
#include "app/Session.h"
#include "app/WindowLoop.h"
#include "game/Game.h"
#include "engine/Scenes.h"
#include "game/helpers/device.h"
#include "platform/standin/Panels.h"
#include "platform/sdl/SdlCanvas.h"

namespace app {

namespace {

// True while the page is a phone held sideways (the page keeps the flag on every resize).
EM_JS(int, phoneHeldSideways, (), { return Module.quillopSideways ? 1 : 0; });

// A phone held sideways would play the board in a narrow pillar: the game pauses (as a phone
// pauses a background app) under a hint in its own language until the phone is upright.
class TurnHint {
public:
    void update(Runner& runner) {
        const bool sideways = phoneHeldSideways() != 0;
        if (sideways && !layer_) show(runner);
        else if (!sideways && layer_) hide(runner);
        // The page's focus may come back while the phone is still sideways: the game stays paused.
        if (layer_) runner.suspend();
    }

private:
    void show(Runner& runner) {
        engine::Engine& e = runner.engine();
        const double W = e.contentW(), H = e.contentH();
        layer_ = engine::newGroup(e.topLayer());
        layer_->modal = true;
        auto back = engine::newRect(layer_, W / 2, H / 2, W, H);
        back->fill = {0, 0, 0};
        back->onTap = [](const engine::TapEvent&) { return true; };
        // A phone standing upright: its frame and its screen.
        auto frame = engine::newRect(layer_, W / 2, H / 2 - 70, 56, 96);
        frame->fill = {1, 1, 1};
        auto screen = engine::newRect(layer_, W / 2, H / 2 - 70, 46, 78);
        screen->fill = {0, 0, 0};
        const std::string text = runner.game().loc.text2("Turn your phone upright to play");
        const auto lines = platform::wrapText(e, "fluctuation_rg", 20, text, W - 40);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            auto t = e.newText(layer_, lines[i], W / 2, H / 2 + 10 + 28.0 * static_cast<double>(i), "fluctuation_rg", 20);
            t->fill = {1, 1, 1};
        }
        runner.suspend();
        runner.redraw();
    }
    void hide(Runner& runner) {
        layer_->removeSelf();
        layer_.reset();
        runner.resume();
        runner.redraw();
    }
    engine::Obj layer_;
};

struct BrowserLoop {
    std::unique_ptr<Session> session;
    std::unique_ptr<WindowLoop> window;
    Runner* runner = nullptr;   // once the game runs
    TurnHint hint;
    int timedPasses = 0;
};
constexpr int kTimedPasses = 30;
BrowserLoop& theLoop() {
    static BrowserLoop loop;
    return loop;
}

// The page learns each step's time (Module.quillopStartSteps: [name, ms, start on the page's
// clock]), the first
// passes' times after it (Module.quillopFirstPasses), the start's end (Module.quillopStarted)
// or its failure with the exit status (Module.quillopStartFailed).
EM_JS(void, noteStartStep, (const char* name, double ms), {
    (Module.quillopStartSteps = Module.quillopStartSteps || []).push([UTF8ToString(name), ms, performance.now() - ms]);
});
EM_JS(void, noteFirstPass, (double ms), {
    (Module.quillopFirstPasses = Module.quillopFirstPasses || []).push(ms);
});
EM_JS(void, noteStarted, (), {
    if (Module.quillopStarted) Module.quillopStarted();
});
EM_JS(void, noteStartFailed, (int status), {
    if (Module.quillopStartFailed) Module.quillopStartFailed(status);
});

// One step of the start. True once the game runs.
bool startFrame(BrowserLoop& loop) {
    Session& session = *loop.session;
    const std::string name(session.nextStep());
    const double t0 = emscripten_get_now();
    const bool more = session.startStep();
    noteStartStep(name.c_str(), emscripten_get_now() - t0);
    if (more) return false;
    if (session.failed()) {
        emscripten_cancel_main_loop();
        noteStartFailed(session.failureStatus());
        return false;
    }
    loop.runner = &session.runner;
    loop.runner->redraw();
    loop.window = std::make_unique<WindowLoop>(*loop.runner);
    noteStarted();
    return true;
}

void browserFrame(void* arg) {
    auto* loop = static_cast<BrowserLoop*>(arg);
    // The first pass comes a frame after the start's last step.
    if (!loop->runner) {
        startFrame(*loop);
        return;
    }
    Runner* runner = loop->runner;
    const double t0 = emscripten_get_now();
    loop->hint.update(*runner);
    const bool more = loop->window->frame();
    loop->hint.update(*runner);
    // The first passes draw what the start prepared (the splash, the first texts): the page
    // learns what they cost too.
    if (loop->timedPasses < kTimedPasses) {
        ++loop->timedPasses;
        noteFirstPass(emscripten_get_now() - t0);
    }
    if (more) return;
    emscripten_cancel_main_loop();
    runner->finish();
    EM_ASM({
        if (Module.quillopExited) Module.quillopExited();
    });
}
}  // namespace

int runSession(std::unique_ptr<Session> session) {
    // Never returns: main's frame stays alive for the callbacks, and the browser calls back
    // once per displayed frame.
    BrowserLoop& loop = theLoop();
    loop.session = std::move(session);
    emscripten_set_main_loop_arg(browserFrame, &loop, 0, 1);
    return 0;
}

}  // namespace app

// What the page asks the game before it starts it.
extern "C" {

// The command line's options, one a line: the name without its dashes, a tab, the name of its
// value (empty for a switch). The page passes on only these.
EMSCRIPTEN_KEEPALIVE const char* quillop_options() {
    static const std::string text = [] {
        std::string t;
        for (const app::OptionDoc& o : app::optionTable())
            t += std::string(o.name.substr(o.name.rfind("--", 0) == 0 ? 2 : 0)) + "\t" + std::string(o.argument) + "\n";
        return t;
    }();
    return text.c_str();
}

// The phone's back gesture (the page keeps a history entry of its own): the game's back key,
// as on an Android phone.
EMSCRIPTEN_KEEPALIVE void quillop_back() {
    if (app::Runner* r = app::theLoop().runner) r->key("back");
}

// Whether a new version may take over now: on the title with nothing in front of it, never in
// a run or an overlay.
EMSCRIPTEN_KEEPALIVE int quillop_safe_moment() {
    app::Runner* r = app::theLoop().runner;
    if (!r || r->suspended()) return 0;
    engine::SceneManager& scenes = r->engine().scenes();
    return scenes.currentName() == "title" && !scenes.overlay() ? 1 : 0;
}

// Where the game is, for the page and its tests: the scene's name, and the overlay's after a
// space when one is in front ("title", "gameplay pauseOverlay").
EMSCRIPTEN_KEEPALIVE const char* quillop_where() {
    static std::string where;
    app::Runner* r = app::theLoop().runner;
    if (!r) return "";
    engine::SceneManager& scenes = r->engine().scenes();
    where = scenes.currentName();
    if (engine::Scene* o = scenes.overlay()) where += " " + o->name;
    return where.c_str();
}

// The named panels above every scene (the share panel, an alert), a space between each.
EMSCRIPTEN_KEEPALIVE const char* quillop_panels() {
    static std::string names;
    names.clear();
    app::Runner* r = app::theLoop().runner;
    if (!r) return "";
    for (const engine::Obj& panel : r->engine().topLayer()->children)
        if (panel && !panel->name.empty()) names += (names.empty() ? "" : " ") + panel->name;
    return names.c_str();
}

// A file the page fetched later (the CJK font) is in: the texts are drawn again with it.
EMSCRIPTEN_KEEPALIVE void quillop_files_arrived() {
    app::Runner* r = app::theLoop().runner;
    if (!r || !r->canvas()) return;
    r->canvas()->fontsArrived();
    r->redraw();
}

// The image density (1 to 4) the game picks for a screen of that many pixels: the page
// downloads that one only.
EMSCRIPTEN_KEEPALIVE int quillop_image_variant(int pixelWidth, int pixelHeight) {
    const game::ContentArea area = game::contentAreaFor(pixelWidth, pixelHeight);
    return platform::imageVariantFor(std::min(pixelWidth / area.width, pixelHeight / area.height));
}
}
