#pragma once
#include <string>

#include "engine/Engine.h"
#include "platform/Services.h"

namespace platform {

// One JSON line per event, with its time, appended to "analytics.log" in the data root.
class FileAnalytics : public Analytics {
public:
    FileAnalytics(Files& files, engine::Engine* clock) : files_(files), clock_(clock) {}
    void init(const std::string& apiKey) override;
    void logEvent(const std::string& name) override;

private:
    void append(const std::string& line);
    Files& files_;
    engine::Engine* clock_;
};

}  // namespace platform
