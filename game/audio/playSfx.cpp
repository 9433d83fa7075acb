#include "game/audio/playSfx.h"

#include "game/Game.h"

namespace game {

std::string soundOf(const std::string& op) {
    // The wave sound is kept under a shorter name than its operation.
    return op == "waveCompleteSound" ? "waveComplete" : op;
}

void playSfx(Game& g, const std::string& op) {
    platform::Audio* a = g.services.audio;
    if (!a) return;
    if (!g.replays.allows(Effect::Sound)) return;
    const std::string name = soundOf(op);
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
