#include "game/helpers/gnHelper.h"

#include "game/Game.h"

namespace game {

std::string gcCode(Game& g, const std::string& table, int i) {
    const json& all = g.myData.config.all;
    auto gn = all.find("gameNetwork");
    if (gn == all.end() || !gn->is_object()) return {};
    auto plat = gn->find(g.device.isApple ? "ios" : "android");
    if (plat == gn->end() || !plat->is_object()) return {};
    auto t = plat->find(table);
    if (t == plat->end() || !t->is_array() || i < 1 || static_cast<std::size_t>(i) > t->size()) return {};
    const json& v = (*t)[static_cast<std::size_t>(i) - 1];
    return v.is_string() ? v.get<std::string>() : std::string();
}

void speedCheck(Game& g, int n) {
    if (n < 2 || n > 6) return;
    Settings& s = g.myData.settings;
    int mode = static_cast<int>(s.mode);
    auto& flags = mode == 2 ? s.speedBooleansRev : mode == 3 ? s.speedBooleansHc : s.speedBooleans;
    auto& highest = mode == 2 ? s.highestSpeedRev : mode == 3 ? s.highestSpeedHc : s.highestSpeed;
    const char* table = mode == 2 ? "speedGcCodesRev" : mode == 3 ? "speedGcCodesHC" : "speedGcCodes";
    std::size_t i = static_cast<std::size_t>(n) - 1;
    // A stored list may be shorter than it should be; it grows only as far as needed.
    if (flags.size() <= i) flags.resize(i + 1, false);
    if (flags[i]) return;
    flags[i] = true;
    highest = "S" + std::to_string(n);
    std::string id = gcCode(g, table, n);
    if (!id.empty()) g.myData.achievesMade.push_back(id);
}

}  // namespace game
