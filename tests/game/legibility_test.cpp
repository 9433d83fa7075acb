// Small texts that must stay readable: no smaller than the smallest text of their screen in
// the player's language, inside their box, and at least 4.5:1 against what lies behind them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GameTestUtil.h"
#include "OnTitle.h"
#include "engine/KeyFocus.h"

namespace {

using namespace gametest;

std::unique_ptr<Driver> titleIn(const std::string& locale) {
    DriverOptions o;   // real text sizes and pixels
    o.locale = locale;
    auto d = std::make_unique<Driver>(o);
    d->start();
    d->advance(3400);
    EXPECT_EQ(d->currentScene(), "title");
    return d;
}

void open(Driver& d, const char* button, const char* overlay) {
    auto b = testsupport::findNamed(d.engine().sceneLayer(), button);
    ASSERT_TRUE(b);
    d.tap(b->x, b->y);
    ASSERT_TRUE(stepUntil(d, [&] { return d.overlay() == overlay && !d.engine().scenes().transitioning(); }, 3000));
    d.advance(500);
}

engine::Bounds boundsOf(const engine::Obj& o) {
    engine::Bounds b;
    engine::worldBounds(*o, b);
    return b;
}

// The settings panel's smallest texts by language: the tutorial switch, Close and the menu
// rows (22 / 20 / 18 in English).
TEST(Legibility, TheVersionSmallPrintIsAsLargeAsThePanelsSmallestTextAndClear) {
    struct Case {
        const char* locale;
        double smallest;
    } cases[] = {{"en", 18}, {"de", 16}, {"it", 15}, {"nl", 15}, {"ja", 16.5}, {"ru", 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto d = titleIn(c.locale);
        ASSERT_NO_FATAL_FAILURE(open(*d, "settingsBu", "settingsOverlay"));
        auto v = testsupport::findNamed(d->engine().overlayLayer(), "settingsVersionTxt");
        ASSERT_TRUE(v);
        EXPECT_GE(v->fontSize, c.smallest);
        const engine::Bounds b = boundsOf(v);
        auto panelBounds = boundsOf(testsupport::findNamed(d->engine().overlayLayer(), "settingsPanel"));
        EXPECT_GE(b.x0, panelBounds.x0);
        EXPECT_LE(b.x1, panelBounds.x1);
        EXPECT_LE(b.y1, panelBounds.y1);
        EXPECT_GE(drawnContrast(*d, b), 4.5);
    }
}

// The Watch button's word: at least the statistics panel's smallest text in the language
// (the page title, the speed and continues lines, the Today labels' 16, Close), inside its
// button, and the button on the screen and clear of Close.
TEST(Legibility, TheWatchWordKeepsTheStatisticsSmallestSizeAndStaysInItsButton) {
    struct Case {
        const char* locale;
        double smallest;
    } cases[] = {{"en", 16}, {"fr", 15}, {"de", 14},  {"it", 16},      {"es", 12}, {"nl", 16},
                 {"tr", 12}, {"pt", 16}, {"ru", 13}, {"zh-Hans", 16}, {"ja", 16}, {"ko", 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        auto d = titleIn(c.locale);
        ASSERT_NO_FATAL_FAILURE(open(*d, "statsBu", "statsOverlay"));
        auto find = [&](const char* n) { return testsupport::findNamed(d->engine().overlayLayer(), n); };
        auto word = find("statsWatchTxt"), box = find("statsWatchBu"), close = find("statsCloseBu");
        ASSERT_TRUE(word && box && close);
        EXPECT_GE(word->fontSize, c.smallest) << word->text;
        const engine::Bounds w = boundsOf(word), bx = boundsOf(box), cl = boundsOf(close);
        EXPECT_GE(w.x0, bx.x0) << word->text;
        EXPECT_LE(w.x1, bx.x1) << word->text;
        EXPECT_GE(bx.x0, 0);
        EXPECT_LT(bx.x1, cl.x0);
    }
}

}  // namespace
