#pragma once
// Plays runs as a good player would: it looks at the board as drawn (the gates coming,
// their colours, the caterpillar's colours) and taps through the stage like a finger.
// It never changes the game's state; it reads the score only to report each run.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/DemoVision.h"
#include "engine/Engine.h"

namespace game {
class Game;
}

namespace app {

class Runner;

struct DemoOptions {
    // Let the N-th gate pair fail: the k-th run uses the k-th number, later runs the last
    // one (empty or 0: never).
    std::vector<int> missPairs;
    int runs = 0;       // stop after this many runs (0: never)
    bool symbols = false;   // read the colour symbols instead of the colours
    Vision vision = Vision::Gray;   // ...from the frame as this viewer sees it
    // The answers to the prompts after a run; a player who wants to be left alone declines both.
    bool rateYes = false;
    bool continueYes = false;   // and then sit through the video
    // The online boards' question: Yes under this name, typed on the keyboard; empty: Not now.
    std::string name;
};

class DemoPlayer {
public:
    DemoPlayer(Runner& r, DemoOptions o) : runner_(r), opts_(o) {}
    void afterStep();        // looks at the screen and maybe taps
    void finish();           // the program ends: reports a run in progress
    int runsDone() const { return runsDone_; }

private:
    void playTitle();
    void playRun();
    bool watchVideo();       // true while a video card is up
    void playTute(const engine::Obj& view);
    void answerPrompt(const std::string& name);
    void answerNetwork();
    bool boardsSettled();
    void report();
    // Whether a gate pair shows the caterpillar's symbols in the caterpillar's order, read from
    // the black shapes of the frame as drawn and seen; nothing while any of the four is unread.
    std::optional<bool> symbolsInOrder(const engine::Obj& left, const engine::Obj& right, const engine::Obj& gateL,
                                       const engine::Obj& view);

    Runner& runner_;
    DemoOptions opts_;
    bool inRun_ = false;
    bool finishing_ = false;   // the runs asked for are done: the boards' part is all that is left
    const void* answeredNetwork_ = nullptr;   // the question answered already (it may still be signing in)
    bool inTute_ = false;      // the run on screen is the tutorial
    bool tappedAtStop_ = false;
    std::map<const void*, double> gateYs_;   // where each gate was at the last look
    int runsDone_ = 0;
    std::int64_t nextLook_ = 0;
    std::int64_t closeSeenAt_ = -1;
    std::set<const void*> seenGates_;
    // Keyed by owner, not address: a new gate may reuse a gone one's memory, and must not
    // inherit its number.
    std::map<std::weak_ptr<engine::DisplayObject>, int, std::owner_less<>> pairNumber_;
    int pairsNumbered_ = 0;
};

}  // namespace app
