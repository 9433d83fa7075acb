#include "game/audio/playSfx.h"

#include "game/Game.h"

namespace game {

void playSfx(Game& g, const std::string& op) {
    g.sfxPlayed.push_back(op);
    platform::Audio* a = g.services.audio;
    if (!a) return;
    // The wave sound is kept under a shorter name than its operation.
    std::string name = op == "waveCompleteSound" ? "waveComplete" : op;
    auto find = [&](const std::string& n) {
        auto it = g.sfx.sounds.find(n);
        return it == g.sfx.sounds.end() ? 0 : it->second;
    };
    if (g.device.isAndroid && g.myData.settings.sfxOn) {
        a->playEvent(find(name + "Droid"));
    } else {
        // Apple devices, and Android with sound off: the mixer, which a volume of 0 silences.
        a->play(find(name));
    }
}

}  // namespace game
