// The desktop's stand-in screens by keyboard, like every other screen: Tab and the arrows move
// the ring over their buttons, Enter and Space press the one it is on, the first key only
// shows it, and nothing below them hears a key while they are up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/standin/StandInGameNetwork.h"
#include "platform/desktop/DesktopUI.h"
#include "platform/standin/StandInShare.h"
#include "platform/standin/StandInAds.h"
#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;

class StandInKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // What the screens below would do with a key.
        engine.onKey([this](const engine::KeyEvent& k) {
            if (k.phase == "down") below.push_back(k.name);
            return true;
        });
        net.define({{"a1", "Play 5 games"}}, {{"bN", "Normal"}});
        ui.headless = true;   // links are only remembered
    }
    std::string focused() {
        auto f = engine.keyFocus().focused();
        return f ? f->name : "";
    }
    void press(const std::string& k) {
        engine.key({k, "down"});
        engine.key({k, "up"});
    }

    engine::Engine engine{320, 569};
    testsupport::TempFiles files;
    testsupport::FakeSystem clock;
    testsupport::FakeUI fakeUi;
    platform::DesktopUI ui{engine, "fluctuation_rg"};
    platform::StandInGameNetwork net{engine, files, "gamenetwork.json", &clock, "fluctuation_rg"};
    platform::StandInShareSheet sheet{engine, fakeUi, "fluctuation_rg"};
    platform::VideoCard card{engine, "fluctuation_rg"};
    std::vector<std::string> below;
};

TEST_F(StandInKeys, EveryStandInScreenTakesTabArrowsEnterAndSpace) {
    const std::string picture = (fs::path(files.root()) / "documents" / "shareImage.png").string();
    std::ofstream(picture) << "png";
    struct Screen {
        const char* name;
        std::function<void()> open;
        std::vector<std::string> order;   // its controls in reading order
        const char* first;                // where the ring starts
        std::vector<std::string> keys;    // moves, from the first
        const char* pressed;              // the control those moves reach, then pressed
        std::function<bool()> done;       // what the press did
        const char* pressKey;
    };
    bool closed = false;
    int chosen = 0;
    const std::vector<Screen> screens = {
        {"video card",
         [&] {
             card.open("AppLovin", nullptr, [&] { closed = true; });
             engine.advance(platform::VideoCard::kPlayMs + 20);
         },
         {"videoClose"}, "videoClose", {}, "videoClose", [&] { return closed && !card.shown(); }, "enter"},
        // One page: both arrows dimmed, and no stops.
        {"achievements", [&] { net.showAchievements([&] { closed = true; }); },
         {"gnClose"}, "gnClose", {"up", "down"}, "gnClose", [&] { return closed; }, "space"},
        {"leaderboard", [&] { net.showLeaderboards("bN", [&] { closed = true; }); }, {"gnClose"}, "gnClose", {},
         "gnClose", [&] { return closed; }, "enter"},
        {"share panel",
         [&] { sheet.share("I just scored 3", picture, "https://quillop.app/get", [&](bool) { closed = true; }); },
         {"shareCopy", "shareOpen", "shareClose"}, "shareClose", {"up", "right"}, "shareOpen",
         [&] { return fakeUi.urls.size() == 1 && sheet.shown(); }, "space"},
        {"support alert",
         [&] { ui.showAlert("Support", "support@quillop.app", {"Copy"}, [&](int b) { chosen = b; }); },
         {"alertButton1"}, "alertButton1", {}, "alertButton1", [&] { return chosen == 1 && !ui.alertShown(); },
         "enter"},
    };
    for (const Screen& sc : screens) {
        SCOPED_TRACE(sc.name);
        closed = false;
        below.clear();
        engine.keyFocus().hideRing();
        sc.open();
        std::vector<std::string> order;
        for (const auto& o : engine.keyFocus().controls()) order.push_back(o->name);
        EXPECT_EQ(order, sc.order);
        press(sc.pressKey);   // the ring was hidden: this only shows it
        EXPECT_TRUE(engine.keyFocus().ringShown());
        EXPECT_EQ(focused(), sc.first);
        EXPECT_FALSE(sc.done()) << "nothing pressed unseen";
        for (const auto& k : sc.keys) press(k);
        EXPECT_EQ(focused(), sc.pressed);
        press(sc.pressKey);
        EXPECT_TRUE(sc.done());
        EXPECT_TRUE(below.empty()) << "the screen below heard " << below.front();
        if (sheet.shown()) sheet.close();
    }
}

}  // namespace
