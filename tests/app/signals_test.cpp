// SIGTERM, SIGINT and SIGHUP end every kind of run at once, through the normal exit: the record
// is whole, the exit code 128 + the signal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunGame.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

struct SignalCase {
    const char* name;
    std::vector<std::string> args;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, EndsTheRunAndKeepsTheRecord) {
    const SignalCase& c = GetParam();
    TempDir t;
    const fs::path data = t.dir / "data";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--data-dir", data.string()});
    Game game(QUILLOP_EXE, args, t.dir);
    ASSERT_TRUE(game.started());
    const fs::path record = data / "documents" / "settings.json";
    // In its loop once the record has been loaded and saved (a signal before that is held
    // for the loop, which ends at once).
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }, 60s)) << "no record after 60 s; stderr: " << game.err();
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
    ::testing::Values(SignalCase{"headlessTerm", {"--headless", "--run-for", "100000000000"}, SIGTERM},
                      SignalCase{"headlessInt", {"--headless", "--run-for", "100000000000"}, SIGINT},
                      SignalCase{"headlessHup", {"--headless", "--run-for", "100000000000"}, SIGHUP},
                      SignalCase{"demoTerm", {"--headless", "--demo", "--demo-runs", "1000000"}, SIGTERM},
                      SignalCase{"demoInt", {"--headless", "--demo", "--demo-runs", "1000000"}, SIGINT}),
    [](const ::testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

// `timeout` sends its TERM to the game and again to the game's process group, so two come at
// once: the second must not cut the exit short before the record is printed.
TEST(StopSignal, TwoAtOnceStillPrintTheRecord) {
    TempDir t;
    const fs::path data = t.dir / "data";
    Game game(QUILLOP_EXE, {"--headless", "--run-for", "100000000000", "--print-record", "--data-dir", data.string()},
              t.dir);
    ASSERT_TRUE(game.started());
    const fs::path record = data / "documents" / "settings.json";
    ASSERT_TRUE(waitFor([&] { return fs::exists(record); }, 60s)) << "no record after 60 s; stderr: " << game.err();
    game.signal(SIGTERM);
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(20s)) << "still running 20 s after two TERMs";
    EXPECT_TRUE(game.exited()) << "ended by the second signal, not through the exit";
    EXPECT_EQ(game.exitCode(), 143) << game.err();
    EXPECT_EQ(game.out().rfind("record {", 0), 0u) << game.out();
}

// As a player types it: the game stopped by `timeout` prints its record, and timeout says 124.
TEST(StopSignal, TimeoutPrintsTheRecordAndExits124) {
    TempDir t;
    const fs::path data = t.dir / "data";
    // Long enough for a loaded machine to have started the game; the run itself would last a day.
    Game game("timeout", {"8", QUILLOP_EXE, "--headless", "--run-for", "100000000", "--print-record", "--data-dir", data.string()},
              t.dir);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(60s)) << "timeout 8 still running after 60 s";
    EXPECT_EQ(game.exitCode(), 124) << game.err();
    const std::string out = game.out();
    ASSERT_EQ(out.rfind("record {", 0), 0u) << "stdout: " << out << "\nstderr: " << game.err();
    auto printed = nlohmann::json::parse(out.substr(7), nullptr, false);
    ASSERT_TRUE(printed.is_object()) << out;
    EXPECT_TRUE(printed.contains("totalGames"));
}

}  // namespace
