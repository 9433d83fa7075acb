// SIGTERM and SIGINT end every kind of run at once, through the normal exit: the record is
// whole, the exit code 128 + the signal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunGame.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

struct Case {
    const char* name;
    std::vector<std::string> args;
    int sig;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StopSignal : public ::testing::TestWithParam<Case> {};

TEST_P(StopSignal, EndsTheRunAndKeepsTheRecord) {
    const Case& c = GetParam();
    TempDir t;
    const fs::path data = t.dir / "data";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", data.string()});
    Game game(QUILLOP_EXE, args, t.dir);
    ASSERT_TRUE(game.started());
    const fs::path record = data / "documents" / "settings.json";
    // Started once the record has been loaded and saved.
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }, 60s)) << game.err();
    std::this_thread::sleep_for(200ms);
    game.signal(c.sig);
    // Without its own handling the run would never end: these runs last for years.
    ASSERT_TRUE(game.wait(20s)) << "still running after the signal";
    EXPECT_TRUE(game.exited()) << "ended by the signal itself, not through the exit";
    EXPECT_EQ(game.exitCode(), 128 + c.sig) << game.err();
    auto saved = nlohmann::json::parse(slurp(record), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << slurp(record);
    EXPECT_TRUE(saved.contains("totalGames"));
    // Nothing half-written is left beside it.
    for (auto& e : fs::directory_iterator(data / "documents"))
        EXPECT_EQ(e.path().extension(), ".json") << e.path();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, StopSignal,
    ::testing::Values(Case{"headlessTerm", {"--headless", "--run-for", "100000000000"}, SIGTERM},
                      Case{"headlessInt", {"--headless", "--run-for", "100000000000"}, SIGINT},
                      Case{"demoTerm", {"--headless", "--demo", "--demo-runs", "1000000"}, SIGTERM},
                      Case{"demoInt", {"--headless", "--demo", "--demo-runs", "1000000"}, SIGINT}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
