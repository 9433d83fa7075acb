#pragma once
// Small reusable effects.
#include <string>

#include "engine/Engine.h"

namespace game {

class Game;

// Cycles a text through the celebration colours every 80 ms; every running effect moves
// one shared cursor, so a new one starts where the last one stopped. Cancel the returned
// timer (in `scope`) to stop it.
engine::TimerId crazy(Game& g, engine::Scope& scope, const engine::Obj& text, const std::string& label);

}  // namespace game
