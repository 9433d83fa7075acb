#pragma once
// What the game's exit status means. --help and the manual page are written from this table;
// the values are fixed, since scripts, tests and the README rely on them.
#include <span>
#include <string_view>

namespace app {

enum class ExitCode : int {
    Ok = 0,             // a run that ended normally
    Failed = 1,         // a screenshot or the record unsaved, no window, an asset missing
    Refused = 2,        // a mistake on the command line or in a script, a replay refused, no display
    DataInUse = 3,      // another copy of the game holds the data folder
    ReplayDiffers = 4,  // a checked replay did not play the way it was recorded
    Signal = 128,       // plus the signal's number: a run ended by a signal
};

constexpr int code(ExitCode c) { return static_cast<int>(c); }
// The status of a run that a signal ended.
constexpr int signalCode(int signal) { return code(ExitCode::Signal) + signal; }

struct ExitCodeDoc {
    ExitCode code;
    std::string_view meaning;   // Markdown: `code` spans only
};

std::span<const ExitCodeDoc> exitCodeTable();

}  // namespace app
