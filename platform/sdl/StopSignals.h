#pragma once
// SIGTERM, SIGINT and SIGHUP (the terminal closed) end any run of the game at once, through
// the same exit as a normal end (the record as saved, the demo's last lines), with 128 + the
// signal's number as the exit code. Further ones are ignored until that exit has saved and
// printed what it must; after that the next one ends the process outright.

namespace platform {

// Takes the three signals from here on, where the side has them (each side defines it). Call
// before SDL starts, so SDL keeps its own handlers out (they only make a quit event, which a
// headless loop never reads).
void catchStopSignals();

// The signal that asked the run to stop, or 0.
int stopSignal();

// Notes a stop signal; safe inside a signal handler.
void stopAsked(int sig);

// The exit has done what a signal must not cut short: from now on a signal ends at once.
void stopSaved();

}  // namespace platform
