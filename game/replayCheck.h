#pragma once
// Playing a replay back with nothing but the game's run code: no window, sound, files,
// network or clock of the machine. The game network's server checks every score this way,
// so a score counts only when the code that made it reaches it again.
#include <optional>
#include <string>

#include "game/replay.h"

namespace game {

// What the replay came to on a board of its own device; nothing, with why in one line, when
// its board cannot be set up here. Safe to call from several threads at once: each call
// builds a game of its own.
std::optional<ReplayOutcome> checkReplay(const Replay& r, std::string& why);

}  // namespace game
