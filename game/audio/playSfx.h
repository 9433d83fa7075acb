#pragma once
// The game's sound-effect entry points, by operation name: "switchSound", "actualCorrect",
// "deathSound", "startSound", "buttonSound", "otherButtonSound", "hsSound",
// "waveCompleteSound".
#include <string>

namespace game {
class Game;
void playSfx(Game& g, const std::string& op);
// The sound table's name for an operation (Android's event sounds add "Droid").
std::string soundOf(const std::string& op);
}  // namespace game
