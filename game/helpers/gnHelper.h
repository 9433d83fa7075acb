#pragma once
// The platform game network: achievement checks that feed the pending list, and (later)
// the sending of unlocks and scores.
#include <string>

namespace game {

class Game;

// The achievement identifier of a table of the build configuration ("speedGcCodes", ...)
// for this platform, entry i counted from 1; empty when the configuration lacks it.
std::string gcCode(Game& g, const std::string& table, int i);

// Run when a mode reaches wave n: the first time ever, the mode's highest speed becomes
// "S"+n and its speed achievement n is queued.
void speedCheck(Game& g, int wave);

}  // namespace game
