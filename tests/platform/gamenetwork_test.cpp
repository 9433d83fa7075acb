// The desktop's own game network: what it keeps in its file, its replies, its banner and
// its two screens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/Display.h"
#include "engine/Engine.h"
#include "platform/standin/StandInGameNetwork.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;
using platform::StandInGameNetwork;
using platform::GameNetworkEvent;

std::string slurp(const fs::path& p) { return testsupport::readFile(p.string()); }

// Each test gets its own engine, folder and clock. The network under test can be closed and
// started again over the same folder with open(), which is how the tests play a second launch of
// the game.
class DesktopNetwork : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    // The old network is destroyed before the new one is built. With a plain assignment the new
    // one would be constructed, and would read the file, while the old one was still alive. The
    // achievements and boards are defined anew for each instance.
    void open() {
        net.reset();
        net = std::make_unique<StandInGameNetwork>(engine, files, "gamenetwork.json", &clock, "fluctuation_rg");
        net->define({{"a1", "Play 5 games"}, {"a2", "10 points in normal"}, {"a3", "Speed 3 in reverse"}},
                    {{"bN", "Normal"}, {"bR", "Reverse"}});
    }
    fs::path file() const { return fs::path(files.root()) / "gamenetwork.json"; }
    // Records each reply it gets.
    platform::GameNetworkListener keep() {
        return [this](const GameNetworkEvent& ev) { replies.push_back(ev); };
    }
    engine::Obj find(const std::string& name) { return engine::findNamed(engine.root(), name); }

    // The network is given the engine, the folder's file and the clock's address, so these are
    // declared before it. Members are destroyed in reverse order, which means the network goes
    // first.
    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    testsupport::FakeSystem clock;
    std::unique_ptr<StandInGameNetwork> net;
    // Belongs to the fixture and not to the network, so replies collected before an open() are
    // still here after it.
    std::vector<GameNetworkEvent> replies;
};

TEST_F(DesktopNetwork, KeepsUnlocksAndScoresInItsFileAndAnswersAFrameLater) {
    net->unlockAchievement("a2", 100, true, keep());
    net->setHighScore("bN", 12, keep());
    net->setHighScore("bN", 30, keep());
    // The second 12 is scored a day after the first, so the two differ only in date. The expected
    // ranking is 30, then 12 of the 22nd, then 12 of the 23rd.
    clock.time.day = 23;
    net->setHighScore("bN", 12, keep());
    EXPECT_TRUE(replies.empty()) << "a network answers later, never inside the request";
    engine.step();
    engine.advance(100);
    ASSERT_EQ(replies.size(), 4u);
    for (auto& r : replies) EXPECT_TRUE(r.data && r.errorCode == 0) << r.type;
    EXPECT_EQ(replies[0].type, "unlockAchievement");

    open();   // the next launch reads them back
    EXPECT_TRUE(net->unlocked("a2"));
    EXPECT_FALSE(net->unlocked("a1"));
    auto s = net->scores("bN");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].value, 30);
    EXPECT_EQ(s[1].value, 12);
    EXPECT_EQ(s[1].date, "2026-12-22") << "the earlier of equal scores ranks first";
    EXPECT_EQ(s[2].date, "2026-12-23");
    // Reads the raw file as well as asking the network, which pins down the stored layout: the
    // achievement's name goes in beside its time of unlocking, and an equal score is a separate
    // entry, making three.
    auto j = nlohmann::json::parse(slurp(file()));
    EXPECT_EQ(j["achievements"]["a2"]["name"], "10 points in normal");
    EXPECT_EQ(j["achievements"]["a2"]["unlocked"], "2026-12-22 12:00:00");
    EXPECT_EQ(j["leaderboards"]["bN"]["scores"].size(), 3u);
}

// An unknown achievement, an unknown board and an unknown network name each still get their reply,
// with an error code and no data. As nothing was earned, no file may appear either.
TEST_F(DesktopNetwork, RefusesWhatItDoesNotKnow) {
    net->unlockAchievement("nope", 100, true, keep());
    net->setHighScore("nope", 5, keep());
    net->init("xbox", keep());
    engine.advance(100);
    ASSERT_EQ(replies.size(), 3u);
    for (auto& r : replies) {
        EXPECT_NE(r.errorCode, 0) << r.type;
        EXPECT_FALSE(r.data) << r.type;
    }
    EXPECT_FALSE(fs::exists(file()));
}

// A folder in the file's place: nothing can be written. What was earned is not lost for it: the
// unlock and the score are the network's, the refusal is said in one line, and the file is
// tried again every 5 s until it takes them, which is said too.
TEST_F(DesktopNetwork, WhatItCannotStoreYetIsSaidKeptAndWrittenOnceItCan) {
    fs::create_directories(file());
    testing::internal::CaptureStderr();
    net->unlockAchievement("a1", 100, true, keep());
    net->setHighScore("bN", 12, keep());
    // Long enough for the replies but far short of the 5 s retry. Both replies report success
    // although the write has failed, because the network holds the unlock and the score in memory.
    engine.advance(100);
    ASSERT_EQ(replies.size(), 2u);
    for (auto& r : replies) EXPECT_TRUE(r.data && r.errorCode == 0) << r.type;
    EXPECT_TRUE(net->unlocked("a1"));
    EXPECT_EQ(net->scores("bN").size(), 1u);
    EXPECT_TRUE(net->unsaved());
    engine.advance(10000);   // two more tries, still refused
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("could not write " + file().string()), std::string::npos) << said;
    EXPECT_NE(said.find("tried again every 5 s"), std::string::npos) << said;
    // The captured text covers the first failed write and the later tries, so a single line break
    // means that the later tries added nothing.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once, not at every try: " << said;

    fs::remove_all(file());
    testing::internal::CaptureStderr();
    // One whole retry interval, so a try falls within it wherever the last one happened to be. The
    // capture was started anew just before, so it holds only what is said from here on.
    engine.advance(5000);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(file().string() + " is written again"), std::string::npos) << said;
    EXPECT_FALSE(net->unsaved());
    ASSERT_TRUE(fs::is_regular_file(file()));
    auto j = nlohmann::json::parse(slurp(file()));
    EXPECT_EQ(j["achievements"]["a1"]["name"], "Play 5 games");
    EXPECT_EQ(j["leaderboards"]["bN"]["scores"][0]["value"], 12);
    // And a new start finds them.
    open();
    EXPECT_TRUE(net->unlocked("a1"));
    EXPECT_EQ(net->scores("bN").size(), 1u);
}

TEST_F(DesktopNetwork, ADamagedFileIsKeptAsideAndTheNetworkStartsEmpty) {
    // Three kinds of damage: JSON cut off in the middle, valid JSON whose top level is a list and
    // not an object, and 5000 opening brackets that are never closed.
    for (std::string bad : {std::string("{\"achievements\": {\"a1\""), std::string("[1, 2]"), std::string(5000, '[')}) {
        // The network of the round before is closed before the folder is emptied, so that it can't
        // leave a file behind in the cleared folder.
        net.reset();
        for (auto& e : fs::directory_iterator(files.root()))
            if (e.is_regular_file()) fs::remove(e.path());
        { std::ofstream(file(), std::ios::binary) << bad; }
        open();
        EXPECT_FALSE(net->unlocked("a1"));
        ASSERT_FALSE(net->damagedCopy().empty());
        EXPECT_EQ(slurp(fs::path(files.root()) / net->damagedCopy()), bad);
        // The damaged file is moved out of the way, not just copied: nothing stands in its place
        // until the unlock below causes a new write. The open() after that must then find a sound
        // file.
        EXPECT_FALSE(fs::exists(file()));
        net->unlockAchievement("a1", 100, false, keep());
        open();
        EXPECT_TRUE(net->unlocked("a1"));
    }
}

// Members of the wrong type: each is dropped, what is usable stays, the file is copied
// aside as it was and written back clean, so the next start has nothing to mend.
TEST_F(DesktopNetwork, AMemberOfTheWrongTypeIsDroppedAndTheFileKeptAside) {
    // Sound entries built into the cases beside the bad member, a2 in nearly all of them and the
    // board where the fault lies elsewhere. They show that a fault costs only the member it sits
    // in.
    const std::string good = R"("a2": {"unlocked": "2026-01-02 03:04:05", "epoch": 9})";
    const std::string board = R"("bN": {"scores": [{"value": 30, "date": "2026-01-02", "epoch": 9}]})";
    std::string deepObject = "1";
    // Sixty objects, one inside the other, used as a score's date. With the five levels around it
    // the file is 65 deep, which must still count as a wrong type to drop and not as a damaged
    // file. The next test has 151 levels, which is too many.
    for (int i = 0; i < 60; ++i) deepObject = "{\"d\": " + deepObject + "}";
    const struct {
        const char* name;
        std::string doc;
        // A bad field inside a1's entry costs only that field, and the unlock stays. An entry that
        // isn't an object at all, such as null or a list, is dropped whole, and a1 with it.
        bool a1;   // a1 stays unlocked
        // A score with a bad date is kept, but one without a usable whole number as its value is
        // dropped. So {"value": 3.5} beside {"value": 4} leaves 1, and 18446744073709551615, which
        // doesn't fit a signed 64-bit integer, is dropped in the same way.
        std::size_t scores;   // of bN
        // False only where the whole achievements member is a list, since a2 is then not in the
        // file at all.
        bool a2 = true;
    } cases[] = {
        {"unlocked a number", R"({"achievements": {"a1": {"unlocked": 5}, )" + good + R"(}, "leaderboards": {)" + board + "}}", true, 1},
        {"unlocked null", R"({"achievements": {"a1": {"unlocked": null}, )" + good + R"(}, "leaderboards": {)" + board + "}}", true, 1},
        {"epoch a text", R"({"achievements": {"a1": {"epoch": "x"}, )" + good + R"(}, "leaderboards": {)" + board + "}}", true, 1},
        {"name an object", R"({"achievements": {"a1": {"name": {}}, )" + good + R"(}, "leaderboards": {)" + board + "}}", true, 1},
        {"an achievement null", R"({"achievements": {"a1": null, )" + good + R"(}, "leaderboards": {)" + board + "}}", false, 1},
        {"an achievement a list", R"({"achievements": {"a1": [[[[1]]]], )" + good + R"(}, "leaderboards": {)" + board + "}}", false, 1},
        {"achievements a list", R"({"achievements": [1], "leaderboards": {)" + board + "}}", false, 1, false},
        {"a score's date a number", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [{"value": 30, "date": 7}]}}})", false, 1},
        {"a score's value a text", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [{"value": "30"}, {"value": 4}]}}})", false, 1},
        {"a score's value a fraction", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [{"value": 3.5}, {"value": 4}]}}})", false, 1},
        {"a score's value too large", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [{"value": 18446744073709551615}, {"value": 4}]}}})", false, 1},
        {"a score null", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [null, {"value": 4}]}}})", false, 1},
        {"scores an object", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": {"value": 4}}}})", false, 0},
        {"a board a number", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": 3}})", false, 0},
        {"leaderboards null", R"({"achievements": {)" + good + R"(}, "leaderboards": null})", false, 0},
        {"deep objects in a member", R"({"achievements": {)" + good + R"(}, "leaderboards": {"bN": {"scores": [{"value": 1, "date": )" +
                                         deepObject + "}]}}}", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net.reset();
        for (auto& e : fs::directory_iterator(files.root()))
            if (e.is_regular_file()) fs::remove(e.path());
        { std::ofstream(file(), std::ios::binary) << c.doc; }
        ASSERT_NO_THROW(open());
        EXPECT_EQ(net->unlocked("a2"), c.a2) << "what is usable stays";
        EXPECT_EQ(net->unlocked("a1"), c.a1);
        EXPECT_EQ(net->scores("bN").size(), c.scores);
        // Mending and damage are told apart: a file that parses but holds bad members sets
        // repairedCopy() and leaves damagedCopy() empty. The copy must equal the original byte for
        // byte, bad members included.
        ASSERT_FALSE(net->repairedCopy().empty());
        EXPECT_EQ(slurp(fs::path(files.root()) / net->repairedCopy()), c.doc) << "the copy is the file as it was";
        EXPECT_TRUE(net->damagedCopy().empty());
        // Written back clean: the next start mends nothing.
        open();
        EXPECT_TRUE(net->repairedCopy().empty());
        EXPECT_EQ(net->unlocked("a2"), c.a2);
        EXPECT_EQ(net->unlocked("a1"), c.a1);
        EXPECT_EQ(net->scores("bN").size(), c.scores);
    }
}

// Nesting far past what any file of ours holds, in objects as in arrays: kept aside whole.
TEST_F(DesktopNetwork, DeepNestingOfEitherKindIsADamagedFile) {
    // The middle document is the telling one. Its 150 brackets are all closed, so it is
    // well-formed JSON and only its depth can make it count as damaged. The other two are broken
    // as well as deep.
    for (std::string bad : {"{\"a\":" + std::string(5000, '{'), "{\"a\":" + std::string(150, '[') + std::string(150, ']') + "}",
                            std::string(3000, '{') }) {
        net.reset();
        for (auto& e : fs::directory_iterator(files.root()))
            if (e.is_regular_file()) fs::remove(e.path());
        { std::ofstream(file(), std::ios::binary) << bad; }
        ASSERT_NO_THROW(open());
        ASSERT_FALSE(net->damagedCopy().empty());
        EXPECT_EQ(slurp(fs::path(files.root()) / net->damagedCopy()), bad);
    }
}

TEST_F(DesktopNetwork, TheBannerShowsOnceForAFirstUnlockThatAsksForIt) {
    // The third argument asks for the banner. It is false here, so a1 is unlocked without one, and
    // the first banner to show is a2's.
    net->unlockAchievement("a1", 100, false, keep());
    EXPECT_FALSE(net->bannerShown());
    net->unlockAchievement("a2", 100, true, keep());
    net->unlockAchievement("a3", 100, true, keep());
    ASSERT_TRUE(net->bannerShown());
    EXPECT_EQ(find("gnBannerText")->text, "10 points in normal");
    // The times add up across the test. At 300 ms the first banner is in place, at 3100 ms the
    // second has taken over, and at 6200 ms both are gone, so one banner and its change take at
    // most 3100 ms.
    engine.advance(300);
    EXPECT_LT(find("gnBanner")->y, 60) << "at the top of the screen";
    engine.advance(2800);
    ASSERT_TRUE(net->bannerShown());
    EXPECT_EQ(find("gnBannerText")->text, "Speed 3 in reverse") << "banners queue";
    engine.advance(3100);
    EXPECT_FALSE(net->bannerShown());
    net->unlockAchievement("a2", 100, true, keep());   // already unlocked
    EXPECT_FALSE(net->bannerShown());
}

TEST_F(DesktopNetwork, TheScreensCloseByButtonOutsideTapAndEscapeAndReportOnce) {
    enum { Button, Outside, Escape, Enter };
    for (int how : {Button, Outside, Escape, Enter}) {
        for (bool achievements : {true, false}) {
            // Counts the calls of the close callback. After each way of closing, another back key
            // and another tap outside are sent, and the count must stay at 1. The last back key
            // must return false, as no screen is left to take it.
            int closed = 0;
            if (achievements) net->showAchievements([&] { ++closed; });
            else net->showLeaderboards("bN", [&] { ++closed; });
            ASSERT_TRUE(net->screenShown());
            // A tap on the panel itself keeps it open, and the back keys reach nothing below.
            EXPECT_TRUE(engine.tap(160, 284));
            EXPECT_TRUE(engine.key({"b", "down"}));
            EXPECT_TRUE(net->screenShown());
            auto close = find("gnClose");
            ASSERT_NE(close, nullptr);
            if (how == Button) engine.tap(close->x, close->y);
            else if (how == Outside) engine.tap(3, 3);
            else if (how == Escape) engine.key({"back", "down"});
            else {
                engine.key({"enter", "down"});   // shows the ring, on Close
                EXPECT_TRUE(net->screenShown()) << "nothing pressed unseen";
                engine.key({"enter", "down"});
            }
            EXPECT_FALSE(net->screenShown()) << how;
            EXPECT_EQ(closed, 1) << how;
            engine.key({"back", "down"});
            engine.tap(3, 3);
            EXPECT_EQ(closed, 1) << how;
            EXPECT_FALSE(engine.key({"back", "down"})) << "the keys are given back";
        }
    }
}

TEST_F(DesktopNetwork, TheScreensShowUnlocksAndTheTenBestScores) {
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 1; i <= 47; ++i) many.emplace_back("x" + std::to_string(i), "Achievement " + std::to_string(i));
    net->define(many, {{"bN", "Normal"}});
    net->unlockAchievement("x2", 100, false, keep());
    // Twelve scores in mixed order. Sorted they run 12, 12, 11, 9, 8, 7, 6, 5, 4, 3, 2, 1, so the
    // third is 11, the tenth is 3, and the 2 and the 1 find no row.
    for (int v : {3, 9, 1, 12, 7, 12, 5, 8, 2, 4, 11, 6}) net->setHighScore("bN", v, keep());

    net->showAchievements(nullptr);
    EXPECT_NE(find("achRow1"), nullptr);
    EXPECT_EQ(find("achRow13"), nullptr) << "a page at a time";
    // Pages hold 12 rows, so 47 achievements fill four pages, the last with 11. Pressing right on
    // the last page stays there, and its rows are counted again in the remaining rounds. That is
    // why the check is for at least 47 and not for exactly 47.
    int rowsSeen = 0;
    for (int page = 0; page < 10; ++page) {
        for (int i = 1; i <= 47; ++i) rowsSeen += find("achRow" + std::to_string(i)) != nullptr;
        engine.key({"right", "down"});
    }
    EXPECT_GE(rowsSeen, 47);
    ASSERT_NE(find("achRow47"), nullptr) << "the last page stays";
    net->closeScreen();

    net->showLeaderboards("bN", nullptr);
    EXPECT_EQ(find("gnBest")->text, "12");
    EXPECT_EQ(find("gnScore1")->text, "12");
    EXPECT_EQ(find("gnScore3")->text, "11");
    EXPECT_EQ(find("gnScore10")->text, "3");
    EXPECT_EQ(find("gnScore11"), nullptr);
    net->closeScreen();
    net->showLeaderboards("bR", nullptr);
    // A board without scores has no best score object at all, not one that reads 0.
    EXPECT_EQ(find("gnBest"), nullptr);
    net->closeScreen();
}

// Paging by the keyboard: the focus stays on the arrow pressed, page after page.
TEST_F(DesktopNetwork, PagingKeepsTheFocusOnTheArrowPressed) {
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 1; i <= 47; ++i) many.emplace_back("x" + std::to_string(i), "Achievement " + std::to_string(i));
    net->define(many, {{"bN", "Normal"}});
    net->showAchievements(nullptr);
    // Compares by name and not by object, so the checks hold even if turning a page builds the
    // arrows anew. An empty name means that nothing has the focus.
    auto focused = [&] {
        auto f = engine.keyFocus().focused();
        return f ? f->name : std::string();
    };
    auto press = [&](const char* k) { engine.key({k, "down"}); };
    press("tab");   // shows the ring, on Close
    ASSERT_EQ(focused(), "gnClose");
    press("shift+tab");
    ASSERT_EQ(focused(), "achNext");
    press("enter");
    EXPECT_EQ(find("achPage")->text, "2 / 4");
    EXPECT_EQ(focused(), "achNext");
    press("space");
    EXPECT_EQ(find("achPage")->text, "3 / 4");
    EXPECT_EQ(focused(), "achNext");
    press("shift+tab");
    ASSERT_EQ(focused(), "achPrev");
    press("enter");
    EXPECT_EQ(find("achPage")->text, "2 / 4");
    EXPECT_EQ(focused(), "achPrev");
    EXPECT_TRUE(net->screenShown());
}

TEST_F(DesktopNetwork, AReplyOfAClosedNetworkNeverRuns) {
    net->unlockAchievement("a1", 100, true, keep());
    // The reply and the banner are still due when the network goes, and the engine that runs on
    // outlives it. Advancing the engine must neither call the listener nor leave a banner in the
    // scene.
    net.reset();
    engine.advance(500);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(find("gnBanner"), nullptr);
}

}  // namespace
