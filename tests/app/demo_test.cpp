// A demo told nothing about misses still ends each run, at the gate pair --help names.
#include <gtest/gtest.h>

#include <regex>

#include "RunGame.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

TEST(Demo, WithoutMissesItFailsAtTheGateHelpStates) {
    TempDir t;
    Game help(QUILLOP_EXE, {"--help"}, t.dir);
    ASSERT_TRUE(help.wait(30s)) << "--help still running after 30 s";
    std::smatch m;
    const std::string text = help.out();
    // The option's line may wrap: "... later runs the last (default: 50, so every run ends)".
    const std::string flat = std::regex_replace(text, std::regex("\\s+"), " ");
    ASSERT_TRUE(std::regex_search(flat, m, std::regex("--demo-miss .*?\\(default: ([0-9]+)"))) << text;
    const int gate = std::stoi(m[1]);

    const fs::path run = t.dir / "run";
    fs::create_directories(run);
    Game demo(QUILLOP_EXE, {"--headless", "--demo", "--demo-runs", "1", "--seed", "3", "--data-dir", (t.dir / "data").string()},
              run);
    ASSERT_TRUE(demo.wait(120s)) << "the demo still plays after 120 s; it printed: " << demo.out();
    EXPECT_EQ(demo.exitCode(), 0) << demo.err();
    // The pairs before the one it lets fail each scored a point.
    const std::string out = demo.out();
    EXPECT_NE(out.find("run mode=1 score=" + std::to_string(gate - 1) + " "), std::string::npos) << out;
}

}  // namespace
