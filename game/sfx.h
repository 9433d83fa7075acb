#pragma once
// Loads the sound effects and holds the master volume.
#include <cstddef>
#include <map>
#include <string>

#include "platform/Services.h"

namespace game {

class Game;

struct Sfx {
    // Loaded sounds by name: mixer sounds ("switchSound", ...) and, on Android, the
    // event-sound player's ("switchSoundDroid", ...).
    std::map<std::string, platform::SoundId> sounds;
    void init(Game& g);         // master volume 1
    // Loads at most `most` more of the sounds (all of them by default); true once every one
    // is loaded. A start that must not hold its thread for long loads a few at a time.
    bool loadSounds(Game& g, std::size_t most = static_cast<std::size_t>(-1));
    void onAll(Game& g);        // master volume 1
    void offAll(Game& g);       // master volume 0

private:
    std::size_t nextSound_ = 0;
};

}  // namespace game
