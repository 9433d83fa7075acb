#pragma once
// Plays a script (--script, --screenshot) through the runner, as a player's hands would: each
// event when the platform's clock reaches its time.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace app {

class Runner;
class VirtualPad;

class ScriptPlayer {
public:
    ScriptPlayer(Runner& runner, std::vector<ScriptEvent> events);
    ~ScriptPlayer();
    ScriptPlayer(const ScriptPlayer&) = delete;
    ScriptPlayer& operator=(const ScriptPlayer&) = delete;

    // Plays every event whose time the runner's clock has reached.
    void playDue();
    // A screenshot could not be saved: the run ends with a failure.
    bool failedScreenshots() const { return failedScreenshots_; }

private:
    void pad(const std::string& what);

    Runner& runner_;
    std::vector<ScriptEvent> events_;
    std::size_t next_ = 0;
    std::unique_ptr<VirtualPad> pad_;   // the script's own controller, once it uses one
    bool failedScreenshots_ = false;
};

}  // namespace app
