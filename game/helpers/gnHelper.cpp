#include "game/helpers/gnHelper.h"

#include "game/Game.h"

#include <algorithm>

namespace game {

namespace {
const int kPlaysTriggers[8] = {5, 20, 50, 100, 250, 500, 750, 1000};
const int kPointsTriggers[6] = {10, 30, 50, 75, 100, 150};
const int kContinueTriggers[6] = {1, 5, 20, 50, 100, 250};

// Sets flag i (growing a short stored list as far as needed); false when it was set already.
bool raise(std::vector<bool>& flags, std::size_t i) {
    if (flags.size() <= i) flags.resize(i + 1, false);
    if (flags[i]) return false;
    flags[i] = true;
    return true;
}

void queue(Game& g, const std::string& id, bool logIt) {
    if (id.empty()) return;
    if (logIt) g.logEvent("QL_GC_" + id);
    g.myData.achievesMade.push_back(id);
}
}  // namespace

// This platform's entry `key` of the build configuration's game-network section, or nullptr.
static const json* gnEntry(Game& g, const std::string& key) {
    const json& all = g.myData.config.all;
    auto gn = all.find("gameNetwork");
    if (gn == all.end() || !gn->is_object()) return nullptr;
    auto plat = gn->find(g.device.isApple ? "ios" : "android");
    if (plat == gn->end() || !plat->is_object()) return nullptr;
    auto e = plat->find(key);
    return e == plat->end() ? nullptr : &*e;
}

std::string gcCode(Game& g, const std::string& table, int i) {
    const json* t = gnEntry(g, table);
    if (!t || !t->is_array() || i < 1 || static_cast<std::size_t>(i) > t->size()) return {};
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
    if (!raise(flags, static_cast<std::size_t>(n) - 1)) return;
    highest = "S" + std::to_string(n);
    queue(g, gcCode(g, table, n), false);
}

void playsCheck(Game& g) {
    Settings& s = g.myData.settings;
    for (int i = 0; i < 8; ++i)
        if (s.totalGames == kPlaysTriggers[i] && raise(s.playsBooleans, static_cast<std::size_t>(i)))
            queue(g, gcCode(g, "playsGcCodes", i + 1), true);
}

void pointsCheck(Game& g) {
    Settings& s = g.myData.settings;
    int mode = static_cast<int>(s.mode);
    std::int64_t best = s.best(mode);
    auto& flags = mode == 2 ? s.pointsBooleansRev : mode == 3 ? s.pointsBooleansHc : s.pointsBooleans;
    const char* table = mode == 2 ? "pointsGcCodesRev" : mode == 3 ? "pointsGcCodesHC" : "pointsGcCodes";
    for (int i = 0; i < 6; ++i)
        if (best >= kPointsTriggers[i] && raise(flags, static_cast<std::size_t>(i))) queue(g, gcCode(g, table, i + 1), true);
}

void continueCheck(Game& g) {
    Settings& s = g.myData.settings;
    std::int64_t sum = s.continueCount + s.continueCountRev + s.continueCountHc;
    for (int i = 0; i < 6; ++i)
        if (sum >= kContinueTriggers[i] && raise(s.continueBooleans, static_cast<std::size_t>(i)))
            queue(g, gcCode(g, "useContGcCodes", i + 1), false);
}

void checkAchievements(Game& g) {
    GnHelper& h = g.gnHelper;
    // An earlier sending stopped by a reply that never came still owes its rest: it goes
    // first, so nothing earned is lost and the order stays the order earned.
    std::vector<std::string> copy(h.copy.begin() + static_cast<std::ptrdiff_t>(std::min(h.cursor, h.copy.size())),
                                  h.copy.end());
    copy.insert(copy.end(), g.myData.achievesMade.begin(), g.myData.achievesMade.end());
    g.myData.achievesMade.clear();
    h.copy = std::move(copy);
    h.cursor = 0;
    ++h.sending;
    if (h.copy.empty() || !g.services.gameNetwork) return;
    h.cursor = 1;
    checkAchReq(g, h.copy[0]);
}

void checkAchReq(Game& g, const std::string& id) {
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn) return;
    const std::uint64_t sending = g.gnHelper.sending;
    gn->unlockAchievement(id, 100, true, [&g, sending](const platform::GameNetworkEvent&) {
        // Success or failure, the next one goes: a failed unlock is not retried.
        GnHelper& h = g.gnHelper;
        if (sending != h.sending || h.cursor >= h.copy.size()) return;
        checkAchReq(g, h.copy[h.cursor++]);
    });
}

std::string leaderboardOf(Game& g, int mode) {
    const char* board = mode == 2 ? "leaderBoardRev" : mode == 3 ? "leaderBoardCatHc" : "leaderBoardCat";
    const json* id = gnEntry(g, board);
    return id && id->is_string() ? id->get<std::string>() : std::string();
}

void sendScore(Game& g, long long score) {
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn || score <= 0) return;
    std::string board = leaderboardOf(g, static_cast<int>(g.myData.settings.mode));
    // A failed post is not retried.
    if (!board.empty()) gn->setHighScore(board, score, [](const platform::GameNetworkEvent&) {});
}

void showAchieve(Game& g) {
    if (g.services.gameNetwork) g.services.gameNetwork->showAchievements([&g] { g.engine.setFocus(nullptr); });
}

void showLeader(Game& g) {
    if (!g.services.gameNetwork) return;
    g.services.gameNetwork->showLeaderboards(leaderboardOf(g, static_cast<int>(g.myData.settings.mode)),
                                             [&g] { g.engine.setFocus(nullptr); });
}

void gnInit(Game& g) {
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn) return;
    const bool android = g.device.isAndroid;
    gn->init(android ? "google" : "gamecenter", [gn, android](const platform::GameNetworkEvent& ev) {
        // Errors are ignored, and the network presents its own sign-in screen.
        if (ev.errorCode != 0 || ev.showSignIn || !ev.data || !android) return;
        gn->login(true, [gn](const platform::GameNetworkEvent&) {
            gn->loadLocalPlayer([](const platform::GameNetworkEvent&) {});
        });
    });
}

std::vector<std::pair<std::string, std::string>> achievementList(Game& g) {
    std::vector<std::pair<std::string, std::string>> out;
    auto add = [&](const std::string& table, int i, const std::string& name) {
        std::string id = gcCode(g, table, i);
        if (!id.empty()) out.emplace_back(id, name);
    };
    for (int i = 0; i < 8; ++i) add("playsGcCodes", i + 1, "Play " + std::to_string(kPlaysTriggers[i]) + " games");
    const char* modes[3] = {"normal", "reverse", "hardcore"};
    const char* points[3] = {"pointsGcCodes", "pointsGcCodesRev", "pointsGcCodesHC"};
    const char* speeds[3] = {"speedGcCodes", "speedGcCodesRev", "speedGcCodesHC"};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 6; ++i)
            add(points[m], i + 1, std::to_string(kPointsTriggers[i]) + " points in " + modes[m]);
    for (int m = 0; m < 3; ++m)
        for (int n = 2; n <= 6; ++n) add(speeds[m], n, "Speed " + std::to_string(n) + " in " + modes[m]);
    for (int i = 0; i < 6; ++i) {
        int c = kContinueTriggers[i];
        add("useContGcCodes", i + 1, "Use " + std::to_string(c) + " free continue" + (c == 1 ? "" : "s"));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> leaderboardList(Game& g) {
    const char* names[3] = {"Normal", "Reverse", "Hardcore"};
    std::vector<std::pair<std::string, std::string>> out;
    for (int m = 1; m <= 3; ++m)
        if (std::string id = leaderboardOf(g, m); !id.empty()) out.emplace_back(id, names[m - 1]);
    return out;
}

}  // namespace game
