#include "game/audio/playSfx.h"

#include "game/Game.h"

namespace game {

void playSfx(Game& g, const std::string& op) { g.sfxPlayed.push_back(op); }

}  // namespace game
