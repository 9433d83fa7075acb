// --print-record: at exit the runner prints the saved record as one line, so a run in any
// front end (a terminal, a browser's console) can be checked from its output alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/Runner.h"

namespace {

std::string runHeadless(const std::string& dataDir, bool printRecord) {
    app::Options o;
    o.headless = true;
    o.dataDir = dataDir;
    o.seed = 7;
    o.runFor = 200;
    o.printRecord = printRecord;
    app::Runner runner(o);
    EXPECT_TRUE(runner.ok()) << runner.error();
    runner.startGame();
    testing::internal::CaptureStdout();
    runner.run();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(PrintRecord, PrintsTheSavedRecordAsOneLineAtExitOnlyWhenAsked) {
    char tmpl[] = "/tmp/quillop-printrecord-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;

    EXPECT_EQ(runHeadless(dir, false).find("record "), std::string::npos);

    // A known member of the stored record survives into the printed line.
    {
        std::ifstream in(dir + "/documents/settings.json");
        auto rec = nlohmann::json::parse(in);
        rec["totalGames"] = 4;
        rec["someFutureField"] = "kept";
        std::ofstream(dir + "/documents/settings.json") << rec.dump(2);
    }
    std::string out = runHeadless(dir, true);
    auto at = out.find("record ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string line = out.substr(at + 7);
    ASSERT_EQ(line.back(), '\n');
    line.pop_back();
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
    auto printed = nlohmann::json::parse(line);
    std::ifstream in(dir + "/documents/settings.json");
    EXPECT_EQ(printed, nlohmann::json::parse(in));
    EXPECT_EQ(printed["totalGames"], 4);
    EXPECT_EQ(printed["someFutureField"], "kept");
    std::filesystem::remove_all(dir);
}
