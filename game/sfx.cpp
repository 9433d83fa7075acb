/*
 * Loads a fixed table of sound effects into a map by name, in batches if the caller wishes, and
 * switches sound on and off through the master volume.
 */
#include "game/sfx.h"

#include <iterator>

#include "game/Game.h"

namespace game {

namespace {
// Name in the sound table, file stem.
const std::pair<const char*, const char*> kSounds[] = {
    {"switchSound", "switchPause"}, {"actualCorrect", "correct3"},   {"deathSound", "death"},
    {"startSound", "startUpSound2"}, {"buttonSound", "buttonSfx1"},  {"otherButtonSound", "buttonSfx"},
    {"hsSound", "powerUpCollect"},   {"waveComplete", "levelUpClick"},
};
}  // namespace

void Sfx::init(Game& g) {
    if (g.services.audio) g.services.audio->setMasterVolume(1);
}

// The cursor nextSound_ keeps its place between calls: with eight sounds and a `most` of 3, calls
// load 3, 3 and 2, and the third returns true. Without audio it is true at once.
bool Sfx::loadSounds(Game& g, std::size_t most) {
    platform::Audio* a = g.services.audio;
    if (!a) return true;
    const std::string dir = g.services.assetDir + "/audio/sfx/";
    for (; nextSound_ < std::size(kSounds) && most > 0; ++nextSound_, --most) {
        auto [name, stem] = kSounds[nextSound_];
        sounds[name] = a->load(dir + stem + ".wav");
        if (g.device.isAndroid) sounds[std::string(name) + "Droid"] = a->loadEvent(dir + stem + ".mp3");
    }
    return nextSound_ == std::size(kSounds);
}

void Sfx::onAll(Game& g) {
    if (g.services.audio) g.services.audio->setMasterVolume(1);
}

void Sfx::offAll(Game& g) {
    if (g.services.audio) g.services.audio->setMasterVolume(0);
}

}  // namespace game
