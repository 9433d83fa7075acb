#include "game/helpers/gnHelper.h"

#include "game/Game.h"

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
            queue(g, gcCode(g, "useContGcCodes", i + 1), true);
}

void checkAchievements(Game& g) {
    auto list = g.myData.achievesMade;
    g.myData.achievesMade.clear();
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn) return;
    // One after another: each unlock goes out when the previous one has answered.
    auto pending = std::make_shared<std::vector<std::string>>(std::move(list));
    auto cursor = std::make_shared<std::size_t>(0);
    auto next = std::make_shared<std::function<void()>>();
    // The step holds itself only weakly; each unlock in flight keeps it alive until it answers.
    std::weak_ptr<std::function<void()>> weak = next;
    *next = [gn, pending, cursor, weak] {
        if (*cursor >= pending->size()) return;
        const std::string id = (*pending)[(*cursor)++];
        gn->unlockAchievement(id, [self = weak.lock()](const platform::GameNetworkEvent&) {
            if (self) (*self)();
        });
    };
    (*next)();
}

void sendScore(Game& g, long long score) {
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn || score <= 0) return;
    int mode = static_cast<int>(g.myData.settings.mode);
    const char* board = mode == 2 ? "leaderBoardRev" : mode == 3 ? "leaderBoardCatHc" : "leaderBoardCat";
    const json* id = gnEntry(g, board);
    if (id && id->is_string() && !id->get_ref<const std::string&>().empty())
        gn->submitScore(id->get<std::string>(), score, [](const platform::GameNetworkEvent&) {});
}

void showAchieve(Game& g) {
    if (g.services.gameNetwork) g.services.gameNetwork->showAchievements();
}

void showLeader(Game& g) {
    if (g.services.gameNetwork) g.services.gameNetwork->showLeaderboards();
}

void gnInit(Game& g) {
    if (g.services.gameNetwork) g.services.gameNetwork->init([](const platform::GameNetworkEvent&) {});
}

}  // namespace game
