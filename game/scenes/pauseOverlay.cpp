// Shown over a run that the app's suspension interrupted: "Paused", then 3, 2, 1, then the
// run goes on. It has no controls, so nothing the player does changes how long it takes.
// After a lost controller it holds "Paused" until the player is back.
#include "game/Game.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class PauseOverlay : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        const MyData& d = game.myData;
        backdrop_ = engine::newRect(view, W / 2, H / 2, W, H);
        backdrop_->fill = {0, 0, 0};
        backdrop_->alpha = 0.7;
        backdrop_->name = "pauseBackdrop";

        pausedTxt_ = engine.newText(view, game.loc.upperText("Paused"), W / 2, H / 2, d.myFont, d.pauseSize);
        pausedTxt_->alpha = 0.7;
        pausedTxt_->name = "pausedTxt";

        countdownTxt_ = engine.newText(view, "3", W / 2, H / 2, d.myFont, 80);
        countdownTxt_->alpha = 0.7;
        countdownTxt_->visible = false;
        countdownTxt_->name = "countdownTxt";
    }

    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) {
            back_ = false;
            backdrop_->onTap = nullptr;
            return;
        }
        auto* run = dynamic_cast<PauseParent*>(engine.scenes().current());
        if (!run || !run->pauseWaitsForPlayer()) {
            scope.after(750, [this] { startCountdown(); });
            return;
        }
        // Paused until the player is back: the first touch, key or button from then on is the
        // resume a suspended app gets, and is used for nothing else.
        backdrop_->onTap = [this](const engine::TapEvent&) {
            playerBack();
            return true;
        };
        scope.onKey([this](const engine::KeyEvent& ev) {
            if (ev.phase == "down") playerBack();
            return true;
        });
    }

    void playerBack() {
        if (back_) return;
        back_ = true;
        backdrop_->onTap = nullptr;
        scope.after(750, [this] { startCountdown(); });
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p != engine::Phase::Did) return;
        if (auto* run = dynamic_cast<PauseParent*>(parent)) run->resumeGame();
    }

    void startCountdown() {
        pausedTxt_->visible = false;
        engine.setText(countdownTxt_, "3");
        countdownTxt_->visible = true;
        scope.after(1000, [this] { engine.setText(countdownTxt_, "2"); });
        scope.after(2000, [this] { engine.setText(countdownTxt_, "1"); });
        scope.after(3000, [this] { engine.scenes().hideOverlay("fade", 200); });
    }

private:
    engine::Obj backdrop_, pausedTxt_, countdownTxt_;
    bool back_ = false;
};
}  // namespace

std::unique_ptr<engine::Scene> makePauseOverlay(Game& g) { return std::make_unique<PauseOverlay>(g); }

}  // namespace game
