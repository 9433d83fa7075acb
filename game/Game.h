#pragma once
// The one object that owns the game's state for a process: the engine it runs on, the
// services it reaches and the random generator every choice draws from. Tests build a
// fresh one with fakes.
#include <cstdint>
#include <optional>
#include <random>

#include "engine/Engine.h"
#include "platform/Services.h"

namespace game {

class Game {
public:
    Game(engine::Engine& e, platform::Services& s, std::optional<std::uint32_t> seed = std::nullopt);
    virtual ~Game() = default;

    // Whole number in [lo, hi], both included.
    int random(int lo, int hi);
    double random01();

    engine::Engine& engine;
    platform::Services& services;
    std::mt19937 rng;

private:
    std::optional<std::uint32_t> seedOverride_;
};

}  // namespace game
