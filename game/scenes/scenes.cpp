/*
 * Ties the game's scenes to the engine. registerScenes() gives the scene manager a name and a
 * factory for each screen, so a scene is made only when its factory runs. The GameScene base hands
 * each scene its Game, and two helpers build images and prompt buttons in a scene's view.
 */
#include "game/scenes/scenes.h"

#include "game/Game.h"
#include "game/scenes/networkScreens.h"

namespace game {

GameScene::GameScene(Game& g) : engine::Scene(g.engine), game(g) {}

engine::Obj GameScene::image(const std::string& path, double w, double h, double x, double y, const std::string& name) {
    auto o = engine::newImage(view, path, w, h);
    o->x = x;
    o->y = y;
    o->name = name;
    return o;
}

engine::Obj newPromptButton(GameScene& s, const char* name, double x, double y, const std::string& label,
                            double labelAlpha) {
    // No tap handler is set here: the caller gives the returned rectangle its onTap. labelAlpha
    // fades the text only.
    auto bu = engine::newRect(s.view, x, y, 100, 55);
    bu->fill = {143 / 255.0, 143 / 255.0, 143 / 255.0};
    bu->name = name;
    auto txt = s.engine.newText(s.view, label, x, y, s.game.myData.myFont, 30);
    txt->fill = {1, 1, 1};
    txt->alpha = labelAlpha;
    txt->name = std::string(name) + "Txt";
    return bu;
}

void registerScenes(Game& g) {
    auto& sm = g.engine.scenes();
    auto def = [&](const char* name, std::unique_ptr<engine::Scene> (*make)(Game&)) {
        // make is copied because it is a parameter of def, but g is held by reference and must
        // outlive the factories.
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
    def("modeSelect", makeModeSelect);
    def("statsOverlay", makeStatsOverlay);
    def("settingsOverlay", makeSettingsOverlay);
    def("rateOverlay", makeRateOverlay);
    def("networkPrompt", makeNetworkPrompt);
    def("leaderboard", makeLeaderboard);
}

}  // namespace game
