// A run whose record cannot be saved says so at once and does not end as if all were well.
#include <gtest/gtest.h>

#include "RunGame.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

TEST(UnsavedRecord, AHeadlessRunThatCouldNotSaveSaysSoOnceAndExitsNonZero) {
    TempDir t;
    const fs::path data = t.dir / "data";
    fs::create_directories(data);
    // Where the record's folder should be, a plain file: no save can land.
    std::ofstream(data / "documents") << "not a folder";
    Game game(QUILLOP_EXE, {"--headless", "--run-for", "30000", "--print-record", "--data-dir", data.string()}, t.dir);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(120s)) << "still running after 120 s; stderr: " << game.err();
    EXPECT_TRUE(game.exited());
    EXPECT_NE(game.exitCode(), 0) << game.err();
    const std::string err = game.err();
    std::size_t lines = 0, from = 0;
    while ((from = err.find("could not save the record", from)) != std::string::npos) ++lines, ++from;
    EXPECT_EQ(lines, 1u) << "said once, though tried again; stderr: " << err;
    EXPECT_EQ(game.out().rfind("record ", 0), 0u) << game.out();
}

}  // namespace
