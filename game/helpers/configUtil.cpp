#include "game/helpers/configUtil.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "game/Game.h"

namespace game {

namespace {

using nlohmann::json;

constexpr const char* kRatioKeys[] = {"applovin",    "vungle",    "chartboost",      "applovinRewarded",
                                      "vungleRewarded", "admobBanner", "fanBanner"};

std::optional<double> numberAt(const json& section, const char* key) {
    auto it = section.find(key);
    if (it == section.end() || !it->is_number()) return std::nullopt;
    double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool inRange(const json& section, const char* key, double lo, double hi) {
    auto v = numberAt(section, key);
    return v && *v >= lo && *v < hi;
}

bool isBool(const json& section, const char* key) {
    auto it = section.find(key);
    return it != section.end() && it->is_boolean();
}

struct NumberRule {
    const char* key;
    double lo, hi;
};
constexpr NumberRule kNumberRules[] = {
    {"continueFrequency", 0, 20}, {"adFrequency", 1, 20}, {"continueTrigger", 1, 10}, {"contTimer", 0, 1000000}};

json section(const json& doc, const char* name) {
    if (!doc.is_object()) return json::object();
    auto it = doc.find(name);
    return it != doc.end() && it->is_object() ? *it : json::object();
}

}  // namespace

void ConfigUtil::init(Game& g) {
    MyData& d = g.myData;
    d.configURL = d.config.settingsDocumentURL;
    d.rewardedRatioData.clear();
    d.rewardedPool = {1, 1, 1, 2, 2};
    auto build = [](bool online, int applovin, int vungle) {
        return json{{"online", online},      {"showAds", true},       {"showBanners", true},
                    {"continueFrequency", 2}, {"adFrequency", 5},      {"continueTrigger", 2},
                    {"contTimer", 30000},     {"applovin", applovin},  {"vungle", vungle},
                    {"chartboost", -1},       {"admobBanner", 3},      {"fanBanner", 2},
                    {"applovinRewarded", 3},  {"vungleRewarded", 2}};
    };
    defaultData = json{{"ios", build(true, 1, 4)}, {"android", build(false, 3, 2)}};
}

bool ConfigUtil::checkVars(const json& doc) {
    if (!doc.is_object() || !doc.contains("ios") || !doc["ios"].is_object() || !doc.contains("android") ||
        !doc["android"].is_object())
        return false;
    const json& ios = doc["ios"];
    double sum = 0;
    for (const char* k : kRatioKeys) {
        if (!inRange(ios, k, 0, 6)) return false;
        sum += *numberAt(ios, k);
    }
    if (sum != 15) return false;
    if (!isBool(ios, "online") || !isBool(doc["android"], "online") || !isBool(ios, "showAds") ||
        !isBool(ios, "showBanners"))
        return false;
    for (const NumberRule& r : kNumberRules)
        if (!inRange(ios, r.key, r.lo, r.hi)) return false;
    return true;
}

void ConfigUtil::setConfig(Game& g) {
    MyData& d = g.myData;
    const bool apple = g.device.isApple;
    const char* name = apple ? "ios" : "android";
    const json picked = section(d.configData, name);
    const json& fallback = defaultData[name];
    // The check covers only "ios", and the backup is not checked at all: a value is applied as
    // it stands (a frequency of -1 offers nothing, a ratio of 6 takes every slot). Only what
    // the game could not work with keeps the built-in value: a value of the wrong type, a
    // divisor of 0 or below, a wait too long to be timed.
    auto boolean = [&](const json& sec, const json& def, const char* k) {
        return isBool(sec, k) ? sec[k].get<bool>() : def[k].get<bool>();
    };
    auto number = [&](const char* k) { return numberAt(picked, k).value_or(fallback[k].get<double>()); };
    d.appleOnline = boolean(section(d.configData, "ios"), defaultData["ios"], "online");
    d.androidOnline = boolean(section(d.configData, "android"), defaultData["android"], "online");
    d.showAds = boolean(picked, fallback, "showAds");
    d.showBanners = boolean(picked, fallback, "showBanners");
    d.continueFrequency = number("continueFrequency");
    d.adFrequency = number("adFrequency");
    const double trigger = number("continueTrigger");
    d.continueTrigger = trigger > 0 ? trigger : fallback["continueTrigger"].get<double>();
    // A timer counts whole milliseconds from now; a thousand years is past any run.
    constexpr double kLongestWait = 1000.0 * 3600 * 24 * 365 * 1000;
    d.contTimer = static_cast<std::int64_t>(std::clamp(number("contTimer"), -kLongestWait, kLongestWait));
    // Ratios of 0 or less mean no share (the defaults use -1).
    for (const char* k : kRatioKeys) d.adRatios[k] = number(k);
    d.rewardedRatioData = {d.adRatios["applovinRewarded"], d.adRatios["vungleRewarded"]};
}

void ConfigUtil::saveConfig(Game& g) { g.loadsave.saveTable(g.myData.configData, kConfigFile); }

void ConfigUtil::loadConfig(Game& g) {
    MyData& d = g.myData;
    d.rewardedRatioData.clear();
    // The backup is trusted as it stands, but it must at least be a document.
    auto backupOrDefaults = [&] {
        auto backup = g.loadsave.loadTable(kBackupFile);
        return backup && backup->is_object() ? *backup : defaultData;
    };
    auto doc = g.loadsave.loadTable(kConfigFile);
    if (doc && checkVars(*doc)) {
        d.configData = *doc;
        g.loadsave.saveTable(d.configData, kBackupFile);
    } else {
        // Missing, not JSON, or rejected: the rejected document is written over below.
        d.configData = backupOrDefaults();
    }
    setConfig(g);
    saveConfig(g);
    d.rewardedPool = {1, 1, 1, 2, 2};
    shuffleAdsPool(g, d.rewardedRatioData, d.rewardedPool);
}

void ConfigUtil::getConfig(Game& g) {
    if (!g.services.http || !g.services.files || g.myData.configURL.empty()) return;
    const std::string dest = g.services.files->path(platform::Folder::Documents, kConfigFile);
    // The client replaces the file only when the whole body arrived; a failure changes
    // nothing, and the values in effect stay.
    g.services.http->get(
        g.myData.configURL, dest,
        [this, &g](const platform::HttpResult& r) {
            if (r.ok) loadConfig(g);
        },
        httpOptions);
}

void ConfigUtil::shuffleAdsPool(Game& g, const std::vector<json>& ratios, std::array<int, 5>& pool) {
    std::vector<int> free{1, 2, 3, 4, 5};
    for (std::size_t i = 0; i < ratios.size(); ++i) {
        if (!ratios[i].is_number()) continue;
        const double v = ratios[i].get<double>();
        if (!std::isfinite(v) || v <= 0) continue;
        double whole = std::floor(v);
        // Once this network has taken the slots still free and then five more, every slot is
        // its own and none is free: each further five draws ends the same way, so only the
        // remainder is drawn.
        const double free0 = static_cast<double>(free.size());
        if (whole >= free0 + 5) whole = free0 + 5 + std::fmod(whole - free0 - 5, 5);
        for (int n = static_cast<int>(whole); n > 0; --n) {
            if (free.empty()) free = {1, 2, 3, 4, 5};
            const int k = g.random(0, static_cast<int>(free.size()) - 1);
            pool[static_cast<std::size_t>(free[static_cast<std::size_t>(k)] - 1)] = static_cast<int>(i) + 1;
            free.erase(free.begin() + k);
        }
    }
}

}  // namespace game
