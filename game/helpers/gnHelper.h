#pragma once
// The platform game network: the achievement checks that feed the pending list, and the
// sending of unlocks and scores.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/OnlineBoards.h"

namespace game {

class Game;

// The sending in progress: what is being sent, in the order earned, and how far it got.
struct GnHelper {
    std::vector<std::string> copy;
    std::size_t cursor = 0;      // entries of `copy` sent so far
    std::uint64_t sending = 0;   // replies of an older sending are stale

    // The online boards' question: the run that made the game ask (sent on Yes), whether
    // the title is to ask when it shows, and whether it asked already in this session.
    std::string pendingRun;
    bool askOnTitle = false;
    bool askedThisSession = false;
    bool promptForBoards = false;   // the leaderboards button asked: the boards open on Yes
    std::string boardPeriod = "today";
};

// The achievement identifier of a table of the build configuration ("speedGcCodes", ...)
// for this platform, entry i counted from 1; empty when the configuration lacks it.
std::string gcCode(Game& g, const std::string& table, int i);
// The leaderboard of a mode (1..3; any other is normal) for this platform.
std::string leaderboardOf(Game& g, int mode);

// Run when a mode reaches wave n: the first time ever, the mode's highest speed becomes
// "S"+n and its speed achievement n is queued.
void speedCheck(Game& g, int wave);
// The title's checks: games played against `totalGames` (equal, not at least) and the
// current mode's best score against its points triggers.
void playsCheck(Game& g);
void pointsCheck(Game& g);
// A continue was granted: the continue achievements by the sum of the continue counts.
void continueCheck(Game& g);
// Takes the pending list and sends its unlocks one after another, in order.
void checkAchievements(Game& g);
void checkAchReq(Game& g, const std::string& id);
void sendScore(Game& g, long long score);
void showAchieve(Game& g);
void showLeader(Game& g);
void gnInit(Game& g);

// The online boards of the game network, when it has them (nullptr: none, or turned off).
platform::OnlineBoards* onlineBoards(Game& g);
// A run with a score above 0 has ended: its replay goes to the boards when the player said
// yes; the first time, the title asks.
void offerRun(Game& g, const std::string& replayText);
// "normal", "reverse", "hardcore" for a mode.
const char* boardMode(int mode);

// Every achievement of this platform with a plain name, and the three boards: what a
// network's console lists for the game.
std::vector<std::pair<std::string, std::string>> achievementList(Game& g);
std::vector<std::pair<std::string, std::string>> leaderboardList(Game& g);
// The name of an achievement or a board in the language in force (the desktop network's
// screens show it); empty for an id the game does not have.
std::string gameNetworkName(Game& g, const std::string& id);

}  // namespace game
