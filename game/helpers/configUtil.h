#pragma once
// The remote configuration: one small document per run tunes the continue offers and the
// share of the rewarded-video networks. The last good copy stays on the device; a missing
// or bad document falls back to that copy, else to the built-in defaults.
#include <array>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Http.h"

namespace game {

class Game;

class ConfigUtil {
public:
    static constexpr const char* kConfigFile = "config.json";
    static constexpr const char* kBackupFile = "configBackup.json";

    void init(Game& g);
    void loadConfig(Game& g);
    void getConfig(Game& g);
    static bool checkVars(const nlohmann::json& doc);
    void setConfig(Game& g);
    void saveConfig(Game& g);
    // Deals the five slots of `pool` to the networks of `ratios` (index 1, 2, ...).
    static void shuffleAdsPool(Game& g, const std::vector<nlohmann::json>& ratios, std::array<int, 5>& pool);

    nlohmann::json defaultData;
    // The document is small; anything much bigger is not ours.
    platform::HttpOptions httpOptions{10000, 30000, 64 * 1024};
};

}  // namespace game
