#pragma once
// One run of the game as the command line asked for it: the runner, the demo player when
// asked for, and the replay to play once the title is up. It lives on the heap: in the browser
// the loop runs on after main's frame has been unwound (the runtime's way of never returning
// from main), and what lay on the stack is reused by then.
#include <memory>
#include <optional>
#include <string_view>

#include "app/DemoPlayer.h"
#include "app/Runner.h"
#include "game/replay.h"

namespace app {

class Session {
public:
    Session(const Options& opts, std::optional<game::Replay> replay);

    // Runs the start's next step; false once the start is over: the game runs, or it could
    // not start (failed(), its line printed).
    bool startStep();
    std::string_view nextStep() const { return runner.nextStep(); }
    bool failed() const { return failed_; }
    // The exit status of a start that failed.
    int failureStatus() const;

    Runner runner;

private:
    Options opts_;
    std::unique_ptr<DemoPlayer> demo_;
    std::optional<game::Replay> replay_;
    bool failed_ = false;
};

}  // namespace app
