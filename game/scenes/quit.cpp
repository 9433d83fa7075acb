// The yes/no confirmation that the back key opens: "Quit game?" over the title and
// "Quit to title?" over a run. The scene below decides what the answer means.
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
// The answer travels in confirmed_: a handler sets it and asks for the overlay to hide, and hide
// then passes it to the opener through QuitParent. It starts out false, so a hide that no handler
// asked for also reports No.
class QuitOverlay : public GameScene {
public:
    QuitOverlay(Game& g, std::string questionKey, double questionSize)
        : GameScene(g), questionKey_(std::move(questionKey)), questionSize_(questionSize) {}

    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        const double cx = W / 2, cy = H / 2;
        const std::string& font = game.myData.myFont;

        backdrop_ = engine::newRect(view, cx, cy, W, H);
        backdrop_->fill = {0, 0, 0};
        backdrop_->alpha = 0;
        backdrop_->hitTestable = true;   // it starts fully transparent, yet a tap on it answers
        backdrop_->name = "quitBackdrop";

        panel_ = engine::newRect(view, cx, cy, W, 150);
        panel_->fill = {32 / 255.0, 32 / 255.0, 32 / 255.0};
        panel_->name = "quitPanel";

        auto question = engine.newText(view, game.loc.upperText2(questionKey_), cx, cy - 35, font, questionSize_);
        question->name = "quitQuestion";

        noBu_ = newPromptButton(*this, "noBu", cx - 60, cy + 25, game.loc.upperText("No"), 0.4);
        yesBu_ = newPromptButton(*this, "yesBu", cx + 60, cy + 25, game.loc.upperText("Yes"), 1);
    }

    void show(engine::Phase p) override {
        // No handler is attached before the Did phase, so nothing can be answered while the prompt
        // is still coming in.
        if (p != engine::Phase::Did) return;
        scope.tween(backdrop_, {.alpha = 0.7, .time = 200});
        yesBu_->onTap = [this](const engine::TapEvent&) { return answer(true); };
        noBu_->onTap = [this](const engine::TapEvent&) { return answer(false); };
        // The panel swallows its taps, so only a tap beside it reaches the backdrop.
        panel_->onTap = [](const engine::TapEvent&) { return true; };
        backdrop_->onTap = [this](const engine::TapEvent&) {
            // A tap beside the panel counts as No. The handlers come off at once because the hide
            // only starts 70 ms later, and a second tap in that gap would otherwise queue another
            // one.
            confirmed_ = false;
            playSfx(game, "buttonSound");
            detachHandlers();
            scope.after(70, [this] { engine.scenes().hideOverlay("fade", 200); });
            return true;
        };
        if (game.device.isAndroid) {
            backKey_ = scope.onKey([this](const engine::KeyEvent& ev) {
                // A key named "b" works like the back key. Both are claimed in whatever phase
                // arrives, but only "down" answers; other keys pass on.
                if (ev.name != "back" && ev.name != "b") return false;
                if (ev.phase == "down") {
                    confirmed_ = false;
                    detachBackKey();
                    engine.scenes().hideOverlay("fade", 200);
                }
                return true;
            });
        }
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        // The opener hears the answer as the fade starts, not after it. If the parent is no
        // QuitParent the cast gives null and the answer is dropped.
        if (p != engine::Phase::Will) return;
        detachHandlers();
        if (auto* opener = dynamic_cast<QuitParent*>(parent)) opener->quitAction(confirmed_);
    }

private:
    bool answer(bool confirmed) {
        // Must be set before hideOverlay, since hide reads it.
        confirmed_ = confirmed;
        playSfx(game, "buttonSound");
        engine.scenes().hideOverlay("fade", 200);
        return true;
    }

    void detachBackKey() {
        if (backKey_) engine.removeListener(backKey_);
        // Zero means no listener, which makes a second call harmless: the key handler detaches
        // itself and hide does so again.
        backKey_ = 0;
    }

    void detachHandlers() {
        for (auto* o : {&backdrop_, &panel_, &yesBu_, &noBu_}) (*o)->onTap = nullptr;
        detachBackKey();
    }

    std::string questionKey_;
    double questionSize_;
    engine::Obj backdrop_, panel_, yesBu_, noBu_;
    bool confirmed_ = false;
    engine::ListenerId backKey_ = 0;
};
}  // namespace

// Both makers build the same overlay and differ only in the question's key and text size.
std::unique_ptr<engine::Scene> makeQuit(Game& g) {
    return std::make_unique<QuitOverlay>(g, "Quit game?", g.myData.txt_sz_quit);
}
std::unique_ptr<engine::Scene> makeQuitGameplay(Game& g) {
    return std::make_unique<QuitOverlay>(g, "Quit to title?", g.myData.txt_sz_quit_title);
}

}  // namespace game
