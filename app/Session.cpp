/*
 * Takes one run through its start, step by step: the demo's hooks go onto a runner that has built
 * nothing yet, and the replay is handed over once the last step has succeeded.
 */
#include "app/Session.h"

#include <cstdio>

namespace app {

Session::Session(const Options& opts, std::optional<game::Replay> replay)
    : runner(opts, nullptr, true, Runner::Start::InSteps), opts_(opts), replay_(std::move(replay)) {
    if (opts_.demo) {
        demo_ = std::make_unique<DemoPlayer>(
            runner, DemoOptions{.missPairs = opts_.demoMiss, .runs = opts_.demoRuns, .symbols = opts_.demoSymbols,
                                .vision = opts_.demoVision, .continueYes = opts_.demoContinue, .name = opts_.demoName});
        runner.afterStep = [this] { demo_->afterStep(); };
        runner.onExit = [this] { demo_->finish(); };
    }
}

bool Session::startStep() {
    if (failed_) return false;
    if (runner.startStep()) return true;
    if (!runner.started()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
        failed_ = true;
        return false;
    }
    if (replay_) {
        runner.playReplay(std::move(*replay_), opts_.headless);
        // A moved-from optional still counts as full: the reset keeps a further call from handing
        // over an emptied replay.
        replay_.reset();
    }
    return false;
}

int Session::failureStatus() const {
    const ExitCode c = runner.exitCode();
    // A failed start never exits as a success: Ok becomes Failed, other codes pass through.
    return code(c == ExitCode::Ok ? ExitCode::Failed : c);
}

}  // namespace app
