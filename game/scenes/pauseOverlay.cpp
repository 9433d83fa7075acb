// Shown over a run that the app's suspension interrupted: "Paused", then 3, 2, 1, then the
// run goes on. It has no controls, so nothing the player does changes how long it takes.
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
        auto backdrop = engine::newRect(view, W / 2, H / 2, W, H);
        backdrop->fill = {0, 0, 0};
        backdrop->alpha = 0.7;
        backdrop->name = "pauseBackdrop";

        pausedTxt_ = engine.newText(view, game.loc.upperText("Paused"), W / 2, H / 2, d.myFont, d.pauseSize);
        pausedTxt_->alpha = 0.7;
        pausedTxt_->name = "pausedTxt";

        countdownTxt_ = engine.newText(view, "3", W / 2, H / 2, d.myFont, 80);
        countdownTxt_->alpha = 0.7;
        countdownTxt_->visible = false;
        countdownTxt_->name = "countdownTxt";
    }

    void show(engine::Phase p) override {
        if (p == engine::Phase::Did) scope.after(750, [this] { startCountdown(); });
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
    engine::Obj pausedTxt_, countdownTxt_;
};
}  // namespace

std::unique_ptr<engine::Scene> makePauseOverlay(Game& g) { return std::make_unique<PauseOverlay>(g); }

}  // namespace game
