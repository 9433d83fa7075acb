// The studio's and the publisher's logos at start; hands over to the title after 3 s.
#include "game/Game.h"
#include "game/scenes/scenes.h"

namespace game {

namespace {
class Splash : public GameScene {
public:
    using GameScene::GameScene;
    void create() override {
        const double W = engine.contentW(), H = engine.contentH();
        studio_ = engine::newImage(view, "images/splash/bramblo.png", 200, 152);
        studio_->x = W / 2;
        studio_->y = H / 2 + H / 5 - 20;
        studio_->name = "bramblo";
        publisher_ = engine::newImage(view, "images/splash/kestrane.png", 280, 125);
        publisher_->x = W / 2 - 10;
        publisher_->y = H / 2 - H / 5 - 10;
        publisher_->name = "kestrane";
    }
    void show(engine::Phase p) override {
        if (p != engine::Phase::Did) return;
        // Both fire together: the logos fade while the title cross-fades in.
        scope.after(3000, [this] {
            scope.tween(studio_, {.alpha = 0.0, .time = 200});
            scope.tween(publisher_, {.alpha = 0.0, .time = 200});
        });
        scope.after(3000, [this] { engine.scenes().gotoScene("title", "crossFade", 300); });
    }

private:
    engine::Obj studio_, publisher_;
};

// Passes from the tutorial run to a fresh gameplay scene without showing the title.
class BlankScene : public GameScene {
public:
    using GameScene::GameScene;
    void show(engine::Phase p) override {
        if (p == engine::Phase::Did) scope.after(200, [this] { engine.scenes().gotoScene("gameplay", "crossFade", 300); });
    }
    void hide(engine::Phase p, engine::Scene*) override {
        if (p == engine::Phase::Did) engine.scenes().removeScene("blankScene");
    }
};

// Rebuilds the title after a language change, so it builds its texts anew.
class LangInterScene : public GameScene {
public:
    using GameScene::GameScene;
    void show(engine::Phase p) override {
        if (p != engine::Phase::Did) return;
        game.myData.hasTriggeredBest = false;
        scope.after(1, [this] {
            engine.scenes().removeScene("title");
            engine.scenes().gotoScene("title", "crossFade", 600);
        });
    }
    void hide(engine::Phase p, engine::Scene*) override {
        if (p == engine::Phase::Did) engine.scenes().removeScene("langInterScene");
    }
};
}  // namespace

std::unique_ptr<engine::Scene> makeSplash(Game& g) { return std::make_unique<Splash>(g); }
std::unique_ptr<engine::Scene> makeBlankScene(Game& g) { return std::make_unique<BlankScene>(g); }
std::unique_ptr<engine::Scene> makeLangInterScene(Game& g) { return std::make_unique<LangInterScene>(g); }

}  // namespace game
