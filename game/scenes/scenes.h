#pragma once
// Every screen of the game, registered with the scene manager by name.
#include "engine/Scenes.h"

namespace game {

class Game;

void registerScenes(Game& g);

// A scene or overlay of this game: it knows the game it belongs to.
class GameScene : public engine::Scene {
public:
    GameScene(Game& g);
    Game& game;
};

std::unique_ptr<engine::Scene> makeSplash(Game& g);
std::unique_ptr<engine::Scene> makeBlankScene(Game& g);
std::unique_ptr<engine::Scene> makeLangInterScene(Game& g);
std::unique_ptr<engine::Scene> makeTitle(Game& g);

}  // namespace game
