#pragma once
// Recorded runs: the best of each mode kept under "replays/", and playing one back on the
// real board. A replay is a tape: it feeds its taps, pauses and continues to the same run
// code a player's input reaches. What it may do beyond the board (save, unlock, send, log,
// rumble, sound) is decided once, by `allows`, where those effects leave the game; and the
// run's state is kept aside whole while it plays and put back whole when it ends.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/myData.h"
#include "game/replay.h"
#include "platform/Services.h"

namespace game {

class Game;

struct ReplaySession {
    enum class From { Attract, Watch, File, Check };
    Replay replay;
    From from = From::Watch;
    // Called once, when the played run has ended (died for the last time or quit).
    std::function<void(const ReplayOutcome&)> onDone;
};

// What a run may do beyond its board.
enum class Effect {
    Save,        // the record, written
    Unlock,      // achievements raised in the record
    Send,        // scores and unlocks to the game network
    Analytics,   // events logged
    Rumble,      // the controller in the player's hands
    Sound,
};

class Replays {
public:
    Replays();
    ~Replays();

    // The session the gameplay scene plays instead of a run, from its creation until it hides.
    std::shared_ptr<ReplaySession> playing;
    // The title shows after a replay: it has nothing new to check or celebrate.
    bool justEnded = false;
    // When set, every finished run is also written here as run-K (for checking many runs).
    std::string saveRunsDir;
    int runsSaved = 0;

    // Whether the run on the board may have that effect: a player's run has them all; a
    // replay never touches the record, the game network or analytics; a replay the player
    // started (the Watch button, a file opened) may shake the controller, one that plays by
    // itself on the title may not, nor make a sound.
    bool allows(Effect e) const;

    // The kept best run of a mode, when there is one that loads.
    std::optional<Replay> best(Game& g, int mode);
    // Whether this board can play it exactly; otherwise why not, in one line.
    bool fits(Game& g, const Replay& r, std::string& why) const;
    // Goes to the board and plays it. False, with why, when it cannot be played here.
    bool play(Game& g, Replay r, ReplaySession::From from, std::function<void(const ReplayOutcome&)> onDone,
              std::string& why);
    // The replay's scene is gone: the game's run back as it was before it.
    void finished(Game& g);
    // A real run has ended: it replaces its mode's best when it beat it.
    void runRecorded(Game& g, const Replay& r);
    // Writes the best run of a mode to a file of the player's; false with why.
    bool saveBestTo(Game& g, int mode, platform::Folder folder, const std::string& name, std::string& why);

private:
    std::optional<Run> saved_;
};

}  // namespace game
