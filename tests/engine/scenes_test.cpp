// The scene manager: go-to with transition effects, preload, remove, overlays and their modality.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Physics.h"
#include "engine/Scenes.h"

namespace {

using engine::Engine;
using engine::Obj;
using engine::Phase;
using engine::Scene;
using Lines = std::vector<std::string>;

// Drives the scene manager with scenes that record each lifecycle call and the engine time into a
// shared Journal, then compares those lines with the expected sequence. World joins an engine, its
// manager and four scene factories. Most tests begin with startOnA(), which leaves scene a in
// front at 100 ms, and call take() so that each check sees just what happened since the last one.
// Time moves through advance() and step() alone, which makes the times in the expected lines
// exact.
class RecScene;

// What every recording scene writes to, shared by the factories of one test.
struct Journal {
    // One entry per call, such as "b create @100": scene name, what was called, engine time in
    // milliseconds.
    Lines lines;
    // Keyed by scene name and kept when a scene goes, so a scene created again continues the old
    // counts. live rises in create() and falls in the destructor.
    std::map<std::string, int> created, live, ticks;
    // Optional extra set-up by scene name, such as adding objects. An entry must be in place
    // before the scene is created to have any effect.
    std::map<std::string, std::function<void(RecScene&)>> onCreate;
    std::function<void(RecScene&, const std::string&)> after;   // runs after each recorded call
};

// Writes its calls to the journal under its name. The constructor is not given that name, so the
// counting waits until create().
class RecScene : public Scene {
public:
    RecScene(Engine& e, Journal& j) : Scene(e), j_(j) {}
    // Balances the increment in create(). A live count of 0 therefore shows that the object itself
    // is gone, not merely that destroy() was called.
    ~RecScene() override { --j_.live[name]; }
    void create() override {
        ++j_.created[name];
        ++j_.live[name];
        // A scene's own timer: it must stop when the scene goes.
        scope.every(100, [this] { ++j_.ticks[name]; });
        // Recorded before the hook runs, so anything the hook causes appears after the create
        // line.
        note("create");
        if (auto it = j_.onCreate.find(name); it != j_.onCreate.end()) it->second(*this);
    }
    void show(Phase p) override { note(p == Phase::Will ? "show will" : "show did"); }
    void hide(Phase p, Scene* parent) override {
        // The parent is appended only when one is passed: hiding an overlay names the scene
        // beneath it, while a scene replaced by a go-to has none.
        note(std::string(p == Phase::Will ? "hide will" : "hide did") + (parent ? " parent=" + parent->name : ""));
    }
    void destroy() override { note("destroy"); }

private:
    void note(const std::string& what) {
        j_.lines.push_back(name + " " + what + " @" + std::to_string(engine.now()));
        // Runs while the manager is still inside the lifecycle call, which lets a test request
        // another change from there.
        if (j_.after) j_.after(*this, what);
    }
    Journal& j_;
};

// One engine with four recording scenes defined: "a" and "b" as scenes, "ov" and "ov2" as overlays.
struct World {
    Journal j;                       // outlives the engine: scenes write to it as they go
    std::vector<std::string> taps;   // what furnish()'s listeners heard
    // Members are destroyed in reverse order, so the engine goes before taps and j, and scenes
    // destroyed with it can still update the journal.
    Engine e{320, 480};
    engine::SceneManager& sm = e.scenes();

    World() {
        // Defining stores a factory under the name; the scene is built when it is first needed, as
        // the create lines show.
        for (const char* n : {"a", "b", "ov", "ov2"})
            sm.define(n, [this](Engine& eng) { return std::make_unique<RecScene>(eng, j); });
    }
    Lines take() {
        Lines out = std::move(j.lines);
        // A moved-from vector has no guaranteed contents, so it is emptied explicitly.
        j.lines.clear();
        return out;
    }
    // Null when the scene has not been created or has been removed, so tests can ask without
    // checking first.
    Obj viewOf(const std::string& name) const { return sm.get(name) ? sm.get(name)->view : nullptr; }
    // Scene a in front at 100 ms, the journal emptied.
    void startOnA() {
        sm.gotoScene("a");
        e.advance(100);
        take();
    }
    // A full-screen listening rectangle in scene a, and a button in the overlay.
    void furnish() {
        // Takes effect when scene a is created, so furnish() has to come before startOnA().
        j.onCreate["a"] = [this](RecScene& s) {
            Obj bg = engine::newRect(s.view, 160, 240, 320, 480);
            bg->onTap = [this](const engine::TapEvent&) { taps.push_back("scene"); return true; };
        };
        j.onCreate["ov"] = [this](RecScene& s) {
            // Covers 140..180 by 220..260: a tap at (160, 240) is on it, one at (20, 20) reaches
            // just the scene's rectangle.
            Obj button = engine::newRect(s.view, 160, 240, 40, 40);
            button->onTap = [this](const engine::TapEvent&) { taps.push_back("button"); return true; };
        };
    }
};

// Inheriting World lets a test use its members directly. Tests that loop over cases create a World
// per row instead, to start each from a clean engine.
struct SceneTest : ::testing::Test, World {};

// ---------------------------------------------------------------- go-to

TEST_F(SceneTest, CrossFadeCreatesShowsAndHidesInOrderWithTheViewsFadingPartWay) {
    startOnA();
    Obj a = viewOf("a");
    sm.gotoScene("b", "crossFade", 300);
    EXPECT_EQ(take(), (Lines{"b create @100", "a hide will @100", "b show will @100"}));
    Obj b = viewOf("b");
    ASSERT_TRUE(b);
    // The new scene counts as current from the start of the transition, not from its end.
    EXPECT_EQ(sm.currentName(), "b");
    EXPECT_TRUE(sm.transitioning());
    EXPECT_EQ(b->alpha, 0);
    EXPECT_EQ(b->parent(), e.sceneLayer().get());
    EXPECT_EQ(e.sceneLayer()->children.back(), b);   // the incoming scene is on top

    e.advance(150);
    EXPECT_TRUE(take().empty());
    // The fade is linear: 150 of 300 ms gives 0.5 for both views, and 250 of 300 gives 5/6 further
    // down.
    EXPECT_NEAR(b->alpha, 0.5, 1e-9);
    EXPECT_NEAR(a->alpha, 0.5, 1e-9);
    e.advance(100);
    EXPECT_NEAR(b->alpha, 5.0 / 6, 1e-9);

    e.advance(50);
    // The transition began at 100 and ends at 400; the old scene's hide completes before the new
    // one's show.
    EXPECT_EQ(take(), (Lines{"a hide did @400", "b show did @400"}));
    EXPECT_EQ(b->alpha, 1);
    EXPECT_EQ(a->parent(), nullptr);   // the old scene leaves the stage but is kept
    // Faded to 0 on the way out and then restored, so the kept view is opaque when it is used
    // again.
    EXPECT_EQ(a->alpha, 1);
    EXPECT_TRUE(a->alive());
    EXPECT_EQ(sm.get("a")->view, a);
    EXPECT_FALSE(sm.transitioning());
    e.advance(1000);
    EXPECT_TRUE(take().empty());
}

TEST(SceneEffects, AnimateTheViewsAndFinishAtTheirTime) {
    struct Case {
        const char* effect;
        std::int64_t sampleAfter;   // ms into a 300 ms transition
        // In "fade" each half lasts 150 ms: after 100 ms the old scene is at 1 - 100/150 = 1/3,
        // after 250 ms the new one at (250 - 150)/150 = 2/3. The slides start one content width
        // away, so halfway in x is 160 to either side while the old scene keeps its alpha.
        double inAlpha, inX, outAlpha;
    } cases[] = {
        {"crossFade", 150, 0.5, 0, 0.5},
        {"fade", 100, 0, 0, 1.0 / 3},   // first half: the old scene fades out
        {"fade", 250, 2.0 / 3, 0, 0},   // second half: the new one fades in
        {"fromLeft", 150, 1, -160, 1},
        {"fromRight", 150, 1, 160, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.effect) + " at " + std::to_string(c.sampleAfter));
        World w;
        w.startOnA();
        w.sm.gotoScene("b", c.effect, 300);
        w.take();
        Obj in = w.viewOf("b"), out = w.viewOf("a");
        w.e.advance(c.sampleAfter);
        EXPECT_NEAR(in->alpha, c.inAlpha, 1e-9);
        EXPECT_NEAR(in->x, c.inX, 1e-9);
        EXPECT_NEAR(out->alpha, c.outAlpha, 1e-9);
        EXPECT_TRUE(w.take().empty());
        // Runs the remainder, so that each row ends exactly at 400 ms whatever its sampling point.
        w.e.advance(300 - c.sampleAfter);
        EXPECT_EQ(w.take(), (Lines{"a hide did @400", "b show did @400"}));
        EXPECT_EQ(in->alpha, 1);
        EXPECT_EQ(in->x, 0);
    }
}

TEST(SceneEffects, WithoutAKnownEffectOrATimeEverythingHappensAtOnce) {
    struct Case {
        // Effect names are matched exactly, including case, so "crossfade" counts as unknown. A
        // time of zero or below also skips the animation, even with a known effect.
        const char* effect;
        std::int64_t time;
    } cases[] = {{"", 300}, {"wobble", 300}, {"crossfade", 300}, {"crossFade", 0}, {"fromLeft", -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.effect + "' " + std::to_string(c.time));
        World w;
        w.startOnA();
        w.sm.gotoScene("b", c.effect, c.time);
        // The same five calls in the same order as in an animated change, but all at the time of
        // the request.
        EXPECT_EQ(w.take(), (Lines{"b create @100", "a hide will @100", "b show will @100", "a hide did @100",
                                   "b show did @100"}));
        EXPECT_FALSE(w.sm.transitioning());
        Obj b = w.viewOf("b");
        EXPECT_EQ(b->alpha, 1);
        EXPECT_EQ(b->x, 0);
        // The old view has already left the layer and the new one is its sole child.
        EXPECT_EQ(w.e.sceneLayer()->children, (std::vector<Obj>{b}));
        w.e.advance(500);
        EXPECT_TRUE(w.take().empty());
    }
}

TEST_F(SceneTest, GoingToTheCurrentSceneOrAnUndefinedOneChangesNothing) {
    startOnA();
    // Neither the effect nor the time matters: scene a is not hidden and shown again.
    sm.gotoScene("a", "crossFade", 300);
    sm.gotoScene("nowhere");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sm.currentName(), "a");
    EXPECT_FALSE(sm.transitioning());
}

TEST_F(SceneTest, AGoToDuringATransitionFinishesTheRunningOneFirst) {
    startOnA();
    sm.gotoScene("b", "crossFade", 300);
    e.advance(100);
    take();
    // Requested at 200 ms, before the first transition's end at 400. That one is completed on the
    // spot, and the new one runs its full 300 ms from 200 to 500. Scene a was kept, so it is not
    // created again.
    sm.gotoScene("a", "crossFade", 300);
    EXPECT_EQ(take(), (Lines{"a hide did @200", "b show did @200", "b hide will @200", "a show will @200"}));
    e.advance(300);
    EXPECT_EQ(take(), (Lines{"b hide did @500", "a show did @500"}));
    EXPECT_EQ(e.sceneLayer()->children, (std::vector<Obj>{viewOf("a")}));
}

TEST(SceneRequests, AGoToRequestedInsideACallbackIsAppliedAtTheEndOfTheStep) {
    enum class From { Timer, EventEmittedByATimer, KeyDispatchedByATimer, Contact, EventEmittedByAContact };
    struct Case {
        const char* what;
        From from;
    } cases[] = {
        {"a timer", From::Timer},
        {"an event listener inside a timer", From::EventEmittedByATimer},
        {"a key listener inside a timer", From::KeyDispatchedByATimer},
        {"a contact callback", From::Contact},
        {"an event listener inside a contact callback", From::EventEmittedByAContact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        Engine& eng = w.e;
        // Made outside a step, so it is applied immediately and scene a is current before any
        // callback is set up.
        w.sm.gotoScene("a");
        w.take();

        std::vector<std::string> seen;   // the current scene as seen in the middle of the step
        auto request = [&] { w.sm.gotoScene("b"); };
        // Makes the request and reads the current scene straight afterwards, inside the same
        // callback. Seeing "a" there proves that the change was put off.
        auto requestAndLook = [&](const std::function<void()>& how) {
            how();
            seen.push_back("after request: " + w.sm.currentName());
        };
        eng.onEvent("go", [&](const engine::Payload&) { request(); });
        eng.onKey([&](const engine::KeyEvent&) { request(); return true; });
        // Step 6 covers 84..100 ms: the request comes at 90, later callbacks of that step
        // still see scene a, and b is created when the step ends, at 100.
        switch (c.from) {
            case From::Timer: eng.after(90, [&] { requestAndLook(request); }); break;
            case From::EventEmittedByATimer:
                eng.after(90, [&] { requestAndLook([&] { eng.emit("go"); }); });
                break;
            case From::KeyDispatchedByATimer:
                eng.after(90, [&] { requestAndLook([&] { eng.key({"back", "down"}); }); });
                break;
            case From::Contact:
            case From::EventEmittedByAContact: {
                Obj x = engine::newRect(eng.sceneLayer(), 0, 0, 10, 10);
                Obj y = engine::newRect(eng.sceneLayer(), 100, 0, 10, 10);
                eng.physics().addBody(x, "x", 1);
                eng.physics().addBody(y, "y", 2);
                // Moves y from 100 to 5, so its box 0..10 overlaps x's -5..5 and the contact is
                // reported in the same step. The handle is copied because y is local to this
                // block.
                eng.after(90, [y] { y->x = 5; });
                bool viaEvent = c.from == From::EventEmittedByAContact;
                // viaEvent is copied because it is local to this case block, while the callback
                // runs later. The rest is captured by reference and lives until the row ends.
                eng.physics().onBeginContact = [&, viaEvent](const engine::Contact&) {
                    if (viaEvent)
                        requestAndLook([&] { eng.emit("go"); });
                    else
                        requestAndLook(request);
                };
                eng.physics().start();
                break;
            }
        }
        bool contact = c.from == From::Contact || c.from == From::EventEmittedByAContact;
        // Timers run before contacts within a step: in the contact cases this one comes first.
        eng.after(95, [&] { seen.push_back("later timer: " + w.sm.currentName()); });
        eng.onFrame([&] {
            // Frame callbacks run in every step, so only the one in which the request was made is
            // recorded.
            if (eng.now() == 100) seen.push_back("frame: " + w.sm.currentName());
        });
        // Stops at the end of the fifth step, before the 90 ms timer, so that the next step alone
        // contains the request and everything that follows it.
        eng.advance(83);
        EXPECT_TRUE(w.take().empty());
        eng.step();
        ASSERT_EQ(eng.now(), 100);
        // The request from a contact comes after the 95 ms timer, the one from the 90 ms timer
        // before it. In both orders each callback, the frame one included, still sees scene a.
        std::vector<std::string> want = contact
            ? std::vector<std::string>{"later timer: a", "after request: a", "frame: a"}
            : std::vector<std::string>{"after request: a", "later timer: a", "frame: a"};
        EXPECT_EQ(seen, want);
        EXPECT_EQ(w.take(), (Lines{"b create @100", "a hide will @100", "b show will @100", "a hide did @100",
                                   "b show did @100"}));
        EXPECT_EQ(w.sm.currentName(), "b");
    }
}

TEST_F(SceneTest, RequestsMadeBySceneHandlersRunAfterTheCurrentChangeCompletes) {
    // A splash-like scene that moves on as soon as it is shown.
    j.after = [this](RecScene& s, const std::string& what) {
        // The request comes from inside a's own show handler. It has to wait until that call is
        // done, so b's create line follows a's "show did", all at time 0.
        if (s.name == "a" && what == "show did") sm.gotoScene("b");
    };
    sm.gotoScene("a");
    EXPECT_EQ(take(), (Lines{"a create @0", "a show will @0", "a show did @0", "b create @0", "a hide will @0",
                             "b show will @0", "a hide did @0", "b show did @0"}));
    EXPECT_EQ(sm.currentName(), "b");
}

TEST_F(SceneTest, LoadSceneCreatesWithoutShowingAndTheGoToReusesIt) {
    startOnA();
    sm.loadScene("b");
    // The second load finds the scene already created and does nothing, hence a single create
    // line.
    sm.loadScene("b");
    EXPECT_EQ(take(), (Lines{"b create @100"}));
    ASSERT_NE(sm.get("b"), nullptr);
    // Preloaded but not on stage: the view has no parent until the go-to puts it there.
    EXPECT_EQ(viewOf("b")->parent(), nullptr);
    EXPECT_EQ(sm.currentName(), "a");
    sm.gotoScene("b");
    EXPECT_EQ(take(), (Lines{"a hide will @100", "b show will @100", "a hide did @100", "b show did @100"}));
    EXPECT_EQ(j.created["b"], 1);
}

TEST_F(SceneTest, RemoveSceneDestroysItAndTheNextGoToCreatesItAfresh) {
    startOnA();
    // Scene a is kept after this go-to, so there is something left to remove.
    sm.gotoScene("b");
    take();
    int ticksBefore = j.ticks["a"];
    sm.removeScene("a");
    // No hide lines here, as the go-to has already hidden it.
    EXPECT_EQ(take(), (Lines{"a destroy @100"}));
    EXPECT_EQ(sm.get("a"), nullptr);
    EXPECT_EQ(j.live["a"], 0);
    e.advance(500);
    EXPECT_EQ(j.ticks["a"], ticksBefore);   // its timers went with it
    sm.gotoScene("a");
    EXPECT_EQ(take(), (Lines{"a create @600", "b hide will @600", "a show will @600", "b hide did @600",
                             "a show did @600"}));
    EXPECT_EQ(j.created["a"], 2);
    EXPECT_EQ(j.live["a"], 1);
    e.advance(100);
    // The fresh scene started its timer at 600 and fires once by 700. A surviving timer of the old
    // scene would have added further ticks.
    EXPECT_EQ(j.ticks["a"], ticksBefore + 1);
}

TEST_F(SceneTest, RemovingTheSceneInFrontOrAnUnknownOneIsIgnored) {
    startOnA();
    // The scene in front can't be removed, so there is no moment without a current scene.
    sm.removeScene("a");
    sm.removeScene("nowhere");
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(sm.currentName(), "a");
    EXPECT_TRUE(viewOf("a")->alive());
}

TEST_F(SceneTest, RemovingTheOutgoingSceneMidTransitionFinishesItFirst) {
    startOnA();
    sm.gotoScene("b", "crossFade", 300);
    e.advance(100);
    take();
    sm.removeScene("a");
    // The fade was due to end at 400. It is completed at 200 so that a has received its "hide did"
    // before it is destroyed.
    EXPECT_EQ(take(), (Lines{"a hide did @200", "b show did @200", "a destroy @200"}));
    EXPECT_EQ(viewOf("b")->alpha, 1);
    // Runs past the original end of the fade: the shortened transition must not report its end a
    // second time.
    e.advance(500);
    EXPECT_TRUE(take().empty());
}

// ---------------------------------------------------------------- overlays

TEST(SceneOverlays, ShowOverlaySlidesInWhileTheSceneBelowStaysShown) {
    struct Case {
        const char* effect;
        // The overlay begins one content width (320) off to the side; after 250 of 500 ms half of
        // that is left.
        double startX, midX;
    } cases[] = {{"fromLeft", -320, -160}, {"fromRight", 320, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.effect);
        World w;
        w.startOnA();
        w.sm.showOverlay("ov", false, c.effect, 500);
        // There is no hide line for scene a: an overlay comes on top without replacing the scene.
        EXPECT_EQ(w.take(), (Lines{"ov create @100", "ov show will @100"}));
        Obj v = w.viewOf("ov");
        ASSERT_TRUE(v);
        EXPECT_EQ(w.sm.overlayName(), "ov");
        EXPECT_TRUE(w.sm.overlay()->isOverlay);
        EXPECT_EQ(v->parent(), w.e.overlayLayer().get());
        EXPECT_EQ(v->x, c.startX);
        w.e.advance(250);
        EXPECT_NEAR(v->x, c.midX, 1e-9);
        EXPECT_TRUE(w.take().empty());
        w.e.advance(250);
        EXPECT_EQ(w.take(), (Lines{"ov show did @600"}));
        EXPECT_EQ(v->x, 0);
        // The scene below was neither hidden nor moved.
        EXPECT_EQ(w.sm.currentName(), "a");
        Obj a = w.viewOf("a");
        EXPECT_EQ(a->parent(), w.e.sceneLayer().get());
        EXPECT_TRUE(a->effectivelyVisible());
        EXPECT_EQ(a->x, 0);
        EXPECT_EQ(a->alpha, 1);
    }
}

TEST(SceneOverlays, WithoutAKnownEffectOrATimeAnOverlayComesAndGoesAtOnce) {
    struct Case {
        const char* effect;
        std::int64_t time;
    } cases[] = {{"", 300}, {"wobble", 300}, {"fromLeft", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.effect + "' " + std::to_string(c.time));
        World w;
        w.startOnA();
        w.sm.showOverlay("ov", false, c.effect, c.time);
        EXPECT_EQ(w.take(), (Lines{"ov create @100", "ov show will @100", "ov show did @100"}));
        Obj v = w.viewOf("ov");
        EXPECT_EQ(v->x, 0);
        EXPECT_EQ(v->alpha, 1);
        w.sm.hideOverlay(c.effect, c.time);
        // An overlay is destroyed as soon as it is hidden, whereas a scene left by a go-to is
        // kept.
        EXPECT_EQ(w.take(), (Lines{"ov hide will parent=a @100", "ov hide did parent=a @100", "ov destroy @100"}));
        EXPECT_EQ(w.sm.overlay(), nullptr);
        EXPECT_FALSE(w.sm.transitioning());
    }
}

TEST_F(SceneTest, HideOverlayPassesTheParentAndTheOverlayIsGoneAfterwards) {
    startOnA();
    sm.showOverlay("ov");
    EXPECT_EQ(take(), (Lines{"ov create @100", "ov show will @100", "ov show did @100"}));
    e.advance(100);
    Obj v = viewOf("ov");
    int ticks = j.ticks["ov"];
    sm.hideOverlay("fade", 200);
    EXPECT_EQ(take(), (Lines{"ov hide will parent=a @200"}));
    e.advance(100);
    // An overlay's fade uses the whole time, not half of it as between two scenes: 1 - 100/200 =
    // 0.5.
    EXPECT_NEAR(v->alpha, 0.5, 1e-9);
    // A leaving overlay still counts as the overlay until its hide has completed.
    EXPECT_EQ(sm.overlayName(), "ov");
    EXPECT_TRUE(take().empty());
    e.advance(100);
    EXPECT_EQ(take(), (Lines{"ov hide did parent=a @400", "ov destroy @400"}));
    EXPECT_EQ(sm.overlay(), nullptr);
    EXPECT_EQ(sm.overlayName(), "");
    EXPECT_EQ(sm.get("ov"), nullptr);
    EXPECT_EQ(j.live["ov"], 0);
    // The test's own handle keeps the view reachable, but the view is marked dead once its scene
    // is destroyed.
    EXPECT_FALSE(v->alive());
    EXPECT_EQ(e.overlayLayer()->numChildren(), 0u);
    EXPECT_FALSE(sm.transitioning());
    e.advance(500);
    EXPECT_EQ(j.ticks["ov"], ticks + 2);   // ticks at 200 and 300, none after it went
    EXPECT_TRUE(take().empty());
    sm.hideOverlay();   // nothing left to hide
    EXPECT_TRUE(take().empty());
}

TEST_F(SceneTest, AtMostOneOverlayAtATime) {
    startOnA();
    sm.showOverlay("ov", false, "fade", 300);
    e.advance(100);
    // Dropped rather than queued: no ov2 line appears once the first overlay has finished coming
    // in at 400.
    sm.showOverlay("ov2");   // while the first is still coming in
    e.advance(300);
    sm.showOverlay("ov2");   // while it is fully shown
    sm.showOverlay("ov");
    EXPECT_EQ(take(), (Lines{"ov create @100", "ov show will @100", "ov show did @400"}));
    EXPECT_EQ(sm.overlayName(), "ov");
    EXPECT_EQ(e.overlayLayer()->numChildren(), 1u);
    EXPECT_EQ(j.created["ov2"], 0);

    // Once it has started to leave, a new one waits for it to be gone.
    sm.hideOverlay("fade", 200);
    e.advance(100);
    sm.showOverlay("ov2");
    // The hide began at 500 and was due to end at 700. The request at 600 completes it early, so
    // ov is destroyed before ov2 is created and the two do not coexist.
    EXPECT_EQ(take(), (Lines{"ov hide will parent=a @500", "ov hide did parent=a @600", "ov destroy @600",
                             "ov2 create @600", "ov2 show will @600", "ov2 show did @600"}));
    EXPECT_EQ(sm.overlayName(), "ov2");
    EXPECT_EQ(e.overlayLayer()->numChildren(), 1u);
}

TEST_F(SceneTest, AGoToTakesTheOverlayWithIt) {
    startOnA();
    sm.showOverlay("ov", true);
    take();
    sm.gotoScene("b");
    Lines got = take();
    // Looks for each line separately, so the test does not fix how the overlay's calls interleave
    // with those of the two scenes.
    EXPECT_NE(std::find(got.begin(), got.end(), "ov hide will parent=a @100"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "ov hide did parent=a @100"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "ov destroy @100"), got.end());
    EXPECT_EQ(sm.overlay(), nullptr);
    EXPECT_EQ(e.overlayLayer()->numChildren(), 0u);
    EXPECT_EQ(sm.currentName(), "b");
}

TEST(SceneOverlays, AModalOverlayKeepsTapsFromTheSceneBelow) {
    struct Case {
        bool modal;
        const char* effect;
        std::int64_t settle;   // ms after the request before tapping
        // What is heard on the button's centre and away from it. In the last row the button is
        // still at alpha 0 and can't be hit, yet the tap does not reach the scene, because
        // modality starts with the request.
        std::vector<std::string> onButton, offButton;
    } cases[] = {
        {false, "", 0, {"button"}, {"scene"}},
        {true, "", 0, {"button"}, {}},
        {true, "fromLeft", 500, {"button"}, {}},
        {true, "fade", 300, {"button"}, {}},
        {true, "fade", 100, {"button"}, {}},   // part way in: already modal
        {true, "fade", 0, {}, {}},             // no step yet, fully transparent: already modal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("modal=") + (c.modal ? "yes " : "no ") + c.effect + " after " +
                     std::to_string(c.settle));
        World w;
        w.furnish();
        w.startOnA();
        w.sm.showOverlay("ov", c.modal, c.effect, 300);
        w.e.advance(c.settle);
        // The button and the scene's rectangle both lie under this point, so the button must take
        // the tap first.
        w.e.tap(160, 240);
        EXPECT_EQ(w.taps, c.onButton);
        w.taps.clear();
        w.e.tap(20, 20);
        EXPECT_EQ(w.taps, c.offButton);
    }
}

TEST_F(SceneTest, AHidingOverlayAnswersNoControlButStillBlocksAndIsGoneAfterwards) {
    furnish();
    startOnA();
    sm.showOverlay("ov", true);
    sm.hideOverlay("fade", 200);
    // Halfway through the fade the button is at alpha 0.5 and would normally answer. A hiding
    // overlay ignores taps on its controls, yet as a modal one it still keeps them from the scene.
    e.advance(100);
    e.tap(160, 240);
    e.tap(20, 20);
    EXPECT_TRUE(taps.empty());
    e.advance(100);
    // The same point as before: with the overlay destroyed at 300 ms, the tap now reaches the
    // scene.
    e.tap(160, 240);
    EXPECT_EQ(taps, (std::vector<std::string>{"scene"}));
}

}  // namespace
