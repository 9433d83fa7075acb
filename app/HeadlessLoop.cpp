#include "app/HeadlessLoop.h"

#include <SDL.h>

#include "app/Runner.h"

namespace app {

int runHeadless(Runner& runner) {
    if (runner.options().online) {
        // Online, virtual time keeps step with the clock, so replies arrive when they would
        // for a player.
        while (!runner.over()) {
            runner.stepTo(monotonicUs());
            const std::int64_t us = runner.usToNextStep();
            if (us > 0) SDL_Delay(static_cast<Uint32>((us + 999) / 1000));
        }
    } else {
        while (!runner.over()) {
            // Virtual time waits for the boards' answers, as a browser's virtual time waits
            // for the network: a script's look at a board finds it loaded.
            if (runner.boardsPending()) {
                if (runner.pumpBoards()) SDL_Delay(1);
                continue;
            }
            runner.step();
        }
    }
    runner.finish();
    return runner.exitStatus();
}

}  // namespace app
