// Every screen by keyboard: the focus order of each screen, Enter doing what a tap does, the
// focus coming back to the control that opened a screen, and a run that ignores the arrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OnTitle.h"
#include "game/scenes/gameplay.h"

namespace {

using namespace gametest;

class Keyboard : public OnTitle {
protected:
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const auto& o : d->engine().keyFocus().controls()) out.push_back(o->name);
        return out;
    }
    std::string focused() {
        auto f = d->engine().keyFocus().focused();
        return f ? f->name : "";
    }
    void press(const std::string& k, std::int64_t wait = 20) {
        d->key(k);
        d->advance(wait);
    }
};

struct Screen {
    const char* opener;   // a title button, or "" for the title itself
    const char* overlay;
    std::vector<std::string> order;
    const char* first;
};

TEST_F(Keyboard, EachScreenHasItsFocusOrderAndStartsOnItsMainControl) {
    const std::vector<Screen> screens = {
        {"", "",
         {"gameCentBu", "gameCentBuAch", "shareBareBuBu", "playBu", "modeBu", "settingsBu", "statsBu", "rateBu",
          "fbLikeBu"},
         "playBu"},
        {"modeBu", "modeSelect", {"modeRow1", "modeRow2", "modeRow3"}, "modeRow1"},
        {"settingsBu", "settingsOverlay",
         {"sfxBuWhite", "tuteBox", "langRow", "rateRow", "symbolsRow", "brambloSmBu", "kestraneSmBu", "emailSmBu",
          "settingsCloseBu"},
         "settingsCloseBu"},
        {"statsBu", "statsOverlay", {"statsArrowLeft", "statsArrowRight", "statsCloseBu"}, "statsCloseBu"},
    };
    d->advance(1500);
    for (const auto& sc : screens) {
        SCOPED_TRACE(sc.overlay);
        if (*sc.opener) {
            tapOn(title(sc.opener));
            d->advance(1000);
            ASSERT_EQ(d->overlay(), sc.overlay);
        }
        EXPECT_EQ(order(), sc.order);
        EXPECT_EQ(focused(), sc.first);
        if (*sc.opener) {
            press("back", 1000);
            ASSERT_EQ(d->overlay(), "");
        }
    }
}

TEST_F(Keyboard, PickerListsItsItemsByRowsAboveTheSettingsAndReadingOrderPairsTheColumns) {
    openFromTitle("settingsBu", "settingsOverlay");
    tapOn(named("langRow"));
    d->advance(1000);
    EXPECT_EQ(order(), (std::vector<std::string>{"langCloseX", "langItem1", "langItem7", "langItem2", "langItem8",
                                                 "langItem3", "langItem9", "langItem4", "langItem10", "langItem5",
                                                 "langItem11", "langItem6", "langItem12"}));
    EXPECT_EQ(focused(), "langCloseX");
    press("tab");   // shows the ring
    press("down");   // the close cross sits top right, above the right column
    EXPECT_EQ(focused(), "langItem7");
    press("left");
    EXPECT_EQ(focused(), "langItem1");
    press("down");
    EXPECT_EQ(focused(), "langItem2");
    press("enter", 100);   // picks it, as a tap would
    EXPECT_EQ(testsupport::findNamed(d->engine().topLayer(), "langItem2")->fill, (engine::Color{1, 1, 1}));
    EXPECT_EQ(testsupport::findNamed(d->engine().topLayer(), "langItem1")->fill, (engine::Color{0.212, 0.212, 0.212}));
}

TEST_F(Keyboard, KeysAloneOpenModeSelectAndPickHardcore) {
    press("tab");
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    EXPECT_EQ(focused(), "playBu");
    press("down");
    EXPECT_EQ(focused(), "modeBu");
    press("enter", 1000);
    ASSERT_EQ(d->overlay(), "modeSelect");
    EXPECT_EQ(focused(), "modeRow1");
    press("down");
    press("down");
    EXPECT_EQ(focused(), "modeRow3");
    press("enter", 2000);
    EXPECT_EQ(rec().mode, 3);
    EXPECT_EQ(d->currentScene(), "gameplay");
    EXPECT_EQ(buttonSounds(), 2);   // as two taps would
}

TEST_F(Keyboard, EnterDoesWhatATapDoesAndClosingReturnsTheFocusToTheOpener) {
    press("tab");
    press("down");
    press("down");
    press("left");
    EXPECT_EQ(focused(), "settingsBu");
    press("enter", 220 + 400 + 20);
    ASSERT_EQ(d->overlay(), "settingsOverlay");
    EXPECT_EQ(focused(), "settingsCloseBu");
    press("shift+tab");   // to the email button, then back over the credits to the rows
    press("up");
    EXPECT_EQ(focused(), "symbolsRow");
    press("space");
    EXPECT_TRUE(rec().symbolsOn);
    EXPECT_EQ(savedRecord(*d)["symbolsOn"], true);
    press("tab", 200);
    press("tab");
    press("tab");
    press("tab");
    EXPECT_EQ(focused(), "settingsCloseBu");
    press("enter", 500);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(focused(), "settingsBu");
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    tapOn(title("statsBu"));   // a click hides the ring and becomes the opener
    EXPECT_FALSE(d->engine().keyFocus().ringShown());
    d->advance(1000);
    ASSERT_EQ(d->overlay(), "statsOverlay");
    press("enter");   // the ring, hidden by the click, shows on Close
    EXPECT_EQ(d->overlay(), "statsOverlay");
    press("enter", 500);   // Close
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(focused(), "statsBu");
}

TEST_F(Keyboard, ARunIgnoresTheArrowsAndTabWhileEnterStillTaps) {
    rec().loadTute = false;
    tapOn(title("playBu"));
    d->advance(1500);
    ASSERT_EQ(d->currentScene(), "gameplay");
    auto* run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
    ASSERT_NE(run, nullptr);
    d->advance(1000);
    ASSERT_TRUE(data().allowTap);
    const int left = run->leftTailColor;
    for (const char* k : {"up", "down", "left", "right", "tab", "shift+tab"}) press(k);
    EXPECT_EQ(run->leftTailColor, left);
    EXPECT_FALSE(d->engine().keyFocus().ringShown());
    press("enter", 200);
    EXPECT_NE(run->leftTailColor, left);
}

}  // namespace
