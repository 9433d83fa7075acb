// The display tree's stacking and hit-testing, and input dispatch: taps, keys, named events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Engine.h"

namespace {

using engine::Engine;
using engine::Obj;

// Builds rectangles and groups in an Engine's layers, sends taps, keys, named events and system
// events, and compares what the listeners recorded with the expected order. Tests built on the
// fixture's engine write to its shared log, which has to be cleared between stages. Table-driven
// tests create an Engine per row so that objects and listeners from one row can't answer in the
// next. A listener's boolean answer decides whether the input travels on, so many tests pick the
// answers first and then check who was asked. Objects have to be named before listen() is called
// on them.
std::vector<std::string> namesOf(const Obj& group) {
    std::vector<std::string> out;
    // Children are stored back to front, so the last name belongs to the object a tap meets first.
    for (const auto& c : group->children) out.push_back(c->name);
    return out;
}

// Sets the name and hands the same object back, so that creation and naming fit in one expression
// and the name is in place before listen() copies it.
Obj named(Obj o, const std::string& name) {
    o->name = name;
    return o;
}

struct InputTest : ::testing::Test {
    Engine e{320, 480};
    // Names in the order their listeners ran. Tests that tap more than once either clear it in
    // between or compare the accumulated sequence.
    std::vector<std::string> log;
    // A listener that records its name and answers `handled`.
    void listen(const Obj& o, bool handled = true) {
        // The name is copied at this moment, so renaming the object later would not change what
        // gets logged. The fixed answer stands for a listener that takes the tap (true) or lets it
        // pass on (false).
        o->onTap = [this, name = o->name, handled](const engine::TapEvent&) {
            log.push_back(name);
            return handled;
        };
    }
};

// ---------------------------------------------------------------- display

TEST_F(InputTest, ToFrontAndToBackRestackAndTapsFollowTheNewOrder) {
    Obj g = engine::newGroup(e.sceneLayer());
    Obj a = named(engine::newRect(g, 50, 50, 40, 40), "a");
    Obj b = named(engine::newRect(g, 50, 50, 40, 40), "b");
    Obj c = named(engine::newRect(g, 50, 50, 40, 40), "c");
    // All three cover the same spot and answer true, so each tap logs exactly one name: whichever
    // object is in front.
    for (const Obj& o : {a, b, c}) listen(o);
    EXPECT_EQ(namesOf(g), (std::vector<std::string>{"a", "b", "c"}));
    // Moves a to the end of the list: a, b, c becomes b, c, a. The tap that follows must therefore
    // reach a.
    a->toFront();
    EXPECT_EQ(namesOf(g), (std::vector<std::string>{"b", "c", "a"}));
    e.tap(50, 50);
    // Moves c to index 0: b, c, a becomes c, b, a, with the other two keeping their relative
    // order.
    c->toBack();
    EXPECT_EQ(namesOf(g), (std::vector<std::string>{"c", "b", "a"}));
    c->toFront();
    c->toFront();   // already in front: stays
    EXPECT_EQ(namesOf(g), (std::vector<std::string>{"b", "a", "c"}));
    e.tap(50, 50);
    // b is already at the back, so this must leave the order alone, like the repeated toFront()
    // above.
    b->toBack();
    EXPECT_EQ(namesOf(g), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    // Restacking reorders the list without detaching anything: the group remains the parent
    // throughout.
    for (const Obj& o : {a, b, c}) EXPECT_EQ(o->parent(), g.get());
}

TEST_F(InputTest, InsertingAChildElsewhereMovesItOutOfItsOldGroup) {
    Obj g1 = engine::newGroup(e.sceneLayer());
    Obj g2 = engine::newGroup(e.sceneLayer());
    Obj a = named(engine::newRect(g1, 0, 0, 1, 1), "a");
    named(engine::newRect(g2, 0, 0, 1, 1), "b");
    // Index 0 is the back of g2, so a ends up before b. A child has one parent at a time, hence g1
    // must lose it without an explicit removal.
    g2->insertAt(0, a);
    EXPECT_EQ(g1->numChildren(), 0u);
    EXPECT_EQ(namesOf(g2), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(a->parent(), g2.get());
}

TEST_F(InputTest, HitTestingHonoursAnchorsScaleAndGroupTransforms) {
    struct Case {
        const char* what;
        // The anchor is the fraction of the box lying before (x, y). With width 40 at x 100,
        // anchor 0.5 spans 80..120, 0 spans 100..140 and 1 spans 60..100. Scale works about that
        // point, so anchor 0 with xScale -1 spans 60..100: 70 hits and 130 misses.
        double anchorX, anchorY, xScale, yScale;
        // The group's transform applies on top of the rectangle's own. Moving by 50 puts the
        // centre at 150 and the right edge at 170, so 169 hits. Scaling by 2 puts the centre at
        // 200 with a half-width of 40, so 239 hits.
        double groupX, groupScale;
        double px, py;
        bool hit;
    } cases[] = {
        // A 40x20 rectangle at (100, 100).
        {"centre anchor, inside", 0.5, 0.5, 1, 1, 0, 1, 119, 109, true},
        {"centre anchor, just outside right", 0.5, 0.5, 1, 1, 0, 1, 121, 100, false},
        {"centre anchor, just outside top", 0.5, 0.5, 1, 1, 0, 1, 100, 89, false},
        {"top-left anchor covers 100..140", 0, 0, 1, 1, 0, 1, 139, 119, true},
        {"top-left anchor, left of it", 0, 0, 1, 1, 0, 1, 99, 110, false},
        {"bottom-right anchor covers 60..100", 1, 1, 1, 1, 0, 1, 61, 81, true},
        {"bottom-right anchor, right of it", 1, 1, 1, 1, 0, 1, 101, 90, false},
        {"scale 2 doubles the box", 0.5, 0.5, 2, 2, 0, 1, 139, 119, true},
        {"scale 2, beyond the doubled box", 0.5, 0.5, 2, 2, 0, 1, 141, 100, false},
        {"scale 0.5 halves the box", 0.5, 0.5, 0.5, 0.5, 0, 1, 111, 100, false},
        {"negative scale flips about the anchor", 0, 0, -1, 1, 0, 1, 70, 110, true},
        {"negative scale, the unflipped side", 0, 0, -1, 1, 0, 1, 130, 110, false},
        {"group moved by 50", 0.5, 0.5, 1, 1, 50, 1, 169, 100, true},
        {"group moved by 50, original place", 0.5, 0.5, 1, 1, 50, 1, 100, 100, false},
        {"group scaled by 2 scales positions too", 0.5, 0.5, 1, 1, 0, 2, 200 + 39, 200, true},
        {"group scaled by 2, original place", 0.5, 0.5, 1, 1, 0, 2, 100, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine per row, since rectangles left over from earlier rows would overlap the
        // tapped point.
        Engine eng(320, 480);
        Obj g = engine::newGroup(eng.sceneLayer());
        g->x = c.groupX;
        g->xScale = g->yScale = c.groupScale;
        Obj r = engine::newRect(g, 100, 100, 40, 20);
        r->anchorX = c.anchorX;
        r->anchorY = c.anchorY;
        r->xScale = c.xScale;
        r->yScale = c.yScale;
        int taps = 0;
        r->onTap = [&](const engine::TapEvent& ev) {
            // The event carries the point as it was given to tap(), not converted to the local
            // space of the group or rectangle, even when the group is moved or scaled.
            EXPECT_EQ(ev.x, c.px);
            EXPECT_EQ(ev.y, c.py);
            ++taps;
            return true;
        };
        // The geometric test and the dispatch must agree. As the rectangle is the only listener,
        // tap() returns true exactly when it was hit.
        EXPECT_EQ(r->contains(c.px, c.py), c.hit);
        EXPECT_EQ(eng.tap(c.px, c.py), c.hit);
        EXPECT_EQ(taps, c.hit ? 1 : 0);
    }
}

TEST_F(InputTest, CirclesAreHitWithinTheirRadius) {
    Obj c = engine::newCircle(e.sceneLayer(), 100, 100, 10);
    // Scaling doubles the radius to 20, so 19 to the right is inside and 21 is outside.
    c->xScale = c->yScale = 2;
    EXPECT_TRUE(c->contains(100 + 19, 100));
    EXPECT_TRUE(c->contains(100 + 13, 100 + 13));   // 18.4 from the centre
    EXPECT_FALSE(c->contains(100 + 15, 100 + 15));  // 21.2: inside the bounding box, off the disc
    EXPECT_FALSE(c->contains(100 + 21, 100));
}

TEST_F(InputTest, InvisibleOrTransparentObjectsAreHitOnlyWhenHitTestable) {
    struct Case {
        const char* where;   // "self" or "parent": which object carries the flags
        bool visible;
        // The cut-off is at zero: 0.01 is practically unseen but still takes taps.
        double alpha;
        // Lets the carrier be hit despite being invisible or fully transparent. Set on a parent
        // with alpha 0, it lets the child be hit as well, as the last row shows.
        bool hitTestable;
        bool hit;
    } cases[] = {
        {"self", true, 1, false, true},
        {"self", true, 0.01, false, true},
        {"self", false, 1, false, false},
        {"self", false, 1, true, true},
        {"self", true, 0, false, false},
        {"self", true, 0, true, true},
        {"parent", false, 1, false, false},
        {"parent", true, 0, false, false},
        {"parent", true, 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.where) + " visible=" + std::to_string(c.visible) +
                     " alpha=" + std::to_string(c.alpha) + " hitTestable=" + std::to_string(c.hitTestable));
        Engine eng(320, 480);
        // Created first, so it lies beneath r at the same place. Its counter tells a tap that
        // passed through r from one that was swallowed.
        Obj below = engine::newRect(eng.sceneLayer(), 100, 100, 50, 50);
        Obj g = engine::newGroup(eng.sceneLayer());
        Obj r = engine::newRect(g, 100, 100, 50, 50);
        // Only the carrier gets the row's flags; the other object keeps its defaults, which
        // separates an object's own state from what it inherits.
        Obj carrier = std::string(c.where) == "self" ? r : g;
        carrier->visible = c.visible;
        carrier->alpha = c.alpha;
        carrier->hitTestable = c.hitTestable;
        int onR = 0, onBelow = 0;
        r->onTap = [&](const engine::TapEvent&) { ++onR; return true; };
        below->onTap = [&](const engine::TapEvent&) { ++onBelow; return true; };
        eng.tap(100, 100);
        EXPECT_EQ(onR, c.hit ? 1 : 0);
        EXPECT_EQ(onBelow, c.hit ? 0 : 1);   // a miss passes to what lies below
    }
}

// ---------------------------------------------------------------- taps

TEST_F(InputTest, TapGoesTopmostFirstAndPassesDownUntilHandled) {
    struct Case {
        std::vector<bool> answers;   // of top, middle, bottom
        std::vector<std::string> called;
        bool handled;
    } cases[] = {
        {{true, true, true}, {"top"}, true},
        {{false, true, true}, {"top", "middle"}, true},
        {{false, false, true}, {"top", "middle", "bottom"}, true},
        {{false, false, false}, {"top", "middle", "bottom"}, false},
    };
    for (const auto& c : cases) {
        // The engine is new in each row but the log belongs to the fixture, so it would otherwise
        // still hold the previous row's names.
        log.clear();
        Engine eng(320, 480);
        // bottom in the scene layer, middle inside a nested group, top in the top layer;
        // a listener-less object above everything does not block.
        Obj bottom = named(engine::newRect(eng.sceneLayer(), 100, 100, 80, 80), "bottom");
        Obj nest = engine::newGroup(eng.overlayLayer());
        // Two groups deep, so the search has to descend through nested groups and still place this
        // rectangle between the scene layer and the top layer.
        Obj middle = named(engine::newRect(engine::newGroup(nest), 100, 100, 80, 80), "middle");
        Obj top = named(engine::newRect(eng.topLayer(), 100, 100, 80, 80), "top");
        engine::newRect(eng.topLayer(), 100, 100, 200, 200);
        listen(top, c.answers[0]);
        listen(middle, c.answers[1]);
        listen(bottom, c.answers[2]);
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        // The result is false only when all three decline, which tells the caller that nobody used
        // the tap.
        EXPECT_EQ(eng.tap(100, 100), c.handled);
        EXPECT_EQ(log, c.called);
    }
}

TEST_F(InputTest, AGroupListenerHearsAfterItsChildrenAndOnlyOverThem) {
    Obj g = named(engine::newGroup(e.sceneLayer()), "group");
    Obj child = named(engine::newRect(g, 100, 100, 20, 20), "child");
    listen(g);
    // The child declines, so the tap climbs to its group. Had it answered true, the group would
    // not have been asked.
    listen(child, false);
    e.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"child", "group"}));
    log.clear();
    // The child covers 90..110 on both axes. A group has no area of its own, so a point outside
    // its children misses the group too.
    e.tap(200, 200);   // off every child: not on the group
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, RemovingObjectsDuringATapIsSafeAndRemovedOnesAreSkipped) {
    Obj below = named(engine::newRect(e.sceneLayer(), 100, 100, 80, 80), "below");
    Obj top = named(engine::newRect(e.sceneLayer(), 100, 100, 80, 80), "top");
    listen(below);
    top->onTap = [&](const engine::TapEvent&) {
        log.push_back("top");
        top->removeSelf();     // removes itself while its own listener runs
        below->removeSelf();   // and the next one in line
        // Declining would normally send the tap on to below. Since below has just been removed, it
        // must be skipped although the dispatch was already under way.
        return false;
    };
    EXPECT_FALSE(e.tap(100, 100));
    EXPECT_EQ(log, (std::vector<std::string>{"top"}));
    // With both objects gone, a second tap at the same place finds nothing to handle it.
    EXPECT_FALSE(e.tap(100, 100));
}

TEST_F(InputTest, TouchFocusSendsEveryTapToOneObject) {
    Obj below = named(engine::newRect(e.sceneLayer(), 100, 100, 80, 80), "below");
    // Covers 295..305 by 395..405, so neither tap below would reach it by position.
    Obj sink = named(engine::newRect(e.sceneLayer(), 300, 400, 10, 10), "sink");
    listen(below);
    listen(sink, false);   // the focus takes the tap whatever the listener answers
    e.setFocus(sink);
    EXPECT_TRUE(e.tap(100, 100));
    // Lies outside the 320x480 content area: with a focus set, no hit test takes place.
    EXPECT_TRUE(e.tap(-50, 9999));
    EXPECT_EQ(log, (std::vector<std::string>{"sink", "sink"}));

    log.clear();
    // Null releases the focus, and taps are again delivered by position.
    e.setFocus(nullptr);
    e.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"below"}));
}

TEST_F(InputTest, AFocusWithoutListenerSwallowsTapsAsAnInputLock) {
    Obj below = named(engine::newRect(e.sceneLayer(), 100, 100, 80, 80), "below");
    listen(below);
    // Zero-sized and hidden, so it could not be hit in the ordinary way. If the tap is swallowed,
    // the focus alone must be the cause.
    Obj lock = engine::newRect(e.topLayer(), 0, 0, 0, 0);
    lock->visible = false;
    e.setFocus(lock);
    // Reported as handled although no listener ran, so a caller can't tell the lock from a
    // listener that took the tap.
    EXPECT_TRUE(e.tap(100, 100));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(e.focus(), lock);
}

TEST_F(InputTest, ARemovedFocusNoLongerHoldsTheInput) {
    Obj below = named(engine::newRect(e.sceneLayer(), 100, 100, 80, 80), "below");
    listen(below);
    Obj lock = engine::newRect(e.topLayer(), 0, 0, 0, 0);
    e.setFocus(lock);
    // Removing the focused object has to release the focus by itself; otherwise every later tap
    // would vanish into an object no longer on display.
    lock->removeSelf();
    e.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"below"}));
    EXPECT_EQ(e.focus(), nullptr);
}

TEST_F(InputTest, ModalAndNonInteractiveGroups) {
    struct Case {
        // modal stops taps from going below the group, even where it has no child.
        // interactive=false takes the children out of hit-testing but leaves the blocking in
        // place, so a group with both set this way swallows everything.
        bool modal, interactive;
        // Tapping on the group's child (which overlaps "below"), then on "below" alone.
        std::vector<std::string> onChild, offChild;
    } cases[] = {
        {false, true, {"child", "below"}, {"below"}},
        {true, true, {"child"}, {}},
        {false, false, {"below"}, {"below"}},
        {true, false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("modal=" + std::to_string(c.modal) + " interactive=" + std::to_string(c.interactive));
        Engine eng(320, 480);
        // Spans 0..200 on both axes, so it lies under both tapped points; the child spans just
        // 90..110.
        Obj below = named(engine::newRect(eng.sceneLayer(), 100, 100, 200, 200), "below");
        Obj g = engine::newGroup(eng.overlayLayer());
        g->modal = c.modal;
        g->interactive = c.interactive;
        Obj child = named(engine::newRect(g, 100, 100, 20, 20), "child");
        listen(below, true);
        // Declines on purpose: whether below is heard after it then depends on the group being
        // modal.
        listen(child, false);
        log.clear();
        eng.tap(100, 100);
        EXPECT_EQ(log, c.onChild);
        log.clear();
        eng.tap(180, 180);
        EXPECT_EQ(log, c.offChild);
    }
}

TEST_F(InputTest, AModalGroupDoesNotBlockWhatLiesAboveIt) {
    // Has no children at all and still blocks, since blocking does not depend on anything being
    // hit.
    Obj modal = engine::newGroup(e.overlayLayer());
    modal->modal = true;
    Obj above = named(engine::newRect(e.topLayer(), 100, 100, 20, 20), "above");
    Obj below = named(engine::newRect(e.sceneLayer(), 100, 100, 20, 20), "below");
    // Declines, so the tap travels down from the top layer and is stopped at the modal group
    // before it reaches below.
    listen(above, false);
    listen(below);
    e.tap(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"above"}));
}

// ---------------------------------------------------------------- keys

TEST_F(InputTest, KeysGoNewestListenerFirstUntilOneHandlesThem) {
    struct Case {
        std::vector<bool> answers;   // of the oldest, middle and newest listener
        std::vector<std::string> called;
        bool handled;
    } cases[] = {
        {{true, true, true}, {"newest"}, true},
        {{true, true, false}, {"newest", "middle"}, true},
        {{true, false, false}, {"newest", "middle", "oldest"}, true},
        {{false, false, false}, {"newest", "middle", "oldest"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.answers));
        Engine eng(320, 480);
        std::vector<std::string> called;
        const char* names[] = {"oldest", "middle", "newest"};
        // Registration order gives the ages, so index 2 is asked first. Each lambda copies i
        // because the loop variable is gone by the time the key arrives.
        for (int i = 0; i < 3; ++i)
            eng.onKey([&, i](const engine::KeyEvent& ev) {
                EXPECT_EQ(ev.name, "back");
                EXPECT_EQ(ev.phase, "up");
                called.push_back(names[i]);
                return c.answers[static_cast<std::size_t>(i)];
            });
        EXPECT_EQ(eng.key({"back", "up"}), c.handled);
        EXPECT_EQ(called, c.called);
    }
}

TEST_F(InputTest, RemovedKeyListenersAreNotCalled) {
    // Each of these listeners answers false, so a missing name can't be explained by an earlier
    // one having handled the key.
    auto oldest = e.onKey([&](const engine::KeyEvent&) { log.push_back("oldest"); return false; });
    auto gone = e.onKey([&](const engine::KeyEvent&) { log.push_back("gone"); return false; });
    e.onKey([&](const engine::KeyEvent&) {
        log.push_back("newest");
        // The newest runs first, so oldest is still waiting its turn in this dispatch and must be
        // dropped from it.
        e.removeListener(oldest);   // removed while the key is being dispatched
        return false;
    });
    e.removeListener(gone);
    EXPECT_FALSE(e.key({"b", "down"}));
    EXPECT_EQ(log, (std::vector<std::string>{"newest"}));
    log.clear();
    // The newest listener now removes oldest a second time; a handle that is already gone must do
    // no harm.
    e.key({"b", "down"});
    EXPECT_EQ(log, (std::vector<std::string>{"newest"}));
}

TEST_F(InputTest, AKeyListenerAddedDuringDispatchWaitsForTheNextKey) {
    e.onKey([&](const engine::KeyEvent&) {
        log.push_back("first");
        // The entry was just pushed, so the size is 1 during the first key alone and the extra
        // listener is added once.
        if (log.size() == 1)
            e.onKey([&](const engine::KeyEvent&) { log.push_back("added"); return true; });
        return false;
    });
    e.key({"space", "down"});
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    // The added listener is now the newest, runs first and handles the key, so "first" is not
    // logged again.
    e.key({"space", "down"});
    EXPECT_EQ(log, (std::vector<std::string>{"first", "added"}));
}

TEST_F(InputTest, TopKeyListenersComeBeforeEveryOtherHoweverNew) {
    auto top = e.onTopKey([&](const engine::KeyEvent&) { log.push_back("top"); return false; });
    // Registered later, yet asked second: the top listener declined and the key came down to it.
    e.onKey([&](const engine::KeyEvent&) { log.push_back("newer"); return true; });
    e.key({"back", "down"});
    EXPECT_EQ(log, (std::vector<std::string>{"top", "newer"}));
    log.clear();
    e.removeListener(top);
    // Handles the key, so the ordinary listeners stay silent even though one of them was
    // registered after it.
    e.onTopKey([&](const engine::KeyEvent&) { log.push_back("card"); return true; });
    e.onKey([&](const engine::KeyEvent&) { log.push_back("newest"); return true; });
    EXPECT_TRUE(e.key({"back", "down"}));
    EXPECT_EQ(log, (std::vector<std::string>{"card"}));
}

// ---------------------------------------------------------------- events

TEST_F(InputTest, NamedEventsReachListenersOfThatNameOnlyWithThePayload) {
    std::vector<engine::Payload> got;
    int others = 0;
    e.onEvent("score", [&](const engine::Payload& p) { got.push_back(p); });
    // A name that is a prefix of "score", and below it one that extends it: event names have to
    // match exactly.
    e.onEvent("scor", [&](const engine::Payload&) { ++others; });
    e.onEvent("score2", [&](const engine::Payload&) { ++others; });
    auto second = e.onEvent("score", [&](const engine::Payload& p) { got.push_back(p); });
    engine::Payload p{{"points", 3.0}, {"best", true}, {"mode", std::string("hardcore")}};
    e.emit("score", p);
    // An assertion that ends the test on failure, because the next lines index into got.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], p);
    EXPECT_EQ(std::get<double>(got[1].at("points")), 3.0);
    EXPECT_EQ(std::get<bool>(got[1].at("best")), true);
    EXPECT_EQ(std::get<std::string>(got[1].at("mode")), "hardcore");
    EXPECT_EQ(others, 0);
    e.removeListener(second);
    // One "score" listener is left, so the count rises by one to 3. Emitting without a payload
    // delivers an empty one.
    e.emit("score");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[2].empty());
    e.emit("nobody listens");
    EXPECT_EQ(others, 0);
}

TEST_F(InputTest, SystemEventsReachEveryListener) {
    std::vector<std::string> got;
    e.onSystem([&](engine::SystemEvent ev) { got.push_back(ev == engine::SystemEvent::Suspend ? "s1" : "r1"); });
    e.onSystem([&](engine::SystemEvent ev) { got.push_back(ev == engine::SystemEvent::Suspend ? "s2" : "r2"); });
    e.system(engine::SystemEvent::Suspend);
    e.system(engine::SystemEvent::Resume);
    // Listeners run in registration order here, whereas keys go to the newest first, and none can
    // stop the event.
    EXPECT_EQ(got, (std::vector<std::string>{"s1", "s2", "r1", "r2"}));
}

}  // namespace
