// The settings overlay and the language picker above it: the switches saved at once, the
// rows and credits, closing, and a language change that rebuilds the title.
#include <gtest/gtest.h>

#include <algorithm>

#include "Looks.h"
#include "OnTitle.h"
#include "engine/Scenes.h"
#include "game/scenes/scenes.h"
#include "game/scenes/settingsOverlay.h"
#include "game/scenes/title.h"

namespace {

using namespace gametest;
using testsupport::findNamed;

// Fixture for the settings tests. It starts on the title through OnTitle and reaches the real
// screens by taps, keys and moved time. The settings' own controls are found with named(), the
// picker's with picker(), since the picker lives in another layer. Objects are looked up again
// after each boot() rather than kept.
class SettingsTest : public OnTitle {
protected:
    // Searches the engine's top layer, not the overlay. The picker is there before it is opened,
    // at alpha 0, so tests tell open from closed by the alpha of langSelect. The result can be
    // null once the settings are gone, which one test below allows for.
    engine::Obj picker(const std::string& n) { return findNamed(d->engine().topLayer(), n); }
    void open() { openFromTitle("settingsBu", "settingsOverlay"); }
    // Taps the Language row and waits until the picker has faded in.
    void openPicker() {
        tapOn(named("langRow"));
        // The picker opens 220 ms after the row's tap and then fades in. The remaining time covers
        // the fade with a little to spare: at 220 + 70 ms it is still under half visible.
        d->advance(220 + 50 + 100 + 20);
        // A failed ASSERT leaves just this helper, not the calling test, which then runs on and
        // reports further failures.
        ASSERT_DOUBLE_EQ(picker("langSelect")->alpha, 1);
    }
    void pick(int item) { tapOn(picker("langItem" + std::to_string(item))); }
    void closePicker() { tapOn(picker("langCloseX")); }
    // Collects every "close_lang_sel" the picker sends.
    void listenForPicker() {
        // Call this before the first closing of the picker that a test wants to count. The handler
        // keeps `this`, so it writes into the fixture's own vector, one entry for each event.
        d->engine().onEvent("close_lang_sel", [this](const engine::Payload& p) {
            sent.push_back(std::get<bool>(p.at("hasChanged")));
        });
    }
    // Puts a stand-in for the title under the overlays, counting closeSettingsAction.
    void standInTitle() {
        struct StandIn : game::GameScene, game::TitleOps {
            StandIn(game::Game& g, int& n) : GameScene(g), closes(n) {}
            void changeMode() override {}
            void startGameplayFromModeSel() override {}
            void cancelModeSelect() override {}
            void closeSettingsAction() override { ++closes; }
            void quitAction(bool) override {}
            int& closes;
        };
        auto& sm = d->engine().scenes();
        sm.define("standIn", [this](engine::Engine&) { return std::make_unique<StandIn>(game(), closes); });
        sm.gotoScene("standIn");
        // Opens the settings without the title's button, so no button sound is counted for it. The
        // slide takes 400 ms and the wait below runs 20 ms past it, because the controls answer
        // nothing until it has ended.
        sm.showOverlay("settingsOverlay", true, "fromRight", 400);
        d->advance(420);
        ASSERT_EQ(d->overlay(), "settingsOverlay");
    }

    // The hasChanged flag of each picker closing, in order. Its length matters as much as its
    // values: a second close during the fade must add nothing.
    std::vector<bool> sent;
    // How often the settings told the scene below that they closed. It outlives boot(), so a loop
    // that boots several times has to reset it.
    int closes = 0;
};

TEST_F(SettingsTest, PanelLayoutAsDrawn) {
    open();
    const double W = d->engine().contentW(), H = d->engine().contentH();
    // Positions follow from the content size. At 320 by 480, for instance, the panel is 260 wide
    // with its top at 20, and a row is 200 wide.
    const double pw = W - 60, top = H / 2 - 220, rowW = pw / 1.3;
    const double switchY = top + 25 + 25;        // the sound button's top edge lies 25 below the panel's
    const double row1 = switchY + 25 + 32;       // 32 below the sound button's bottom
    // Each y builds on the one before. With the top at 20, switchY is 70, row1 is 127, the third
    // row lies at 221, the credits at 287 and the Close button at 357.
    const double credits = row1 + 2 * 47 + 47 + 19;   // under the third row (the symbols switch)
    // The row texts use their row's hue darkened: a yellow row (1, 1, 0) has text of (dim, dim,
    // 0), a magenta one (dim, 0, dim).
    const double dim = 0.286;
    // Designated initialisers have to follow the order in which Look declares its members. Fields
    // left out keep Look's defaults.
    std::vector<Look> looks = {
        {.name = "settingsPad", .x = W / 2, .y = H / 2, .width = W, .height = H, .alpha = 0},
        {.name = "settingsPanel", .x = W / 2, .y = H / 2, .width = pw, .height = 440, .fill = grey(60), .alpha = 1},
        {.name = "sfxBuWhite", .x = W / 2 - pw / 4, .y = switchY, .width = 50, .height = 50, .alpha = 1},
        {.name = "sfxBuOff", .x = W / 2 - pw / 4, .y = switchY, .width = 50, .height = 50, .alpha = 0},
        {.name = "tuteBox", .x = W / 2 + pw / 4 - 17, .y = switchY, .width = 125, .height = 42, .fill = engine::Color{0, 0, 0}, .alpha = 0.15},
        {.name = "tuteTxt", .x = W / 2 + pw / 4 - 17, .y = switchY, .fill = engine::Color{1, 1, 1}, .alpha = 1, .fontSize = 22},
        {.name = "langRow", .x = W / 2, .y = row1, .width = rowW, .height = 38, .fill = engine::Color{1, 1, 0}, .alpha = 1},
        {.name = "langIcon", .x = W / 2 - rowW / 2 + 24, .y = row1, .width = 38, .height = 38, .alpha = 0.9},
        {.name = "langRowTxt", .x = W / 2 - 45, .y = row1, .fill = engine::Color{dim, dim, 0}, .alpha = 1, .fontSize = 18},
        {.name = "rateRow", .x = W / 2, .y = row1 + 47, .width = rowW, .height = 38, .fill = engine::Color{1, 0, 1}, .alpha = 1},
        {.name = "rateIcon", .x = W / 2 - rowW / 2 + 24, .y = row1 + 47, .width = 38, .height = 38, .alpha = 0.9},
        {.name = "rateRowTxt", .x = W / 2 - 45, .y = row1 + 47, .fill = engine::Color{dim, 0, dim}, .alpha = 1, .fontSize = 18},
        {.name = "brambloSmBu", .x = W / 2 - 70, .y = credits, .width = 60, .height = 60, .alpha = 0},
        {.name = "brambloAni", .x = W / 2 - 70, .y = credits, .width = 60, .height = 60},
        {.name = "kestraneSmBu", .x = W / 2, .y = credits, .width = 60, .height = 60},
        {.name = "emailSmBu", .x = W / 2 + 70, .y = credits, .width = 60, .height = 60},
        {.name = "settingsCloseBu", .x = W / 2, .y = credits + 70, .width = 117, .height = 37, .fill = grey(91), .alpha = 1},
        {.name = "settingsCloseTxt", .x = W / 2, .y = credits + 70, .fill = grey(209), .alpha = 1, .fontSize = 20},
    };
    expectLooks([&](const std::string& n) { return named(n); }, looks);
    for (const char* t : {"langRowTxt", "rateRowTxt"}) EXPECT_EQ(named(t)->anchorX, 0) << t << ": x is its left edge";
    EXPECT_EQ(named("langRowTxt")->text, "Language") << "not upper-cased";
    EXPECT_EQ(named("rateRowTxt")->text, "Rate Game");
    EXPECT_EQ(named("tuteTxt")->text, "TUTORIAL");
    // This button is drawn at alpha 0 with the animation in the same place, so it has to stay
    // hit-testable while invisible or the credit could not be tapped.
    EXPECT_TRUE(named("brambloSmBu")->hitTestable);
}

TEST_F(SettingsTest, PickerLayoutAsDrawn) {
    open();
    openPicker();
    const double W = d->engine().contentW(), H = d->engine().contentH();
    // 190 is half the picker panel's height of 380, so top is its upper edge, as 220 is for the
    // settings panel.
    const double pw = W - 50, top = H / 2 - 190;
    std::vector<Look> looks = {
        {.name = "langBackdrop", .x = W / 2, .y = H / 2, .width = W, .height = H, .fill = engine::Color{0, 0, 0}, .alpha = 0.7},
        {.name = "langPanel", .x = W / 2, .y = H / 2, .width = pw, .height = 380, .fill = engine::Color{0.443, 0.443, 0.443}, .alpha = 1},
        {.name = "langCloseX", .x = W / 2 + pw / 2 - 4, .y = top + 4, .width = 40, .height = 40},
    };
    for (int i = 1; i <= 12; ++i) {
        // Two columns of six: items 1 to 6 on the left, 7 to 12 on the right. Item 9 is on the
        // right in row (9 - 1) % 6 = 2, so its y is top + 45 + 116 = top + 161.
        const double x = W / 2 + (i <= 6 ? -pw / 4.5 : pw / 4.5);
        const double y = top + 45 + ((i - 1) % 6) * 58;
        // The default boot runs in English, which is item 1, so that one carries the highlight.
        const bool chosen = i == 1;
        looks.push_back({.name = "langItem" + std::to_string(i), .x = x, .y = y, .width = 110, .height = 45,
                         .fill = chosen ? engine::Color{1, 1, 1} : engine::Color{0.212, 0.212, 0.212}});
        looks.push_back({.name = "langLabel" + std::to_string(i), .x = x, .y = y,
                         .fill = chosen ? engine::Color{0, 0, 0} : engine::Color{0.627, 0.627, 0.627}, .alpha = 1});
        // Size 18, unless the name would not fit its button in the game's font.
        auto label = picker("langLabel" + std::to_string(i));
        // The size is checked here and not in the table because long names are shrunk. Both lower
        // and upper limits count: a name squeezed down to 12 or less fails.
        EXPECT_TRUE(label->fontSize == 18 || (label->fontSize < 18 && label->fontSize > 12)) << label->text;
        EXPECT_LE(label->width, 110 - 8) << label->text << " stays inside its button";
    }
    EXPECT_EQ(picker("langLabel1")->fontSize, 18) << "English fits at its size";
    // No position is given, since the caption hangs on the measured width of label 9. It is
    // checked against that label below.
    looks.push_back({.name = "langCaption", .fill = engine::Color{0.627, 0.627, 0.627}, .alpha = 0.7, .fontSize = 12});
    expectLooks([&](const std::string& n) { return picker(n); }, looks);
    auto label9 = picker("langLabel9"), caption = picker("langCaption");
    EXPECT_EQ(caption->text, "Brasil");
    // The label is centred on its x, so x + width / 2 is its right edge, and the caption's centre
    // lies 10 to the left of that. A label 80 wide puts the caption 30 right of the label's
    // centre.
    EXPECT_DOUBLE_EQ(caption->x, label9->x + label9->width / 2 - 10);
    EXPECT_DOUBLE_EQ(caption->y, label9->y + label9->height / 2 + 3);
    // 55 is half the button's width of 110. A wider name or caption would push the right edge past
    // the button, so a margin of 2 is kept.
    EXPECT_LE(caption->x + caption->width / 2, label9->x + 55 - 2) << "the caption stays on its button";
    EXPECT_EQ(picker("langCloseX")->image, "images/settings/lang/langCloseX.png");
    EXPECT_EQ(picker("langBackdrop")->x - picker("langBackdrop")->width / 2, 0) << "its corner at (0, 0)";
}

// The per-language sizes of the settings texts.
TEST_F(SettingsTest, TextSizesOfEveryLanguage) {
    // One row of expected font sizes. The item size holds for both the Language and the Rate row,
    // the other two for the tutorial switch and the Close button.
    struct Sizes {
        const char* lang;
        double item, tute, close;
    };
    const Sizes sizes[] = {
        {"en", 18, 22, 20},   {"fr", 18, 22, 20}, {"de", 16, 20, 18},   {"it", 15, 22, 20},
        {"es", 17, 22, 20},   {"nl", 15, 19, 20}, {"tr", 15.5, 22, 20}, {"pt-br", 18, 22, 20},
        {"ru", 18, 20, 19},   {"ja", 18, 16.5, 20}, {"zh-hans", 18, 22, 20}, {"ko", 18, 20, 20},
    };
    for (const Sizes& z : sizes) {
        SCOPED_TRACE(z.lang);
        DriverOptions o;
        o.locale = z.lang;
        // Each language needs a fresh start with its locale, and the overlay must be opened again
        // before its texts are looked up.
        boot(o);
        open();
        // Sizes such as 15.5 and 16.5 have exact binary values, so plain equality is enough.
        EXPECT_EQ(named("langRowTxt")->fontSize, z.item);
        EXPECT_EQ(named("rateRowTxt")->fontSize, z.item);
        EXPECT_EQ(named("tuteTxt")->fontSize, z.tute);
        EXPECT_EQ(named("settingsCloseTxt")->fontSize, z.close);
    }
}

// An outside tap and the Close button hide the overlay 70 ms after the tap, not before.
TEST_F(SettingsTest, CloseAndOutsideTapHideAfter70ms) {
    // Each way of closing gets its own boot, because the first pass ends with the overlay gone.
    for (const char* how : {"close", "outside"}) {
        SCOPED_TRACE(how);
        boot();
        open();
        // Read before the tap, so every limit below counts from the same moment.
        const std::int64_t t = d->now();
        if (std::string(how) == "close") {
            tapOn(named("settingsCloseBu"));
            EXPECT_EQ(named("settingsCloseBu")->fill, (engine::Color{1, 1, 1}));
            EXPECT_EQ(named("settingsCloseTxt")->fill, grey(91));
        } else {
            // The panel is W - 60 wide and centred, so its left edge is at x = 30 and (5, 5) lies
            // outside it.
            d->tap(5, 5);
        }
        stepUpTo(*d, t + 49);
        if (std::string(how) == "close") {
            EXPECT_EQ(named("settingsCloseBu")->fill, (engine::Color{1, 1, 1}));
        }
        // One millisecond before the hide is due: the 50 ms flash is already over, yet the overlay
        // has not begun to leave.
        stepUpTo(*d, t + 69);
        EXPECT_FALSE(d->engine().scenes().transitioning());
        if (std::string(how) == "close") {
            EXPECT_EQ(named("settingsCloseBu")->fill, grey(91)) << "the flash lasts 50 ms";
            EXPECT_EQ(named("settingsCloseTxt")->fill, grey(209));
        }
        // Moves to t + 71 whatever the clock reads now, just past the 70 ms mark. The hide is then
        // under way, and 200 ms later no overlay is named.
        d->advance(t + 71 - d->now());
        EXPECT_TRUE(d->engine().scenes().transitioning());
        d->advance(200);
        EXPECT_EQ(d->overlay(), "");
    }
}

TEST_F(SettingsTest, BothSwitchesAreSavedAtOnce) {
    open();
    ASSERT_TRUE(rec().sfxOn);
    ASSERT_TRUE(rec().loadTute);
    EXPECT_DOUBLE_EQ(named("sfxBuWhite")->alpha, 1);
    EXPECT_DOUBLE_EQ(named("sfxBuOff")->alpha, 0);
    EXPECT_DOUBLE_EQ(named("tuteBox")->alpha, 0.15);

    tapOn(named("sfxBuWhite"));
    // Read straight after the tap with no time moved on, which proves the switch is written at
    // once and not on closing.
    EXPECT_EQ(savedRecord(*d)["sfxOn"], false);
    EXPECT_DOUBLE_EQ(d->fakes.audio.volume, 0);
    EXPECT_DOUBLE_EQ(named("sfxBuWhite")->alpha, 0);
    EXPECT_DOUBLE_EQ(named("sfxBuOff")->alpha, 1);
    tapOn(named("tuteBox"));
    EXPECT_EQ(savedRecord(*d)["loadTute"], false);
    // The tutorial switch shows its state by the box's alpha and the text's colour: 0.15 with
    // white text when on, 0.4 with grey text when off. The sound switch swaps two images instead.
    EXPECT_DOUBLE_EQ(named("tuteBox")->alpha, 0.4);
    EXPECT_EQ(named("tuteTxt")->fill, (engine::Color{0.337, 0.337, 0.337}));
    EXPECT_EQ(d->overlay(), "settingsOverlay");

    // The off image lies on top, yet the on image, transparent now, takes the tap.
    tapOn(named("sfxBuOff"));
    EXPECT_EQ(savedRecord(*d)["sfxOn"], true);
    EXPECT_DOUBLE_EQ(d->fakes.audio.volume, 1);
    tapOn(named("tuteBox"));
    EXPECT_EQ(savedRecord(*d)["loadTute"], true);
    EXPECT_EQ(buttonSounds(), 1 + 4);   // the title's button and the four switches
    EXPECT_EQ(d->overlay(), "settingsOverlay");
}

TEST_F(SettingsTest, NothingAnswersWhileItSlidesIn) {
    tapOn(title("settingsBu"));
    // 220 ms for the title's button and 300 ms into the slide. The ASSERT makes sure the taps
    // below really fall inside it.
    d->advance(220 + 300);
    ASSERT_TRUE(d->engine().scenes().transitioning());
    // Where the controls will be, and where they are on their way in.
    for (double shift : {0.0, 60.0}) {
        auto sfx = named("sfxBuWhite"), row = named("langRow");
        d->tap(sfx->x + shift, sfx->y);
        d->tap(row->x + shift, row->y);
        d->tap(5, 5);
    }
    d->key("back");
    // Lets the slide finish and gives any tap that was merely held back time to act. The checks
    // after it show that the taps were dropped, not queued.
    d->advance(400);
    EXPECT_EQ(d->overlay(), "settingsOverlay");
    EXPECT_TRUE(rec().sfxOn);
    EXPECT_DOUBLE_EQ(picker("langSelect")->alpha, 0);
    EXPECT_EQ(buttonSounds(), 1);   // the title's button only
}

TEST_F(SettingsTest, SymbolsRowSwitchesAtOnceAndTheCreditsMovedDownOneRow) {
    open();
    auto lang = named("langRow"), rate = named("rateRow"), sym = named("symbolsRow");
    EXPECT_DOUBLE_EQ(rate->y - lang->y, 47);
    EXPECT_DOUBLE_EQ(sym->y - rate->y, 47);
    EXPECT_EQ(sym->fill, (engine::Color{0, 1, 1}));
    EXPECT_EQ(named("symbolsRowTxt")->fill, (engine::Color{0, 0.286, 0.286}));
    // The credits keep their distance of 47 + 19 from the last row, so another row moves them and
    // the Close button down by 47.
    EXPECT_DOUBLE_EQ(named("brambloSmBu")->y, sym->y + 47 + 19);
    EXPECT_DOUBLE_EQ(named("settingsCloseBu")->y, sym->y + 47 + 19 + 70);
    auto panel = named("settingsPanel"), close = named("settingsCloseBu");
    // Guards the space left for rows. Close is centred 337 below the panel's top and its lower
    // edge is at 355.5 of 440, so one more row of 47 would still fit.
    EXPECT_LE(close->y + close->height / 2, panel->y + panel->height / 2);

    ASSERT_FALSE(rec().symbolsOn);
    tapOn(sym);
    EXPECT_EQ(savedRecord(*d)["symbolsOn"], true);
    EXPECT_EQ(sym->fill, (engine::Color{1, 1, 1}));   // the row's press
    // The press flash lasts 150 ms. Before it ends the row's colour shows the press, not its
    // resting look.
    d->advance(160);
    EXPECT_EQ(sym->fill, (engine::Color{0, 1, 1}));
    EXPECT_DOUBLE_EQ(named("symbolsRowTxt")->alpha, 1);
    tapOn(sym);
    EXPECT_EQ(savedRecord(*d)["symbolsOn"], false);
    d->advance(160);
    // The row's box looks the same on and off once the flash is over, so the text's alpha is what
    // shows the state.
    EXPECT_LT(named("symbolsRowTxt")->alpha, 1);   // off reads dimmed
    EXPECT_EQ(d->overlay(), "settingsOverlay");
}

TEST_F(SettingsTest, ClosesByCloseOutsideTapOrBackKeyButNotByThePanel) {
    // The expected button sounds of each way to close. The back key closes silently; a tap on
    // Close or outside the panel sounds once.
    struct Case {
        const char* how;
        int sounds;
    };
    for (const Case& c : {Case{"close", 1}, Case{"outside", 1}, Case{"back", 0}}) {
        SCOPED_TRACE(c.how);
        boot();
        // The counter belongs to the fixture and would otherwise carry over from the previous way
        // of closing.
        closes = 0;
        standInTitle();
        auto panel = named("settingsPanel");
        // The panel's empty space under Close, and beside the rows.
        d->tap(panel->x, panel->y + panel->height / 2 - 20);
        // 5 inside the panel's left edge. The rows are narrower than the panel by a factor of 1.3,
        // so with a 260 wide panel they begin 30 in and this tap misses them.
        d->tap(panel->x - panel->width / 2 + 5, named("langRow")->y);
        d->advance(300);
        ASSERT_EQ(d->overlay(), "settingsOverlay");
        const int before = buttonSounds();
        const std::string how = c.how;
        if (how == "close") tapOn(named("settingsCloseBu"));
        if (how == "outside") d->tap(5, 5);
        if (how == "back") d->key("back");
        // A row or a switch tapped right after answers nothing: no picker opens over a closing panel.
        tapOn(named("langRow"));
        tapOn(named("sfxBuWhite"));
        // Longer than the 70 ms wait and the 200 ms hide need. It also passes the time the picker
        // would take to open and fade in, so a row that had wrongly answered would show.
        d->advance(70 + 200 + 300);
        EXPECT_EQ(d->overlay(), "");
        // The picker may have gone with the overlay or remain invisible; both count as closed.
        EXPECT_DOUBLE_EQ(picker("langSelect") ? picker("langSelect")->alpha : 0, 0);
        EXPECT_EQ(buttonSounds() - before, c.sounds);
        EXPECT_TRUE(rec().sfxOn);
        // Each way out must tell the scene below exactly once, even with the extra taps that
        // follow.
        EXPECT_EQ(closes, 1);
    }
}

TEST_F(SettingsTest, PickerClosedWithoutAChangeGivesTheSettingsBackAfter100ms) {
    listenForPicker();
    standInTitle();
    openPicker();
    EXPECT_EQ(picker("langItem1")->fill, (engine::Color{1, 1, 1}));
    EXPECT_EQ(picker("langLabel1")->fill, (engine::Color{0, 0, 0}));
    EXPECT_EQ(picker("langItem4")->fill, (engine::Color{0.212, 0.212, 0.212}));
    // The picker's panel and items keep their taps.
    d->tap(picker("langPanel")->x, picker("langPanel")->y + 160);
    EXPECT_TRUE(sent.empty());

    const int before = buttonSounds();
    // hasChanged compares the final choice with the language in force on opening. Picking another
    // one and coming back therefore sends false.
    pick(4);   // Deutsch, then English again: no change
    pick(1);
    closePicker();
    // Two picks and the close each sound once.
    EXPECT_EQ(buttonSounds() - before, 3);
    ASSERT_EQ(sent, (std::vector<bool>{false}));
    EXPECT_EQ(data().language, "en");
    // Inside the 100 ms nothing answers, not even a second close of the picker.
    d->advance(50);
    tapOn(named("settingsCloseBu"));
    closePicker();
    d->key("back");
    // 90 ms after the close, still inside the wait. The settings are there, and the second close
    // has sent no second event.
    d->advance(40);
    EXPECT_EQ(d->overlay(), "settingsOverlay");
    EXPECT_EQ(sent.size(), 1u);
    // Passes the 100 ms mark, after which the settings have their controls back. The next step
    // lets the picker fade out.
    d->advance(30);
    d->advance(200);
    EXPECT_DOUBLE_EQ(picker("langSelect")->alpha, 0);
    tapOn(named("settingsCloseBu"));
    d->advance(300);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(closes, 1);
}

TEST_F(SettingsTest, BackKeyAndOutsideTapCloseOnlyThePicker) {
    listenForPicker();
    standInTitle();
    // The key "b" is expected to act just like "back".
    for (const char* how : {"back", "outside", "b"}) {
        SCOPED_TRACE(how);
        // Each pass expects exactly one event, so the earlier ones have to go.
        sent.clear();
        openPicker();
        if (std::string(how) == "outside") d->tap(3, 3);
        else d->key(how);
        EXPECT_EQ(sent, (std::vector<bool>{false}));
        // Covers the 100 ms before the settings answer again. Without it the next pass would tap a
        // Language row that does nothing.
        d->advance(200);
        EXPECT_EQ(d->overlay(), "settingsOverlay");
        // The key or tap must be used up by the picker. If it also reached the settings, they
        // would close too.
        EXPECT_EQ(closes, 0);
    }
    // With the picker gone, the same key now closes the settings.
    d->key("back");
    d->advance(300);
    EXPECT_EQ(d->overlay(), "");
    EXPECT_EQ(closes, 1);
}

TEST_F(SettingsTest, PickerClosedAtOnceInsideTheGuards) {
    listenForPicker();
    standInTitle();
    tapOn(named("langRow"));
    // Taps in the 220 ms before the picker opens answer nothing.
    tapOn(named("settingsCloseBu"));
    d->tap(5, 5);
    d->key("back");
    d->advance(220 + 70);
    // Open and still fading in: closed again at once.
    ASSERT_LT(picker("langSelect")->alpha, 0.5);
    closePicker();
    d->advance(5);
    closePicker();
    EXPECT_EQ(sent, (std::vector<bool>{false}));
    // Long enough for the interrupted fade-in to have run its course. It must not bring the closed
    // picker back to view.
    d->advance(400);
    EXPECT_DOUBLE_EQ(picker("langSelect")->alpha, 0);
    EXPECT_EQ(d->overlay(), "settingsOverlay");
    // It opens again on the language in force and works as before.
    openPicker();
    closePicker();
    EXPECT_EQ(sent.size(), 2u);
    d->advance(200);
    d->key("back");
    d->advance(300);
    EXPECT_EQ(closes, 1);
}

TEST_F(SettingsTest, ALanguageChangeRebuildsTheTitleWithoutTellingIt) {
    listenForPicker();
    standInTitle();
    // Set beforehand so that the check below can see the language change clear it.
    data().titleBestSeq = true;
    openPicker();
    pick(4);
    closePicker();
    EXPECT_EQ(sent, (std::vector<bool>{true}));
    // The new language is in force as soon as the picker closes, before any scene changes.
    EXPECT_EQ(data().language, "de");
    EXPECT_FALSE(data().titleBestSeq);
    // 100 ms later the title gives way to langInterScene in a cross-fade of 200 ms.
    const std::int64_t t = d->now();
    stepUpTo(*d, t + 99);
    EXPECT_EQ(d->currentScene(), "standIn");
    // Halfway through the cross-fade: at t + 200 the expected alpha is (200 - 100) / 200 = 0.5.
    // The formula reads the clock, so it also holds if the clock is not exactly there.
    d->advance(t + 100 + 100 - d->now());
    ASSERT_EQ(d->currentScene(), "langInterScene");
    auto inter = d->engine().scenes().current()->view;
    EXPECT_NEAR(inter->alpha, static_cast<double>(d->now() - t - 100) / 200, 1e-6);
    d->advance(t + 100 + 200 - d->now());
    EXPECT_EQ(inter->alpha, 1);
    d->advance(1 + 600 + 50);
    EXPECT_EQ(d->overlay(), "");
    // The language change leads to a new title without closeSettingsAction, unlike every ordinary
    // closing.
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(d->currentScene(), "title");
    EXPECT_EQ(title("modeTxt")->text, "MODUS");
    EXPECT_EQ(savedRecord(*d)["language"], "de");
}

TEST_F(SettingsTest, ALanguageChangeDuringTheNewBestDisplayLeavesAWorkingTitle) {
    // Back from a run that beat a best: the title celebrates.
    rec().bestScore = rec().lastScore = 12;
    data().titleBestSeq = true;
    data().firstLoad = false;
    d->advance(1000);   // past the first show's start sound and wave
    // Goes by way of an empty scene so that the title is entered anew and takes up the values set
    // above.
    d->engine().scenes().gotoScene("blankScene");
    d->advance(100);
    d->engine().scenes().gotoScene("title");
    d->advance(1500);
    ASSERT_TRUE(title("bestScoreTxtOver")->visible);
    open();
    openPicker();
    pick(8);   // Русский
    closePicker();
    // The wait after closing, the cross-fade and the intermediate scene, as in the test before,
    // with 500 ms more for the rebuilt title to settle.
    d->advance(100 + 200 + 1 + 600 + 500);
    ASSERT_EQ(d->currentScene(), "title");
    EXPECT_EQ(data().language, "ru");
    EXPECT_FALSE(title("bestScoreTxtOver")->visible) << "no celebration after a language change";
    // A focus left behind by the old overlay would keep input from the new title, so the taps and
    // keys after this depend on it being null.
    EXPECT_EQ(d->engine().focus(), nullptr);
    // The rebuilt title answers taps and its back key.
    d->key("back");
    d->advance(520);
    EXPECT_EQ(d->overlay(), "quit");
}

TEST_F(SettingsTest, BrazilianPortugueseOpensOnItem9WithItsCaption) {
    DriverOptions o;
    o.locale = "pt";
    boot(o);
    // The locale "pt" is stored as "pt-br", the code that belongs to item 9.
    ASSERT_EQ(data().language, "pt-br");
    open();
    openPicker();
    EXPECT_EQ(picker("langItem9")->fill, (engine::Color{1, 1, 1}));
    EXPECT_EQ(picker("langLabel9")->text, "Português");
    auto caption = picker("langCaption"), label = picker("langLabel9");
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text, "Brasil");
    EXPECT_DOUBLE_EQ(caption->x, label->x + label->width / 2 - 10);
    EXPECT_DOUBLE_EQ(caption->y, label->y + label->height / 2 + 3);
    // Exactly one item may be highlighted. Item 1, the highlight of an English start, has to look
    // like the rest here.
    for (int i = 1; i <= 12; ++i) {
        if (i == 9) continue;
        EXPECT_EQ(picker("langItem" + std::to_string(i))->fill, (engine::Color{0.212, 0.212, 0.212})) << i;
    }
}

TEST_F(SettingsTest, RateRowAndCreditsActAfter220ms) {
    open();
    // A button, the analytics event it sends and the page it opens.
    struct Case {
        const char* button;
        const char* event;
        const char* url;
    };
    const Case cases[] = {
        {"brambloSmBu", "QL_settings_bramblo", "https://bramblo.games"},
        {"kestraneSmBu", "QL_settings_kestrane", "https://kestrane.games"},
        {"rateRow", "QL_settings_rate", "https://quillop.app"},   // no store on a desktop: the game's site
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Emptied for each button, so the comparison below also catches a page opened twice.
        d->fakes.ui.urls.clear();
        tapOn(named(c.button));
        // 200 ms is still short of the 220 ms delay, and the 40 ms that follow carry it past.
        d->advance(200);
        EXPECT_EQ(d->fakes.analytics.count(c.event), 0);
        d->advance(40);
        EXPECT_EQ(d->fakes.analytics.count(c.event), 1);
        EXPECT_EQ(d->fakes.ui.urls, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        // The action must give the focus back, or the next button in the loop would not answer.
        EXPECT_EQ(d->engine().focus(), nullptr);
        EXPECT_EQ(d->overlay(), "settingsOverlay");
    }
    // The row flashes white and comes back after 150 ms.
    tapOn(named("langRow"));
    EXPECT_EQ(named("langRow")->fill, (engine::Color{1, 1, 1}));
    EXPECT_DOUBLE_EQ(named("langIcon")->alpha, 1);
    d->advance(160);
    EXPECT_EQ(named("langRow")->fill, (engine::Color{1, 1, 0}));
    EXPECT_DOUBLE_EQ(named("langIcon")->alpha, 0.9);
}

TEST_F(SettingsTest, TwoQuickTapsOnTwoRows) {
    listenForPicker();
    open();
    // The Language row takes the overlay's controls away at once: the Rate row answers nothing.
    tapOn(named("langRow"));
    tapOn(named("rateRow"));
    // Past the 220 ms, so the picker has begun to show, but its fade need not be complete; any
    // alpha above 0 will do.
    d->advance(300);
    EXPECT_EQ(d->fakes.analytics.count("QL_settings_rate"), 0);
    EXPECT_GT(picker("langSelect")->alpha, 0);
    closePicker();
    d->advance(200);
    // The other way round both act: the store page, then the picker.
    tapOn(named("rateRow"));
    tapOn(named("langRow"));
    d->advance(300);
    EXPECT_EQ(d->fakes.analytics.count("QL_settings_rate"), 1);
    EXPECT_GT(picker("langSelect")->alpha, 0);
    closePicker();
    // One event for each of the two closings, and neither changed the language.
    EXPECT_EQ(sent, (std::vector<bool>{false, false}));
}

TEST_F(SettingsTest, SupportMailOrTheSupportAlertWithCopy) {
    open();
    tapOn(named("emailSmBu"));
    d->advance(240);
    ASSERT_EQ(d->fakes.ui.mails.size(), 1u);
    // The fake joins address, subject and body with "|". The adjacent literals form one string.
    EXPECT_EQ(d->fakes.ui.mails[0],
              "support@quillop.app|Bramblo Games - Quillop support request/enquiry/feedback|"
              "<html><body>Quillop support request/enquiry/feedback</br></br>Name:</br>Date:</br>"
              "Feedback/bug/issue:</br>Comments:</br></br></body></html>");
    EXPECT_EQ(d->fakes.analytics.count("QL_settings_support_send"), 1);
    EXPECT_TRUE(d->fakes.ui.alerts.empty());

    // With no mail available, the same button has to show an alert with the address instead.
    d->fakes.ui.canShowMail = false;
    tapOn(named("emailSmBu"));
    d->advance(240);
    ASSERT_EQ(d->fakes.ui.alerts.size(), 1u);
    const auto& a = d->fakes.ui.alerts[0];
    EXPECT_EQ(a.title, "Support");
    EXPECT_EQ(a.message, "support@quillop.app");
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"Copy"}));
    // Showing the alert must not copy anything yet; the copy waits for the choice below, which
    // presses its single button.
    EXPECT_EQ(d->fakes.ui.clipboard, "");
    d->fakes.ui.choose(1);
    EXPECT_EQ(d->fakes.ui.clipboard, "support@quillop.app");
}

TEST_F(SettingsTest, StudioAnimationRunsFromFrame1After250ms) {
    // Taps the button directly instead of calling open(), so that the first moments of the overlay
    // can be watched.
    tapOn(title("settingsBu"));
    d->advance(220);
    auto ani = named("brambloAni");
    ASSERT_TRUE(ani);
    EXPECT_FALSE(ani->playing);
    d->advance(260);
    EXPECT_TRUE(ani->playing);
    // The frame is worked out from a given time, so the checks below need not move the clock.
    const std::int64_t t0 = ani->playStart;
    EXPECT_EQ(ani->currentFrame(t0), 0);
    // Five frames in 900 ms make 180 ms each, so t0 + 181 falls in the second frame, which has
    // index 1. At t0 + 901 one round is over and index 0 returns.
    EXPECT_EQ(ani->currentFrame(t0 + 900 / 5 + 1), 1);
    EXPECT_EQ(ani->currentFrame(t0 + 900 + 1), 0) << "loops";
}

TEST_F(SettingsTest, TextsFitTheirRowsInEveryLanguage) {
    for (const char* lang : {"en", "fr", "de", "it", "es", "nl", "tr", "pt-br", "ru", "ja", "zh-hans", "ko"}) {
        SCOPED_TRACE(lang);
        DriverOptions o;
        o.locale = lang;
        boot(o);
        open();
        for (const char* row : {"langRow", "rateRow", "symbolsRow"}) {
            auto box = named(row), txt = named(std::string(row) + "Txt");
            // The text's x is its left edge and the row's x its centre, so this compares the two
            // right edges.
            EXPECT_LE(txt->x + txt->width, box->x + box->width / 2) << txt->text;
        }
        auto box = named("tuteBox"), txt = named("tuteTxt");
        // The tutorial text and its box share one centre, so comparing their widths is enough.
        EXPECT_LE(txt->width, box->width) << txt->text;
        EXPECT_LE(named("settingsCloseTxt")->width, named("settingsCloseBu")->width) << named("settingsCloseTxt")->text;
    }
}

}  // namespace
