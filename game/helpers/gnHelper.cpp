/*
 * Turns counters and best scores into achievement unlocks and passes these, along with scores and
 * replays, to the platform's game network. The check functions compare the settings with the
 * trigger tables, set a stored flag through raise and add an identifier to achievesMade.
 * checkAchievements then moves that list into GnHelper, and checkAchReq sends it one entry at a
 * time, each reply starting the next. Identifiers come from the build configuration, and the same
 * tables and triggers serve to list and name the achievements.
 */
#include "game/helpers/gnHelper.h"

#include "game/Game.h"

#include <algorithm>
#include <functional>

#include "platform/Words.h"

namespace game {

namespace {
// A trigger's position is also its flag's index and, plus one, its entry in the configuration's
// code table: 50 games is index 2, flag 2 and entry 3 of "playsGcCodes". Inserting or reordering
// values would tie flags already set to other achievements.
const int kPlaysTriggers[8] = {5, 20, 50, 100, 250, 500, 750, 1000};
const int kPointsTriggers[6] = {10, 30, 50, 75, 100, 150};
const int kContinueTriggers[6] = {1, 5, 20, 50, 100, 250};

// Sets flag i (growing a short stored list as far as needed); false when it was set already,
// or when the run on the board may unlock nothing (a replay).
bool raise(const Game& g, std::vector<bool>& flags, std::size_t i) {
    if (!g.replays.allows(Effect::Unlock)) return false;
    if (flags.size() <= i) flags.resize(i + 1, false);
    if (flags[i]) return false;
    flags[i] = true;
    return true;
}

// An empty identifier, which gcCode gives for an entry the configuration lacks, is neither logged
// nor queued; the flag its caller raised stays set all the same.
void queue(Game& g, const std::string& id, bool logIt) {
    if (id.empty()) return;
    if (logIt) g.logEvent("QL_GC_" + id);
    g.myData.achievesMade.push_back(id);
}
}  // namespace

// This platform's entry `key` of the build configuration's game-network section, or nullptr.
static const json* gnEntry(Game& g, const std::string& key) {
    // The result points into this document, so it is good only until the configuration changes.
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
    // The test for i < 1 has to come before the cast, which would turn a negative i into a huge
    // index.
    if (!t || !t->is_array() || i < 1 || static_cast<std::size_t>(i) > t->size()) return {};
    const json& v = (*t)[static_cast<std::size_t>(i) - 1];
    return v.is_string() ? v.get<std::string>() : std::string();
}

void speedCheck(Game& g, int n) {
    // Wave n uses flag n - 1 and table entry n: wave 3 sets flag 2, makes the highest speed "S3"
    // and queues entry 3. Flag 0 is never set here, as wave 1 earns nothing.
    if (n < 2 || n > 6) return;
    Settings& s = g.myData.settings;
    int mode = static_cast<int>(s.mode);
    auto& flags = mode == 2 ? s.speedBooleansRev : mode == 3 ? s.speedBooleansHc : s.speedBooleans;
    auto& highest = mode == 2 ? s.highestSpeedRev : mode == 3 ? s.highestSpeedHc : s.highestSpeed;
    const char* table = mode == 2 ? "speedGcCodesRev" : mode == 3 ? "speedGcCodesHC" : "speedGcCodes";
    if (!raise(g, flags, static_cast<std::size_t>(n) - 1)) return;
    highest = "S" + std::to_string(n);
    queue(g, gcCode(g, table, n), false);
}

void playsCheck(Game& g) {
    Settings& s = g.myData.settings;
    // The check must run while the total stands exactly on a trigger: at 21 games the flag for 20
    // is no longer raised.
    for (int i = 0; i < 8; ++i)
        if (s.totalGames == kPlaysTriggers[i] && raise(g, s.playsBooleans, static_cast<std::size_t>(i)))
            queue(g, gcCode(g, "playsGcCodes", i + 1), true);
}

void pointsCheck(Game& g) {
    Settings& s = g.myData.settings;
    int mode = static_cast<int>(s.mode);
    std::int64_t best = s.best(mode);
    auto& flags = mode == 2 ? s.pointsBooleansRev : mode == 3 ? s.pointsBooleansHc : s.pointsBooleans;
    const char* table = mode == 2 ? "pointsGcCodesRev" : mode == 3 ? "pointsGcCodesHC" : "pointsGcCodes";
    // One call can raise several flags: a best of 60 passes 10, 30 and 50 and queues entries 1 to
    // 3 in that order. The score is compared first because raise sets the flag as it tests it.
    for (int i = 0; i < 6; ++i)
        if (best >= kPointsTriggers[i] && raise(g, flags, static_cast<std::size_t>(i))) queue(g, gcCode(g, table, i + 1), true);
}

void continueCheck(Game& g) {
    Settings& s = g.myData.settings;
    // The three modes share one list of flags, so counts of 3, 1 and 1 make 5 and reach the first
    // two triggers.
    std::int64_t sum = s.continueCount + s.continueCountRev + s.continueCountHc;
    for (int i = 0; i < 6; ++i)
        if (sum >= kContinueTriggers[i] && raise(g, s.continueBooleans, static_cast<std::size_t>(i)))
            queue(g, gcCode(g, "useContGcCodes", i + 1), false);
}

void checkAchievements(Game& g) {
    GnHelper& h = g.gnHelper;
    // An earlier sending stopped by a reply that never came still owes its rest: it goes
    // first, so nothing earned is lost and the order stays the order earned.
    std::vector<std::string> copy(h.copy.begin() + static_cast<std::ptrdiff_t>(std::min(h.cursor, h.copy.size())),
                                  h.copy.end());
    // With {a, b, c} in h.copy and a cursor of 2, only c is carried over, and the new entries
    // follow it.
    copy.insert(copy.end(), g.myData.achievesMade.begin(), g.myData.achievesMade.end());
    g.myData.achievesMade.clear();
    h.copy = std::move(copy);
    h.cursor = 0;
    ++h.sending;
    // Without a network the list stays in h.copy with the cursor at 0, so the next call takes it
    // up again whole.
    if (h.copy.empty() || !g.services.gameNetwork) return;
    // The first entry counts as sent before its request goes out, so a reply that arrives during
    // the call already finds the cursor on the second.
    h.cursor = 1;
    checkAchReq(g, h.copy[0]);
}

void checkAchReq(Game& g, const std::string& id) {
    platform::GameNetwork* gn = g.services.gameNetwork;
    if (!gn || !g.replays.allows(Effect::Send)) return;
    const std::uint64_t sending = g.gnHelper.sending;
    gn->unlockAchievement(id, 100, true, [&g, sending](const platform::GameNetworkEvent&) {
        // Success or failure, the next one goes: a failed unlock is not retried.
        GnHelper& h = g.gnHelper;
        // With three entries, the first two replies send the second and third; the third reply
        // finds the cursor at 3 and stops. A reply from before the latest checkAchievements
        // carries an older number and must not move the new list's cursor.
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
    if (!gn || score <= 0 || !g.replays.allows(Effect::Send)) return;
    // The board follows the mode set at this moment, so a score has to be sent before the mode
    // changes.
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
    // Each step waits for the reply to the one before: init, then login, then loadLocalPlayer, the
    // last two on Android only. The callbacks hold the bare pointer, so the service must outlive
    // them.
    gn->init(android ? "google" : "gamecenter", [gn, android](const platform::GameNetworkEvent& ev) {
        // Errors are ignored, and the network presents its own sign-in screen.
        if (ev.errorCode != 0 || ev.showSignIn || !ev.data || !android) return;
        gn->login(true, [gn](const platform::GameNetworkEvent&) {
            gn->loadLocalPlayer([](const platform::GameNetworkEvent&) {});
        });
    });
}

platform::OnlineBoards* onlineBoards(Game& g) {
    return g.services.gameNetwork ? g.services.gameNetwork->online() : nullptr;
}

void offerRun(Game& g, const std::string& replayText) {
    platform::OnlineBoards* ob = onlineBoards(g);
    if (!ob) return;
    switch (ob->consent()) {
        case platform::Consent::Yes: ob->sendRun(replayText); return;
        case platform::Consent::Never: return;
        case platform::Consent::Unasked:
            // Asked once a session; what was played before the answer stays here.
            if (g.gnHelper.askedThisSession) return;
            // A later run that gets here before the question is put replaces this one; only the
            // latest waits.
            g.gnHelper.pendingRun = replayText;
            g.gnHelper.askOnTitle = true;
            return;
    }
}

const char* boardMode(int mode) { return mode == 2 ? "reverse" : mode == 3 ? "hardcore" : "normal"; }

namespace {
using Named = std::vector<std::pair<std::string, std::string>>;
// Names an achievement from its text's key ("{n} points in {mode}") and values; mode 0: none.
using NameOf = std::function<std::string(const char* key, int n, int mode)>;

// Walks every code table with the triggers the checks use, so a name shows the number that earns
// it: entry 4 of "pointsGcCodesRev" gets n = 75 and mode 2. Entries without an identifier are left
// out, and the callback alone decides the wording and language.
Named achievementsNamed(Game& g, const NameOf& name) {
    Named out;
    auto add = [&](const std::string& table, int i, const std::string& n) {
        std::string id = gcCode(g, table, i);
        if (!id.empty()) out.emplace_back(id, n);
    };
    for (int i = 0; i < 8; ++i) add("playsGcCodes", i + 1, name("Play {n} games", kPlaysTriggers[i], 0));
    const char* points[3] = {"pointsGcCodes", "pointsGcCodesRev", "pointsGcCodesHC"};
    const char* speeds[3] = {"speedGcCodes", "speedGcCodesRev", "speedGcCodesHC"};
    for (int m = 0; m < 3; ++m)
        for (int i = 0; i < 6; ++i) add(points[m], i + 1, name("{n} points in {mode}", kPointsTriggers[i], m + 1));
    // Starts at 2 because speedCheck queues nothing below that wave.
    for (int m = 0; m < 3; ++m)
        for (int n = 2; n <= 6; ++n) add(speeds[m], n, name("Speed {n} in {mode}", n, m + 1));
    for (int i = 0; i < 6; ++i) {
        int c = kContinueTriggers[i];
        add("useContGcCodes", i + 1, name(c == 1 ? "Use 1 free continue" : "Use {n} free continues", c, 0));
    }
    return out;
}

// The mode names as the player reads them, in the language in force.
std::string modeName(Game& g, int mode) {
    // "Reverse" is looked up in the second catalogue and the other two in the main one; a
    // catalogue that lacks a key gives back the key itself.
    return mode == 2 ? g.loc.text2("Reverse") : g.loc.text(mode == 3 ? "Hardcore" : "Normal");
}
}  // namespace

std::vector<std::pair<std::string, std::string>> achievementList(Game& g) {
    // Index 0 serves the play and continue achievements, whose names carry no mode.
    const char* modes[4] = {"", "normal", "reverse", "hardcore"};
    return achievementsNamed(g, [&](const char* key, int n, int mode) {
        return platform::fill(key, {{"n", std::to_string(n)}, {"mode", modes[mode]}});
    });
}

std::vector<std::pair<std::string, std::string>> leaderboardList(Game& g) {
    const char* names[3] = {"Normal", "Reverse", "Hardcore"};
    std::vector<std::pair<std::string, std::string>> out;
    for (int m = 1; m <= 3; ++m)
        if (std::string id = leaderboardOf(g, m); !id.empty()) out.emplace_back(id, names[m - 1]);
    return out;
}

// The names are built anew on each call, so a change of language shows at the next one.
std::string gameNetworkName(Game& g, const std::string& id) {
    const Named named = achievementsNamed(g, [&](const char* key, int n, int mode) {
        return platform::fill(g.loc.text2(key), {{"n", std::to_string(n)}, {"mode", mode ? modeName(g, mode) : ""}});
    });
    for (const auto& [i, name] : named)
        if (i == id) return name;
    for (int m = 1; m <= 3; ++m)
        if (leaderboardOf(g, m) == id) return modeName(g, m);
    return {};
}

}  // namespace game
