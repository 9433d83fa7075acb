#pragma once
// What the title's overlays call on it.
#include "game/scenes/scenes.h"

namespace game {

struct TitleOps : QuitParent {
    virtual void changeMode() = 0;
    virtual void startGameplayFromModeSel() = 0;
    virtual void cancelModeSelect() = 0;
    virtual void closeSettingsAction() = 0;
    // The settings closed to change the player's name on the online boards.
    virtual void openOnlineName() { closeSettingsAction(); }
};

}  // namespace game
