#pragma once
// Loads the sound effects and holds the master volume.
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
    void loadSounds(Game& g);
    void onAll(Game& g);        // master volume 1
    void offAll(Game& g);       // master volume 0
};

}  // namespace game
