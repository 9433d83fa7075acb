// Keyboard control of the front screen: focus order, moving, pressing, the ring, modal
// layers and the focus coming back to the control that opened a screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Engine.h"

namespace {

using engine::Engine;
using engine::Obj;

struct FocusTest : ::testing::Test {
    Engine e{320, 480};
    std::vector<std::string> log;

    Obj button(const Obj& parent, const std::string& name, double x, double y, double w = 40, double h = 30) {
        Obj o = engine::newRect(parent, x, y, w, h);
        o->name = name;
        o->onTap = [this, name](const engine::TapEvent&) {
            log.push_back(name);
            return true;
        };
        return o;
    }
    std::vector<std::string> order() {
        std::vector<std::string> out;
        for (const Obj& o : e.keyFocus().controls()) out.push_back(o->name);
        return out;
    }
    std::string focused() {
        Obj f = e.keyFocus().focused();
        return f ? f->name : "";
    }
    void press(const std::string& k) {
        e.key({k, "down"});
        e.key({k, "up"});
    }
};

TEST_F(FocusTest, ReadingOrderSkipsWhatCannotBeTappedAndWholeScreenCatchers) {
    Obj g = engine::newGroup(e.sceneLayer());
    Obj catcher = button(g, "outside", 160, 240, 320, 480);   // an overlay's "tap outside"
    button(g, "right", 250, 100);
    button(g, "left", 60, 104);   // same row, a little lower
    button(g, "bottom", 160, 400);
    Obj hidden = button(g, "hidden", 160, 300);
    hidden->visible = false;
    Obj clear = button(g, "clear", 100, 300);
    clear->alpha = 0;
    clear->hitTestable = true;   // transparent hit areas still count
    button(g, "offscreen", 500, 20);
    engine::newRect(g, 160, 200, 40, 40)->name = "label";   // no listener
    Obj off = engine::newGroup(g);
    off->interactive = false;
    button(off, "disabled", 160, 250);
    EXPECT_EQ(order(), (std::vector<std::string>{"left", "right", "clear", "bottom"}));
}

TEST_F(FocusTest, FirstMoveOnlyShowsTheRingThenTabArrowsAndEnterWork) {
    Obj g = engine::newGroup(e.sceneLayer());
    button(g, "a", 60, 100);
    Obj b = button(g, "b", 250, 100);
    b->focusFirst = true;
    button(g, "c", 60, 300);
    button(g, "d", 250, 300);
    EXPECT_FALSE(e.keyFocus().ringShown());
    EXPECT_EQ(focused(), "b");
    press("down");
    EXPECT_TRUE(e.keyFocus().ringShown());
    EXPECT_EQ(focused(), "b");   // shown, not moved
    press("down");
    EXPECT_EQ(focused(), "d");
    press("left");
    EXPECT_EQ(focused(), "c");
    press("left");   // nothing further left: stays
    EXPECT_EQ(focused(), "c");
    press("tab");
    EXPECT_EQ(focused(), "d");
    press("tab");   // wraps to the first
    EXPECT_EQ(focused(), "a");
    press("shift+tab");   // and back
    EXPECT_EQ(focused(), "d");
    press("enter");
    press("space");
    EXPECT_EQ(log, (std::vector<std::string>{"d", "d"}));
    EXPECT_TRUE(e.keyFocus().ringShown());   // a key's own press keeps the ring
    e.tap(250, 100);                         // a click hides it and moves the focus there
    EXPECT_FALSE(e.keyFocus().ringShown());
    EXPECT_EQ(focused(), "b");
}

TEST_F(FocusTest, KeysTakenByAListenerNeverReachTheFocus) {
    Obj g = engine::newGroup(e.sceneLayer());
    button(g, "a", 60, 100);
    e.onKey([](const engine::KeyEvent& k) { return k.name == "enter"; });
    press("tab");
    press("enter");
    EXPECT_TRUE(log.empty());
    press("space");
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

// Enter and Space never press what the player cannot see: with the ring hidden (at the start,
// or after any click) the first of them only shows where the focus is.
TEST_F(FocusTest, WithoutTheRingTheFirstEnterOrSpaceOnlyShowsIt) {
    Obj g = engine::newGroup(e.sceneLayer());
    button(g, "share", 60, 100);
    button(g, "play", 160, 300)->focusFirst = true;
    for (const char* k : {"enter", "space"}) {
        SCOPED_TRACE(k);
        log.clear();
        e.tap(60, 100);    // a click on a control focuses it and hides the ring
        e.tap(300, 460);   // a click on empty space
        ASSERT_EQ(log, (std::vector<std::string>{"share"}));
        ASSERT_FALSE(e.keyFocus().ringShown());
        press(k);
        EXPECT_TRUE(e.keyFocus().ringShown());
        EXPECT_EQ(log, (std::vector<std::string>{"share"})) << "nothing pressed unseen";
        EXPECT_EQ(focused(), "share");
        press(k);
        EXPECT_EQ(log, (std::vector<std::string>{"share", "share"})) << "the seen focus is pressed";
    }
}

// A screen with a canvas that knows its images: the ring hugs the drawn part of an icon with
// transparent margins, and never leaves the content area.
struct DrawnParts : engine::TextMetrics {
    void measure(const std::string&, double size, const std::string& text, double& w, double& h) override {
        w = 0.5 * size * static_cast<double>(text.size());
        h = size;
    }
    bool drawnPart(const std::string& image, double& fx0, double& fy0, double& fx1, double& fy1) override {
        if (image != "icon.png") return false;
        fx0 = 0.25, fy0 = 0.2, fx1 = 0.75, fy1 = 0.8;
        return true;
    }
};

TEST_F(FocusTest, TheRingFollowsTheDrawnPartAndStaysInsideTheContentArea) {
    DrawnParts metrics;
    e.setTextMetrics(&metrics);
    Obj g = engine::newGroup(e.sceneLayer());
    auto listen = [this](const Obj& o, const std::string& name) {
        o->name = name;
        o->onTap = [this, name](const engine::TapEvent&) {
            log.push_back(name);
            return true;
        };
    };
    Obj icon = engine::newImage(g, "icon.png", 40, 40);   // drawn: x 90..110, y 208..232
    icon->x = 100;
    icon->y = 220;
    icon->alpha = 0;
    icon->hitTestable = true;
    icon->focusFirst = true;
    listen(icon, "icon");
    Obj corner = engine::newRect(g, 12, 470, 40, 30);   // reaches past the left and bottom edges
    listen(corner, "corner");
    Obj plain = engine::newImage(g, "plain.png", 40, 40);   // unknown to the canvas: all of it
    plain->x = 250;
    plain->y = 100;
    listen(plain, "plain");
    engine::Bounds r;
    EXPECT_FALSE(e.keyFocus().ringRect(r)) << "no ring before a key";
    press("tab");
    ASSERT_EQ(focused(), "icon");
    ASSERT_TRUE(e.keyFocus().ringRect(r));
    const double reach = 4;   // a gap of 2 and a line of 2
    EXPECT_DOUBLE_EQ(r.x0, 90 - reach);
    EXPECT_DOUBLE_EQ(r.x1, 110 + reach);
    EXPECT_DOUBLE_EQ(r.y0, 208 - reach);
    EXPECT_DOUBLE_EQ(r.y1, 232 + reach);
    press("tab");
    ASSERT_EQ(focused(), "corner");
    ASSERT_TRUE(e.keyFocus().ringRect(r));
    EXPECT_DOUBLE_EQ(r.x0, 0);
    EXPECT_DOUBLE_EQ(r.y1, 480);
    EXPECT_DOUBLE_EQ(r.x1, 32 + reach);
    EXPECT_DOUBLE_EQ(r.y0, 455 - reach);
    press("shift+tab");
    press("shift+tab");
    ASSERT_EQ(focused(), "plain");
    ASSERT_TRUE(e.keyFocus().ringRect(r));
    EXPECT_DOUBLE_EQ(r.x0, 230 - reach);
    EXPECT_DOUBLE_EQ(r.y1, 120 + reach);
}

TEST_F(FocusTest, AModalLayerTakesTheFocusAndClosingItReturnsToTheOpener) {
    Obj scene = engine::newGroup(e.sceneLayer());
    button(scene, "play", 160, 100)->focusFirst = true;
    button(scene, "settings", 160, 300);
    press("tab");
    press("tab");
    EXPECT_EQ(focused(), "settings");

    Obj overlay = engine::newGroup(e.overlayLayer());
    overlay->modal = true;
    button(overlay, "outside", 160, 240, 320, 480);
    button(overlay, "row", 160, 200);
    button(overlay, "closeBu", 160, 350);
    EXPECT_EQ(order(), (std::vector<std::string>{"row", "closeBu"}));   // nothing below the modal layer
    EXPECT_EQ(focused(), "closeBu");
    press("up");
    EXPECT_EQ(focused(), "row");

    overlay->interactive = false;   // hiding: answers no control
    EXPECT_TRUE(order().empty());
    press("enter");
    EXPECT_TRUE(log.empty());
    overlay->removeSelf();
    EXPECT_EQ(focused(), "settings");
}

TEST_F(FocusTest, ScreenOpenedByAClickReturnsToTheClickedControl) {
    Obj scene = engine::newGroup(e.sceneLayer());
    button(scene, "play", 160, 100)->focusFirst = true;
    button(scene, "stats", 160, 300);
    e.tap(160, 300);
    Obj overlay = engine::newGroup(e.overlayLayer());
    overlay->modal = true;
    button(overlay, "closeBu", 160, 350);
    EXPECT_EQ(focused(), "closeBu");
    overlay->removeSelf();
    EXPECT_EQ(focused(), "stats");
}

TEST_F(FocusTest, RingIsDrawnAroundTheFocusedControlOnly) {
    struct Rec : engine::Canvas {
        std::vector<double> alphas;
        void beginFrame(const engine::Color&) override {}
        void fillRect(const engine::Affine&, double, double, double, double, const engine::Color&, double a) override {
            alphas.push_back(a);
        }
        void fillCircle(const engine::Affine&, double, const engine::Color&, double) override {}
        void drawImage(const engine::Affine&, const std::string&, const engine::SheetFrame*, double, double, double,
                       double, const engine::Color&, double) override {}
        void drawText(const engine::Affine&, const std::string&, double, const std::string&, double, double, double,
                      double, const engine::Color&, double) override {}
        void endFrame() override {}
    } canvas;
    Obj g = engine::newGroup(e.sceneLayer());
    button(g, "a", 60, 100);
    e.render(canvas);
    EXPECT_EQ(canvas.alphas.size(), 1u);   // the button alone
    press("tab");
    canvas.alphas.clear();
    e.render(canvas);
    // Opaque: a white line and its black edge, four sides each.
    EXPECT_EQ(canvas.alphas, (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
