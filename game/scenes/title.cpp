// The title screen.
#include "game/Game.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class Title : public GameScene {
public:
    using GameScene::GameScene;
    void create() override {
        game.loc.updateTextSizes();
        const double W = engine.contentW(), H = engine.contentH();
        auto bg = engine::newRect(view, W / 2, H / 2, W, H);
        bg->fill = {0.08, 0.08, 0.1};
        auto name = engine.newText(view, "QUILLOP", W / 2, H * 0.3, game.myData.myFont, 48);
        name->name = "titleName";
        name->fill = {1, 1, 1};
        auto play = engine::newRect(view, W / 2, H / 2, W, H);
        play->alpha = 0;
        play->hitTestable = true;
        play->name = "playBu";
        play->onTap = [this](const engine::TapEvent&) {
            if (starting_) return true;
            starting_ = true;
            mydata::resetColors(game);
            scope.after(50, [this] { engine.scenes().gotoScene("gameplay", "crossFade", 300); });
            return true;
        };
    }
    void show(engine::Phase p) override {
        if (p == engine::Phase::Will) starting_ = false;
        if (p == engine::Phase::Did) mydata::save(game);
    }

private:
    bool starting_ = false;
};
}  // namespace

std::unique_ptr<engine::Scene> makeTitle(Game& g) { return std::make_unique<Title>(g); }

}  // namespace game
