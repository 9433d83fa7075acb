#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/DemoPlayer.h"
#include "app/MessageWindow.h"
#include "app/OptionTable.h"
#include "app/Runner.h"
#include "game/replay.h"
#include "platform/sdl/StopSignals.h"

namespace {
// Checking a replay touches no player's data: it runs in a folder of its own.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quillop-replay-XXXXXX").string();
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// The game and its demo player live on the heap: in the browser the loop runs on after this
// frame has been unwound (the runtime's way of never returning from main), and what lay on the
// stack is reused by then.
struct Session {
    explicit Session(const app::Options& opts) : runner(opts) {}
    app::Runner runner;
    std::unique_ptr<app::DemoPlayer> demo;
};

int run(const app::Options& opts, std::optional<game::Replay> replay) {
    auto session = std::make_unique<Session>(opts);
    app::Runner& runner = session->runner;
    if (!runner.ok()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
#ifndef __EMSCRIPTEN__
        // Started from a desktop menu, a second copy has no terminal to speak on: where a
        // window would have opened, the same sentence shows in a message box.
        if (runner.exitCode() == 3 && !opts.headless && !runner.noDisplay())
            app::showMessageWindow("Quillop", runner.error());
#endif
        if (runner.exitCode() != 0) return runner.exitCode();   // the data folder
        return runner.noDisplay() ? 2 : 1;
    }
    if (opts.demo) {
        Session* s = session.get();
        s->demo = std::make_unique<app::DemoPlayer>(
            runner, app::DemoOptions{.missPairs = opts.demoMiss, .runs = opts.demoRuns, .symbols = opts.demoSymbols, .vision = opts.demoVision, .continueYes = opts.demoContinue,
                                                .name = opts.demoName});
        runner.afterStep = [s] { s->demo->afterStep(); };
        runner.onExit = [s] { s->demo->finish(); };
    }
    if (!runner.startGame()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
        return runner.exitCode();
    }
    if (replay) runner.playReplay(std::move(*replay), opts.headless);
    const int code = runner.run();
    // In the browser run() never comes back here; the session then lives for the page.
    return code;
}
}  // namespace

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
    if (!opts.replay.empty() && opts.demo) {
        std::fprintf(stderr, "quillop: --demo plays runs of its own; it cannot play a replay\n");
        return 2;
    }
    std::optional<game::Replay> replay;
    std::unique_ptr<ScratchFolder> scratch;
    if (!opts.replay.empty()) {
        replay = game::readReplayFile(opts.replay, error);
        if (!replay) {
            std::fprintf(stderr, "quillop: %s\n", error.c_str());
            return 2;
        }
        // The board it was played on, unless told otherwise.
        if (!opts.deviceGiven) {
            opts.model = replay->model;
            opts.pixelW = replay->pixelW;
            opts.pixelH = replay->pixelH;
        }
        if (opts.headless && opts.dataDir.empty()) {
            scratch = std::make_unique<ScratchFolder>();
            if (scratch->path.empty()) {
                std::fprintf(stderr, "quillop: cannot make a scratch folder to play the replay in\n");
                return 1;
            }
            opts.dataDir = scratch->path;
            opts.scratchData = true;
        }
        // Ends by itself; this is only a bound for a run that never would.
        if (opts.headless && opts.runFor < 0) opts.runFor = 24LL * 3600 * 1000;
    }
    if (!opts.saveRuns.empty() && !std::filesystem::is_directory(opts.saveRuns)) {
        std::fprintf(stderr, "quillop: --save-runs needs a folder that exists: %s\n", opts.saveRuns.c_str());
        return 2;
    }
    if (opts.headless && opts.runFor < 0 && !(opts.demo && opts.demoRuns > 0)) {
        std::fprintf(stderr, "quillop: --headless needs --run-for MS (or --demo with --demo-runs K, or --replay FILE)\n");
        return 2;
    }
    platform::catchStopSignals();
    // The runner goes before the scratch folder it may be using.
    return run(opts, std::move(replay));
}
