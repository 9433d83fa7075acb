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
    press("tab");   // shows the ring
    press("enter");
    EXPECT_TRUE(log.empty());
    press("space");
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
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
        void measure(const std::string&, double, const std::string&, double& w, double& h) override { w = h = 0; }
    } canvas;
    Obj g = engine::newGroup(e.sceneLayer());
    button(g, "a", 60, 100);
    e.render(canvas);
    EXPECT_EQ(canvas.alphas.size(), 1u);   // the button alone
    press("tab");
    canvas.alphas.clear();
    e.render(canvas);
    EXPECT_EQ(canvas.alphas, (std::vector<double>{1, 0.8, 0.8, 0.8, 0.8}));
}

}  // namespace
