#include <cstdio>

#include <memory>

#include "app/DemoPlayer.h"
#include "app/OptionTable.h"
#include "app/Runner.h"
#include "platform/desktop/StopSignals.h"

int main(int argc, char** argv) {
    app::Options opts;
    std::string error;
    if (!app::parseOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "quillop: %s (quillop --help lists the options)\n", error.c_str());
        return 2;
    }
    if (opts.help) {
        std::printf("%s", app::usage().c_str());
        return 0;
    }
    if (opts.version) {
        std::printf("quillop %s\n", std::string(app::gameVersion()).c_str());
        return 0;
    }
    if (opts.headless && opts.runFor < 0 && !(opts.demo && opts.demoRuns > 0)) {
        std::fprintf(stderr, "quillop: --headless needs --run-for MS (or --demo with --demo-runs K)\n");
        return 2;
    }
    platform::catchStopSignals();
    app::Runner runner(opts);
    if (!runner.ok()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
        if (runner.exitCode() != 0) return runner.exitCode();   // the data folder
        return runner.noDisplay() ? 2 : 1;
    }
    std::unique_ptr<app::DemoPlayer> demo;
    if (opts.demo) {
        demo = std::make_unique<app::DemoPlayer>(
            runner, app::DemoOptions{.missPairs = opts.demoMiss, .runs = opts.demoRuns, .symbols = opts.demoSymbols, .vision = opts.demoVision, .continueYes = opts.demoContinue});
        runner.afterStep = [&] { demo->afterStep(); };
        runner.onExit = [&] { demo->finish(); };
    }
    if (!runner.startGame()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
        return runner.exitCode();
    }
    return runner.run();
}
