#include <cstdio>

#include "app/Runner.h"

int main(int argc, char** argv) {
    app::Options opts;
    std::string error;
    if (!app::parseOptions(argc, argv, opts, error)) {
        std::fprintf(stderr, "quillop: %s\n%s", error.c_str(), app::usage().c_str());
        return 2;
    }
    if (opts.help) {
        std::printf("%s", app::usage().c_str());
        return 0;
    }
    if (opts.headless && opts.runFor < 0) {
        std::fprintf(stderr, "quillop: --headless needs --run-for MS (how much virtual time to play)\n");
        return 2;
    }
    app::Runner runner(opts);
    if (!runner.ok()) {
        std::fprintf(stderr, "quillop: %s\n", runner.error().c_str());
        if (!opts.headless) std::fprintf(stderr, "headless options:\n%s", app::usage().c_str());
        return 1;
    }
    runner.startGame();
    return runner.run();
}
