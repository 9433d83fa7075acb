// Which frames are drawn: one that shows nothing new is not, whatever made it (or did not
// make it) change; objects wholly outside the content area never reach the canvas.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Scenes.h"

namespace {

using engine::Engine;

// Counts frames and the calls of the last one.
struct CountingCanvas : engine::Canvas {
    int frames = 0;
    std::vector<std::string> calls;   // of the last frame
    bool redraw = false;
    void beginFrame(const engine::Color&) override {
        ++frames;
        calls.clear();
    }
    void fillRect(const engine::Affine& t, double, double, double, double, const engine::Color&, double) override {
        calls.push_back("rect@" + std::to_string(static_cast<int>(t.tx)) + "," + std::to_string(static_cast<int>(t.ty)));
    }
    void fillCircle(const engine::Affine&, double, const engine::Color&, double) override { calls.push_back("circle"); }
    void drawImage(const engine::Affine&, const std::string& p, const engine::SheetFrame*, double, double, double,
                   double, const engine::Color&, double) override {
        calls.push_back("image " + p);
    }
    void drawText(const engine::Affine&, const std::string&, double, const std::string& text, double, double, double,
                  double, const engine::Color&, double) override {
        calls.push_back("text " + text);
    }
    void endFrame() override {}
    bool needsRedraw() const override { return redraw; }
};

struct Board : ::testing::Test {
    Engine e{320, 480};
    CountingCanvas canvas;
    engine::Obj box = engine::newRect(e.sceneLayer(), 100, 100, 20, 20);
    // Steps once and renders: true when a frame was drawn.
    bool next() {
        e.step();
        return e.render(canvas);
    }
};

TEST_F(Board, ASteadyFrameIsDrawnOnceAndAnyChangeDrawsTheNext) {
    EXPECT_TRUE(next()) << "the first frame";
    EXPECT_FALSE(next());
    EXPECT_FALSE(next());
    EXPECT_EQ(canvas.frames, 1);
    struct Change {
        const char* what;
        std::function<void(Board&)> make;
    } changes[] = {
        {"a position set", [](Board& b) { b.box->x = 101; }},
        {"a colour set", [](Board& b) { b.box->fill = {1, 0, 0}; }},
        {"an alpha set", [](Board& b) { b.box->alpha = 0.5; }},
        {"hidden", [](Board& b) { b.box->visible = false; }},
        {"shown again", [](Board& b) { b.box->visible = true; }},
        {"a new object", [](Board& b) { engine::newCircle(b.e.sceneLayer(), 50, 50, 5); }},
        {"a new text", [](Board& b) { b.e.newText(b.e.sceneLayer(), "7", 60, 60, "f", 10); }},
        {"a text changed", [](Board& b) { b.e.setText(engine::findNamed(b.e.root(), "t"), "8"); }},
        {"restacked", [](Board& b) { b.box->toFront(); }},
        {"a background", [](Board& b) { b.e.background = {0.2, 0.2, 0.2}; }},
        {"removed", [](Board& b) { b.box->removeSelf(); }},
    };
    auto t = e.newText(e.sceneLayer(), "7", 10, 10, "f", 10);
    t->name = "t";
    EXPECT_TRUE(next());
    for (auto& c : changes) {
        c.make(*this);
        EXPECT_TRUE(next()) << c.what;
        EXPECT_FALSE(next()) << "after " << c.what;
    }
    // A property set back to what was drawn shows nothing new.
    auto dot = engine::newRect(e.sceneLayer(), 30, 30, 4, 4);
    EXPECT_TRUE(next());
    dot->x = 31;
    dot->x = 30;
    EXPECT_FALSE(next());
}

TEST_F(Board, TweensAndTimersDrawWhileTheyMoveSomethingAndStopWhenTheyStop) {
    next();
    e.tween(box, {.x = 160.0, .time = 100});
    int drawn = 0;
    for (int i = 0; i < 12; ++i) drawn += next();
    EXPECT_EQ(drawn, 6) << "a 100 ms tween moves the box in 6 steps, then nothing";
    // A timer that changes nothing visible draws nothing; one that moves something does.
    e.every(50, [] {});
    drawn = 0;
    for (int i = 0; i < 30; ++i) drawn += next();
    EXPECT_EQ(drawn, 0);
    e.after(100, [this] { box->y = 10; });
    drawn = 0;
    for (int i = 0; i < 30; ++i) drawn += next();
    EXPECT_EQ(drawn, 1);
    // A tween on an invisible object draws nothing.
    box->visible = false;
    next();
    e.tween(box, {.x = 0.0, .time = 200});
    drawn = 0;
    for (int i = 0; i < 20; ++i) drawn += next();
    EXPECT_EQ(drawn, 0);
}

TEST_F(Board, ASceneChangeAWholeRedrawAndAStaleCanvasDraw) {
    struct Plain : engine::Scene {
        using Scene::Scene;
        void create() override { engine::newRect(view, 10, 10, 40, 40); }
    };
    e.scenes().define("a", [](Engine& en) { return std::make_unique<Plain>(en); });
    next();
    EXPECT_FALSE(next());
    e.scenes().gotoScene("a");
    EXPECT_TRUE(next());
    EXPECT_FALSE(next());
    EXPECT_TRUE(e.render(canvas, true)) << "an exposed window or a screenshot";
    canvas.redraw = true;   // a new window size
    EXPECT_TRUE(e.render(canvas));
    canvas.redraw = false;
    EXPECT_FALSE(e.render(canvas));
    // Another canvas gets its own first frame.
    CountingCanvas other;
    EXPECT_TRUE(e.render(other));
    EXPECT_TRUE(e.render(canvas));
}

TEST_F(Board, ObjectsWhollyOutsideTheContentAreaAreNotSent) {
    struct Case {
        double x, y;
        bool sent;
    } cases[] = {
        {100, 100, true},  {-9, 100, true},   {-12, 100, false}, {330, 100, true},
        {332, 100, false}, {100, -12, false}, {100, 492, false}, {100, 489, true},
    };
    for (auto& c : cases) {
        box->x = c.x;
        box->y = c.y;
        e.render(canvas);
        EXPECT_EQ(canvas.calls.size(), c.sent ? 1u : 0u) << c.x << "," << c.y;
    }
    // Under a moved group, the object's place on the screen is what counts.
    auto g = engine::newGroup(e.sceneLayer());
    box->x = -50;
    box->y = 100;
    g->insert(box);
    g->x = 100;
    e.render(canvas);
    EXPECT_EQ(canvas.calls.size(), 1u);
    // A rotated object reaching into the area is drawn.
    auto bar = engine::newRect(e.sceneLayer(), -30, 100, 100, 4);
    bar->rotation = 45;
    e.render(canvas);
    EXPECT_EQ(canvas.calls.size(), 2u);
}

}  // namespace
