#include "game/Game.h"

namespace game {

Game::Game(engine::Engine& e, platform::Services& s, std::optional<std::uint32_t> seed)
    : engine(e), services(s), seedOverride_(seed) {
    rng.seed(seed ? *seed : static_cast<std::uint32_t>(s.system ? s.system->epochSeconds() : 0));
}

int Game::random(int lo, int hi) {
    if (hi <= lo) return lo;
    // Plain modulo keeps the sequence the same on every standard library.
    return lo + static_cast<int>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
}

double Game::random01() { return static_cast<double>(rng()) / 4294967296.0; }

}  // namespace game
