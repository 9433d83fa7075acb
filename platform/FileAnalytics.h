#pragma once
#include <string>

#include "engine/Engine.h"
#include "platform/RetriedWrites.h"
#include "platform/Services.h"

namespace platform {

// Events as lines of "analytics.log" in the data root. A line the files refuse is said and
// kept, and goes with the next that lands (or the next try, every few seconds), in order.
class FileAnalytics : public Analytics {
public:
    // clock: the engine, whose time stamps each line and whose timers try again.
    FileAnalytics(Files& files, engine::Engine* clock) : clock_(*clock), writes_(*clock, files) {}
    void init(const std::string& apiKey) override;
    void logEvent(const std::string& name) override;
    // Lines wait in memory for a write the files refused.
    bool unsaved() const { return writes_.waiting(); }

private:
    void append(const std::string& line);
    engine::Engine& clock_;
    RetriedWrites writes_;
};

}  // namespace platform
