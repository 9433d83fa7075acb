#pragma once
// The game's sound-effect entry points, by name: "switchSound", "startSound",
// "actualCorrect", "hsSound", "waveCompleteSound", "deathSound", "buttonSound",
// "buttonSound2". Silent while sound is off.
#include <string>

namespace game {
class Game;
void playSfx(Game& g, const std::string& op);
}  // namespace game
