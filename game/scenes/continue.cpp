// "Free continue?" over the stopped board after a death: Yes watches a rewarded video and
// the run goes on, No returns to the title. No countdown: the board waits for the answer.
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class ContinueOverlay : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        const double cx = W / 2, cy = H / 2;
        const MyData& d = game.myData;

        band_ = engine::newRect(view, cx, cy, W, 150);
        band_->fill = {32 / 255.0, 32 / 255.0, 32 / 255.0};
        band_->name = "contBand";

        auto title = engine.newText(view, game.loc.upperText("Free Continue?"), cx, cy - 35, d.myFont, d.txt_sz_cont);
        title->fill = {1, 1, 1};
        title->name = "contTitle";

        noBu_ = newPromptButton(*this, "noBu", cx - 60, cy + 25, game.loc.upperText("No"), 0.4);
        yesBu_ = newPromptButton(*this, "yesBu", cx + 60, cy + 25, game.loc.upperText("Yes"), 1);
    }

    void show(engine::Phase p) override {
        if (p != engine::Phase::Did) return;
        yesBu_->onTap = [this](const engine::TapEvent&) { return answer(true); };
        noBu_->onTap = [this](const engine::TapEvent&) { return answer(false); };
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p != engine::Phase::Will) return;
        detachHandlers();
        if (auto* run = dynamic_cast<ContinueParent*>(parent)) run->continueAction(accepted_);
    }

private:
    bool answer(bool accepted) {
        accepted_ = accepted;
        // One answer only: a second tap while the overlay fades must not play again.
        detachHandlers();
        engine.scenes().hideOverlay("fade", 200);
        playSfx(game, "buttonSound");
        return true;
    }

    void detachHandlers() {
        yesBu_->onTap = nullptr;
        noBu_->onTap = nullptr;
    }

    engine::Obj band_, yesBu_, noBu_;
    bool accepted_ = false;
};
}  // namespace

std::unique_ptr<engine::Scene> makeContinue(Game& g) { return std::make_unique<ContinueOverlay>(g); }

}  // namespace game
