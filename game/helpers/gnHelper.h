#pragma once
// The platform game network: the achievement checks that feed the pending list, and the
// sending of unlocks and scores.
#include <string>

namespace game {

class Game;

// The achievement identifier of a table of the build configuration ("speedGcCodes", ...)
// for this platform, entry i counted from 1; empty when the configuration lacks it.
std::string gcCode(Game& g, const std::string& table, int i);

// Run when a mode reaches wave n: the first time ever, the mode's highest speed becomes
// "S"+n and its speed achievement n is queued.
void speedCheck(Game& g, int wave);
// The title's checks: games played against `totalGames` (equal, not at least) and the
// current mode's best score against its points triggers.
void playsCheck(Game& g);
void pointsCheck(Game& g);
// A continue was granted: the continue achievements by the sum of the continue counts.
void continueCheck(Game& g);
// Takes the pending list and sends its unlocks in order (when a game network is there).
void checkAchievements(Game& g);
void sendScore(Game& g, long long score);
void showAchieve(Game& g);
void showLeader(Game& g);
void gnInit(Game& g);

}  // namespace game
