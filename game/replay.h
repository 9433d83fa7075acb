#pragma once
// A recorded run: everything that makes it play again exactly (its mode, the board's shape,
// the seed of the board's draws and the colour pool it started from, the game times of its
// taps, pauses and continues) and what came of it. Saved as one small JSON document.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillop_version.h"

namespace game {

// The layout of the file; a newer layout is refused by an older game.
constexpr int kReplayFormat = 1;
// The rules a run is played by (timings, tables, draws). A replay made under other rules
// could not play the same, so it is refused, naming the rules and the version it needs.
constexpr int kRunRules = 1;
constexpr const char* kGameVersion = QUILLOP_VERSION;
constexpr const char* kReplayExtension = ".qlreplay";

struct Replay {
    int mode = 1;
    std::string gameVersion = kGameVersion;
    int rules = kRunRules;
    // The device it was played on, and the board that gave.
    std::string model;
    int pixelW = 0, pixelH = 0;
    int boardW = 0, boardH = 0;
    bool android = true, tall = false;

    std::uint32_t seed = 0;         // of the board's draws, taken as the run began
    std::vector<int> pool;          // the colour pool then, as places in the six colours
    std::int64_t best = 0;          // the mode's best before the run (the score flash)
    int phase = 0;                  // the start's place in the 50 ms pattern of 60 Hz steps

    // Game times in ms from the start of the run (the moment its setup began). A pause
    // begins between two steps (a key, the app leaving); it ends, and a continue comes,
    // either inside a step (a countdown, a timer) or between two (a tap, a key).
    struct Moment {
        std::int64_t at = 0;
        bool betweenSteps = false;
        bool operator==(const Moment&) const = default;
    };
    struct Pause {
        std::int64_t at = 0;
        Moment resumed{-1, false};   // at -1: never
    };
    std::vector<std::int64_t> taps;
    std::vector<Pause> pauses;
    std::vector<Moment> continues;
    std::int64_t quit = -1;
    // Every judged gate pair in order: its time, negative when it failed.
    std::vector<std::int64_t> judged;

    std::int64_t score = 0;
    int wave = 1, gates = 0;
};

std::string replayText(const Replay& r);

// The replay in `text`; nothing, with one line saying why, when it is damaged, hostile or
// made for other rules.
std::optional<Replay> parseReplay(std::string_view text, std::string& why);

// A replay file anywhere, through the bounded reader.
std::optional<Replay> readReplayFile(const std::string& path, std::string& why);

// What a played replay came to, against what the file says.
struct ReplayOutcome {
    int mode = 1;
    std::int64_t score = 0;
    int wave = 1, gates = 0;
    int differsAt = 0;   // 0: verified; otherwise the first gate pair that went otherwise
};
// "replay mode=M score=S wave=W gates=G verified" or "... differs at gate N".
std::string outcomeLine(const ReplayOutcome& o);
// The first gate pair at which `played` and the recorded `judged` part; 0 when none does
// and the outcomes agree.
int firstDifference(const Replay& recorded, const std::vector<std::int64_t>& played, std::int64_t score, int wave,
                    int gates);

// "best-normal", "best-reverse", "best-hardcore" with the extension.
std::string bestReplayName(int mode);

}  // namespace game
