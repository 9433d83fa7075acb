// The desktop's analytics log: one line an event, and none lost to a log it cannot write.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/FileAnalytics.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> eventsIn(const fs::path& log) {
    std::vector<std::string> events;
    std::istringstream in(testsupport::readFile(log.string()));
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        events.push_back(j.is_object() ? j.value("event", "(no event)") : "(not JSON: " + line + ")");
    }
    return events;
}

// A folder where the log should be: the events are said to be kept, wait in memory, and reach
// the log in their order at the first try after it can be written (every 5 s), which is said.
TEST(AnalyticsLog, EventsItCannotWriteYetAreSaidKeptAndWrittenInOrder) {
    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    const fs::path log = fs::path(files.root()) / "analytics.log";
    platform::FileAnalytics analytics(files, &engine);
    analytics.logEvent("first");
    ASSERT_EQ(eventsIn(log), (std::vector<std::string>{"first"}));

    fs::remove(log);
    fs::create_directories(log);
    testing::internal::CaptureStderr();
    analytics.logEvent("second");
    analytics.logEvent("third");
    engine.advance(10100);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write " + log.string()), std::string::npos) << said;
    EXPECT_NE(said.find("tried again every 5 s"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
    EXPECT_TRUE(analytics.unsaved());

    fs::remove(log);
    testing::internal::CaptureStderr();
    engine.advance(5000);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(log.string() + " is written again"), std::string::npos) << said;
    EXPECT_FALSE(analytics.unsaved());
    analytics.logEvent("fourth");
    // The first line went with the folder put in its place; every one since is there, in order.
    EXPECT_EQ(eventsIn(log), (std::vector<std::string>{"second", "third", "fourth"}));
}

}  // namespace
