#pragma once
// The command line as one value: every option the player gave, checked.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/DemoVision.h"

namespace app {

struct ScriptEvent {
    std::int64_t at = 0;
    std::string kind;   // "tap", "key", "text", "pad", "suspend", "resume", "screenshot"
    double x = 0, y = 0;
    std::string arg;
};

struct Options {
    bool headless = false;
    std::string dataDir;
    bool scratchData = false;   // dataDir is thrown away at the end: its writes need no syncs
    std::optional<std::uint32_t> seed;
    std::string model;           // empty: the desktop's own
    int pixelW = 405, pixelH = 720;
    bool deviceGiven = false;
    std::string locale;
    std::int64_t runFor = -1;
    std::vector<ScriptEvent> script;
    bool help = false;
    bool version = false;
    bool demo = false;
    std::vector<int> demoMiss;   // per run; the last one repeats
    int demoRuns = 0;
    bool demoContinue = false;
    bool demoSymbols = false;
    Vision demoVision = Vision::Gray;
    bool online = false;   // headless, but with the real HTTP client and wall-clock pacing
    bool offline = false;  // no network at all, windowed too
    int mode = 0;   // 0: as the record holds
    bool printRecord = false;   // at exit, print "record " and the saved record as one line
    std::string replay;         // a replay file to play (headless: to check)
    std::string saveRuns;       // a folder that gets every finished run's replay
    std::string network;        // the online boards' address; "none": none; empty: the build's
    std::string demoName;       // the demo answers the boards' question Yes under this name
};

// Parses the command line; on a mistake returns false with a one-line reason in `error`.
bool parseOptions(int argc, char** argv, Options& out, std::string& error);
// Parses a script file's text ("at MS tap X Y", ...); false with the line and reason.
bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error);
std::string usage();

}  // namespace app
