#pragma once
// The headless loop: virtual time as fast as the machine allows, or, --online, in step with
// the wall clock.

namespace app {

class Runner;

// Steps the runner until the run is over, then ends it; returns the exit status.
int runHeadless(Runner& runner);

}  // namespace app
