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
        // The first showing: the share button is hidden and does nothing, so it is no stop.
        {"", "",
         {"gameCentBu", "gameCentBuAch", "playBu", "modeBu", "settingsBu", "statsBu", "rateBu", "fbLikeBu"},
         "playBu"},
        {"modeBu", "modeSelect", {"modeRow1", "modeRow2", "modeRow3"}, "modeRow1"},
        {"settingsBu", "settingsOverlay",
         {"sfxBuWhite", "tuteBox", "langRow", "rateRow", "symbolsRow", "brambloSmBu", "kestraneSmBu", "emailSmBu",
          "settingsCloseBu"},
         "settingsCloseBu"},
        // The first page: the left arrow is dimmed, and nothing has been played to watch.
        {"statsBu", "statsOverlay", {"statsArrowRight", "statsCloseBu"}, "statsCloseBu"},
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
    press("enter");   // after a click, the first Enter only shows the ring, on Close
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    EXPECT_EQ(d->overlay(), "statsOverlay");
    press("enter", 500);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(focused(), "statsBu");
}

TEST_F(Keyboard, ARunIgnoresTheArrowsAndTabWhileEnterStillTaps) {
    rec().loadTute = false;
    press("enter");   // shows the ring, on Play
    press("enter", 1500);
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

// A run started by the keyboard and ended with Space mashed: the prompt that follows is
// answered by no key before the player has seen where the focus is.
TEST_F(Keyboard, SpaceMashedAtADeathNeverAnswersThePromptUnseen) {
    rec().loadTute = false;
    rec().rateCount = 30;
    rec().bestScore = 50;
    press("tab");
    press("enter", 1500);   // Play, with the ring shown
    ASSERT_EQ(d->currentScene(), "gameplay");
    EXPECT_FALSE(d->engine().keyFocus().ringShown()) << "a run shows no ring";
    auto* run = dynamic_cast<game::Gameplay*>(d->engine().scenes().current());
    ASSERT_NE(run, nullptr);
    d->advance(1000);
    run->killGame();
    for (int i = 0; i < 4; ++i) press("space", 90);   // taps of the dead run, until the prompt comes
    d->advance(600);
    ASSERT_EQ(d->overlay(), "rateOverlay");
    EXPECT_FALSE(d->engine().keyFocus().ringShown());
    press("space", 600);
    EXPECT_TRUE(d->engine().keyFocus().ringShown());
    EXPECT_EQ(d->overlay(), "rateOverlay") << "the first Space only shows the ring";
    EXPECT_EQ(d->currentScene(), "gameplay");
    press("space", 1000);   // now seen, it answers
    EXPECT_EQ(d->currentScene(), "title");
}

// A control that cannot be used is no stop for Tab nor for the arrows; one dimmed under the
// focus keeps the ring until it moves. The arrows go to the nearest control that way: up from
// Play to the share button below BEST once it shows, and no further than the row above.
TEST_F(Keyboard, DimmedControlsAreNoStopsAndArrowsGoToTheNearestControlThatWay) {
    openFromTitle("statsBu", "statsOverlay");
    press("tab");   // shows the ring, on Close
    ASSERT_EQ(focused(), "statsCloseBu");
    press("up");
    EXPECT_EQ(focused(), "statsArrowRight") << "the left arrow is dimmed on the first page";
    for (int page = 2; page <= 4; ++page) press("enter", 50);
    EXPECT_EQ(named("statsArrowRight")->alpha, 0.1);
    EXPECT_EQ(focused(), "statsArrowRight") << "dimmed under the focus, it keeps the ring";
    press("tab");
    EXPECT_EQ(focused(), "statsCloseBu") << "the Watch button has nothing to play on the all-modes page";
    press("tab");
    EXPECT_EQ(focused(), "statsArrowLeft");
    press("tab");
    EXPECT_EQ(focused(), "statsCloseBu") << "the dimmed right arrow is passed by";
    press("up");
    EXPECT_EQ(focused(), "statsArrowLeft");
    press("right");
    EXPECT_EQ(focused(), "statsArrowLeft") << "nothing usable to its right";
    press("back", 1000);
    ASSERT_EQ(d->overlay(), "");

    // A later showing, where the share button pulses and answers.
    d->engine().scenes().gotoScene("langInterScene", "crossFade", 200);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title" && !d->engine().scenes().transitioning(); },
                          5000));
    d->advance(100);
    d->engine().keyFocus().hideRing();
    press("tab");   // shows it again, on Play
    ASSERT_EQ(focused(), "playBu");
    press("up");
    EXPECT_EQ(focused(), "shareBareBuBu") << "the nearest control above Play, not the leaderboards";
    press("down");
    EXPECT_EQ(focused(), "playBu");
    press("down");
    EXPECT_EQ(focused(), "modeBu");
    press("down");
    EXPECT_EQ(focused(), "statsBu") << "the bottom row's button nearest below Mode";
    press("right");
    EXPECT_EQ(focused(), "rateBu");
    press("up");
    EXPECT_EQ(focused(), "modeBu") << "the row above, not Play beyond it";
}

// The share button is a faded icon below "BEST" (from the second showing of the title on):
// its ring hugs the icon and stays clear of the label's letters.
TEST_F(Keyboard, TheRingOnTheFadedShareButtonHugsTheIconClearOfBest) {
    d->engine().scenes().gotoScene("langInterScene", "crossFade", 200);
    ASSERT_TRUE(stepUntil(*d, [&] { return d->currentScene() == "title" && !d->engine().scenes().transitioning(); },
                          5000));
    d->advance(100);
    press("tab");
    ASSERT_EQ(focused(), "playBu");
    press("shift+tab");
    ASSERT_EQ(focused(), "shareBareBuBu");
    engine::Bounds ring, icon;
    ASSERT_TRUE(d->engine().keyFocus().ringRect(ring));
    ASSERT_TRUE(engine::worldBounds(*title("shareBareBuBu"), icon));
    EXPECT_GT(ring.x0, icon.x0 + 4) << "around the dots, not the picture's empty margin";
    EXPECT_LT(ring.x1, icon.x1 - 4);
    EXPECT_GT(ring.y0, icon.y0);
    EXPECT_LT(ring.y1, icon.y1);
    const auto label = title("bestTxt");
    EXPECT_GE(ring.y0, label->y + label->baseline) << "the ring cuts into BEST";
}

}  // namespace
