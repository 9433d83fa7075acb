// A replay file the game cannot play on this board: the command line names the device that
// plays it, with the option it has for that.
#include <gtest/gtest.h>

#include "RunGame.h"
#include "game/replay.h"

namespace {

using namespace apptest;
using namespace std::chrono_literals;

TEST(ReplayOpen, AReplayOfAnotherBoardNamesTheDeviceOptionThatPlaysIt) {
    TempDir t;
    const fs::path file = t.dir / "tall.qlreplay";
    game::Replay r;
    r.model = "Web Browser";
    r.pixelW = 1170;
    r.pixelH = 2532;
    r.boardW = 320;
    r.boardH = 693;
    r.tall = true;
    r.judged = {-1000};
    r.gates = 1;
    std::ofstream(file) << game::replayText(r);
    Game game(QUILLOP_EXE,
              {"--headless", "--device", "Linux Desktop:405x720", "--replay", file.string(), "--data-dir",
               (t.dir / "data").string()},
              t.dir);
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(60s)) << "awaited the end of the check; still running";
    EXPECT_EQ(game.exitCode(), 2) << game.err();
    EXPECT_NE(game.err().find("open it with: quillop --device \"Web Browser:1170x2532\" FILE"), std::string::npos)
        << game.err();
}

}  // namespace
