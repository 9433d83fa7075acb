#pragma once
// Recorded runs: the best of each mode kept under "replays/", and playing one back on the
// real board. A replay plays in the gameplay scene as a run would, but nothing of it reaches
// the record, the statistics, achievements, leaderboards or analytics, and the game's own
// state is put back as it was when it ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/replay.h"

namespace game {

class Game;
struct RunFields;

struct ReplaySession {
    enum class From { Attract, Watch, File, Check };
    Replay replay;
    From from = From::Watch;
    // Called once, when the played run has ended (died for the last time or quit).
    std::function<void(const ReplayOutcome&)> onDone;
};

class Replays {
public:
    Replays();
    ~Replays();

    // The session the gameplay scene plays instead of a run, from its creation until it hides.
    std::shared_ptr<ReplaySession> playing;
    // The title shows after a replay: it has nothing new to check, celebrate or save.
    bool justEnded = false;
    // When set, every finished run is also written here as run-K (for checking many runs).
    std::string saveRunsDir;
    int runsSaved = 0;

    // The kept best run of a mode, when there is one that loads.
    std::optional<Replay> best(Game& g, int mode);
    // Whether this board can play it exactly; otherwise why not, in one line.
    bool fits(Game& g, const Replay& r, std::string& why) const;
    // Goes to the board and plays it. False, with why, when it cannot be played here.
    bool play(Game& g, Replay r, ReplaySession::From from, std::function<void(const ReplayOutcome&)> onDone,
              std::string& why);
    // The replay's scene is gone: the game's run state back as it was before it.
    void finished(Game& g);
    // A real run has ended: it replaces its mode's best when it beat it.
    void runRecorded(Game& g, const Replay& r);
    // Writes the best run of a mode to a file of the player's; false with why.
    bool saveBestTo(Game& g, int mode, const std::string& path, std::string& why);

private:
    std::unique_ptr<RunFields> saved_;
};

}  // namespace game
