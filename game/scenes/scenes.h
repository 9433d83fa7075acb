#pragma once
// Every screen of the game, registered with the scene manager by name.
#include <string>

#include "engine/Scenes.h"

namespace game {

class Game;

void registerScenes(Game& g);

// A scene or overlay of this game: it knows the game it belongs to.
class GameScene : public engine::Scene {
public:
    GameScene(Game& g);
    Game& game;

protected:
    // An image in the scene's own layer, centred at (x, y).
    engine::Obj image(const std::string& path, double w, double h, double x, double y, const std::string& name);
};

// What overlays call on the scene that opened them.
struct QuitParent {
    virtual ~QuitParent() = default;
    virtual void quitAction(bool confirmed) = 0;
};
struct PauseParent {
    virtual ~PauseParent() = default;
    virtual void resumeGame() = 0;
    // The pause holds its "Paused" until the player is back (a lost controller), rather than
    // counting down at once.
    virtual bool pauseWaitsForPlayer() const { return false; }
    // The player paused it (a controller's Start, the keyboard's Pause): it holds "Paused"
    // until Start or A again.
    virtual bool pauseHeldForStart() const { return false; }
};
struct ContinueParent {
    virtual ~ContinueParent() = default;
    virtual void continueAction(bool accepted) = 0;
};
struct RateParent {
    virtual ~RateParent() = default;
    virtual void rateAction(bool accepted) = 0;
};

// A Yes or No button of the game's prompts: a grey 100 x 55 rectangle with its label in
// white at size 30. Answers the rectangle; the label is named after it with "Txt".
engine::Obj newPromptButton(GameScene& s, const char* name, double x, double y, const std::string& label,
                            double labelAlpha);

std::unique_ptr<engine::Scene> makeSplash(Game& g);
std::unique_ptr<engine::Scene> makeBlankScene(Game& g);
std::unique_ptr<engine::Scene> makeLangInterScene(Game& g);
std::unique_ptr<engine::Scene> makeTitle(Game& g);
std::unique_ptr<engine::Scene> makeGameplay(Game& g);
std::unique_ptr<engine::Scene> makePauseOverlay(Game& g);
std::unique_ptr<engine::Scene> makeQuit(Game& g);           // "Quit game?" over the title
std::unique_ptr<engine::Scene> makeQuitGameplay(Game& g);   // "Quit to title?" over a run
std::unique_ptr<engine::Scene> makeContinue(Game& g);       // "Free continue?" after a death
std::unique_ptr<engine::Scene> makeModeSelect(Game& g);     // the three modes, over the title
std::unique_ptr<engine::Scene> makeStatsOverlay(Game& g);
std::unique_ptr<engine::Scene> makeSettingsOverlay(Game& g);
std::unique_ptr<engine::Scene> makeRateOverlay(Game& g);    // "Rate Quillop?" after some runs

}  // namespace game
