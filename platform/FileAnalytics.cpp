/*
 * Builds each event as a JSON object, stamps it in append and hands it on as one line of the log.
 */
#include "platform/FileAnalytics.h"

#include <ctime>
#include <nlohmann/json.hpp>

namespace platform {

void FileAnalytics::init(const std::string& apiKey) {
    // The key itself stays out of the log.
    append(nlohmann::json{{"init", true}, {"keyLength", apiKey.size()}}.dump());
}

void FileAnalytics::logEvent(const std::string& name) { append(nlohmann::json{{"event", name}}.dump()); }

void FileAnalytics::append(const std::string& body) {
    auto j = nlohmann::json::parse(body);
    // Wall-clock seconds; the field after it takes the engine's time.
    j["time"] = static_cast<std::int64_t>(std::time(nullptr));
    j["t"] = clock_.now();
    writes_.append(Folder::Root, "analytics.log", j.dump() + "\n");
}

}  // namespace platform
