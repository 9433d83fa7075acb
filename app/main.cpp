/*
 * Turns the command line into checked options and hands them, with a replay if one was named, to a
 * session that plays the game. Requests for help or the version are answered first and end the
 * program there. A replay is read before the remaining checks because it can fill in options they
 * look at. Each refusal prints one line to stderr and returns before a session is built.
 */
#include <cstdio>
#include <memory>

#include "app/CommandLine.h"
#include "app/ExitCode.h"
#include "app/FrontEnd.h"
#include "app/OptionTable.h"
#include "app/Session.h"
#include "game/replay.h"
#include "platform/FolderFiles.h"
#include "platform/sdl/StopSignals.h"

int main(int argc, char** argv) {
    using app::ExitCode;
    app::Options opts;
    std::string error;
    if (!app::parseOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "quillop: %s (quillop --help lists the options)\n", error.c_str());
        return code(ExitCode::Refused);
    }
    if (opts.help) {
        std::printf("%s", app::usage().c_str());
        return code(ExitCode::Ok);
    }
    if (opts.version) {
        std::printf("quillop %s\n", std::string(app::gameVersion()).c_str());
        return code(ExitCode::Ok);
    }
    if (!opts.replay.empty() && opts.demo) {
        std::fprintf(stderr, "quillop: --demo plays runs of its own; it cannot play a replay\n");
        return code(ExitCode::Refused);
    }
    std::optional<game::Replay> replay;
    // Declared outside the replay branch so that the object lives until main ends, not just until
    // the options are set.
    std::unique_ptr<platform::ScratchFolder> scratch;
    if (!opts.replay.empty()) {
        replay = game::readReplayFile(opts.replay, error);
        if (!replay) {
            std::fprintf(stderr, "quillop: %s\n", error.c_str());
            return code(ExitCode::Refused);
        }
        // The board it was played on, unless told otherwise.
        if (!opts.deviceGiven) {
            opts.model = replay->model;
            opts.pixelW = replay->pixelW;
            opts.pixelH = replay->pixelH;
        }
        // A windowed replay, or one given a data folder, keeps its dataDir as it stands.
        if (opts.headless && opts.dataDir.empty()) {
            scratch = std::make_unique<platform::ScratchFolder>();
            if (scratch->path().empty()) {
                std::fprintf(stderr, "quillop: cannot make a scratch folder to play the replay in\n");
                return code(ExitCode::Failed);
            }
            opts.dataDir = scratch->path();
            opts.scratchData = true;
        }
        // Ends by itself; this is only a bound for a run that never would.
        if (opts.headless && opts.runFor < 0) opts.runFor = 24LL * 3600 * 1000;
    }
    if (!opts.saveRuns.empty() && !platform::FolderFiles(opts.saveRuns).isFolderAt(opts.saveRuns)) {
        std::fprintf(stderr, "quillop: --save-runs needs a folder that exists: %s\n", opts.saveRuns.c_str());
        return code(ExitCode::Refused);
    }
    // A replay passes here because its bound was set above, to 86,400,000 ms. A demo needs a
    // positive run count: with --demo, runFor -1 and demoRuns 0 it is refused, with demoRuns 3 it
    // goes on.
    if (opts.headless && opts.runFor < 0 && !(opts.demo && opts.demoRuns > 0)) {
        std::fprintf(stderr, "quillop: --headless needs --run-for MS (or --demo with --demo-runs K, or --replay FILE)\n");
        return code(ExitCode::Refused);
    }
    platform::catchStopSignals();
    // The session goes before the scratch folder it may be using.
    return app::runSession(std::make_unique<app::Session>(opts, std::move(replay)));
}
