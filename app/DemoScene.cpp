/*
 * Runs two near-identical scenes that hand over to each other for as long as nothing else
 * intervenes. One class serves both, and a flag picks the colours, the image and which name to go
 * to next. Each showing starts a box sliding and a timer, and the timer's scene change leads to
 * the other scene's own showing.
 */
#include "app/DemoScene.h"

#include "engine/Scenes.h"

namespace app {

namespace {
class DemoScene : public engine::Scene {
public:
    DemoScene(engine::Engine& e, bool second) : Scene(e), second_(second) {}
    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        auto bg = engine::newRect(view, W / 2, H / 2, W, H);
        bg->fill = second_ ? engine::Color{0.05, 0.1, 0.2} : engine::Color{0.12, 0.02, 0.15};
        auto title = engine.newText(view, "Quillop", W / 2, H * 0.2, "fluctuation_rg", 40);
        title->fill = {1, 1, 1};
        auto logo = engine::newImage(view, second_ ? "images/splash/kestrane.png" : "images/splash/bramblo.png",
                                     second_ ? 280 : 200, second_ ? 125 : 152);
        logo->x = W / 2;
        logo->y = H / 2;
        box_ = engine::newRect(view, 40, H * 0.8, 40, 40);
        box_->fill = second_ ? engine::Color{0, 0.9, 1} : engine::Color{1, 0.2, 0.6};
    }
    void show(engine::Phase p) override {
        if (p != engine::Phase::Did) return;
        const double W = engine.contentW();
        scope.tween(box_, {.x = W - 40, .rotation = 180.0, .time = 1500});
        // Both times count from the same show, so the 1500 ms slide ends about 500 ms before the
        // switch.
        scope.after(2000, [this] { engine.scenes().gotoScene(second_ ? "demoA" : "demoB", "crossFade", 600); });
    }
    void hide(engine::Phase p, engine::Scene*) override {
        if (p == engine::Phase::Did) {
            // Undoes the tween's end state (x at W - 40, rotation 180), so a later show of this
            // view slides from the left again.
            box_->x = 40;
            box_->rotation = 0;
        }
    }

private:
    bool second_;
    engine::Obj box_;
};
}  // namespace

void startDemoScene(engine::Engine& e) {
    // These names must match the ones show() passes to gotoScene.
    e.scenes().define("demoA", [](engine::Engine& en) { return std::make_unique<DemoScene>(en, false); });
    e.scenes().define("demoB", [](engine::Engine& en) { return std::make_unique<DemoScene>(en, true); });
    e.scenes().gotoScene("demoA");
}

}  // namespace app
