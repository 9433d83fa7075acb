// "Rate Quillop?" over the stopped board after some runs: the answer goes back to the run,
// which opens the store page for a yes and returns to the title either way.
#include "engine/Scenes.h"
#include "game/Game.h"
#include "game/audio/playSfx.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class RateOverlay : public GameScene {
public:
    using GameScene::GameScene;

    void create() override {
        const MyData& d = game.myData;
        const double W = engine.contentW(), H = engine.contentH();
        const double cx = W / 2, cy = H / 2;

        auto panel = engine::newRect(view, cx, cy, W, 150);
        panel->fill = {32 / 255.0, 32 / 255.0, 32 / 255.0};
        panel->name = "ratePanel";
        auto question = engine.newText(view, game.loc.upperText("Rate Quillop?"), cx, cy - 35, d.myFont, d.txt_sz_rate);
        question->name = "rateQuestion";

        noBu_ = newPromptButton(*this, "noBu", cx - 60, cy + 25, game.loc.upperText("No"), 0.4);
        yesBu_ = newPromptButton(*this, "yesBu", cx + 60, cy + 25, game.loc.upperText("Yes"), 1);
    }

    void show(engine::Phase p) override {
        // The buttons answer already while the prompt slides in.
        if (p != engine::Phase::Will) return;
        yesBu_->onTap = [this](const engine::TapEvent&) { return answer(true); };
        noBu_->onTap = [this](const engine::TapEvent&) { return answer(false); };
    }

    void hide(engine::Phase p, engine::Scene* parent) override {
        if (p != engine::Phase::Will) return;
        detachHandlers();
        if (auto* run = dynamic_cast<RateParent*>(parent)) run->rateAction(accepted_);
    }

private:
    bool answer(bool accepted) {
        accepted_ = accepted;
        detachHandlers();
        engine.setFocus(game.myData.fakeFocusObj);
        engine.scenes().hideOverlay("fade", 200);
        playSfx(game, "buttonSound");
        return true;
    }
    void detachHandlers() { yesBu_->onTap = noBu_->onTap = nullptr; }

    engine::Obj yesBu_, noBu_;
    bool accepted_ = false;
};
}  // namespace

std::unique_ptr<engine::Scene> makeRateOverlay(Game& g) { return std::make_unique<RateOverlay>(g); }

}  // namespace game
