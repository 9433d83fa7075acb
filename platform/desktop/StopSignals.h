#pragma once
// SIGTERM and SIGINT end any run of the game at once, through the same exit as a normal
// end (the record as saved, the demo's last lines), with 128 + the signal's number as the
// exit code. A second one while that exit is under way ends the process outright.

namespace platform {

// Takes the two signals from here on. Call before SDL starts, so SDL keeps its own
// handlers out (they only make a quit event, which a headless loop never reads).
void catchStopSignals();

// The signal that asked the run to stop, or 0.
int stopSignal();

}  // namespace platform
