#include "game/scenes/scenes.h"

#include "game/Game.h"

namespace game {

GameScene::GameScene(Game& g) : engine::Scene(g.engine), game(g) {}

void registerScenes(Game& g) {
    auto& sm = g.engine.scenes();
    auto def = [&](const char* name, std::unique_ptr<engine::Scene> (*make)(Game&)) {
        sm.define(name, [&g, make](engine::Engine&) { return make(g); });
    };
    def("splash", makeSplash);
    def("blankScene", makeBlankScene);
    def("langInterScene", makeLangInterScene);
    def("title", makeTitle);
    def("gameplay", makeGameplay);
    def("pauseOverlay", makePauseOverlay);
    def("quit", makeQuit);
    def("quitGameplay", makeQuitGameplay);
    def("continue", makeContinue);
}

}  // namespace game
