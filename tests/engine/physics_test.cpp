// Sensor contacts: begin-overlap reports of axis-aligned boxes that follow display objects.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"
#include "engine/Physics.h"

namespace {

using engine::BodyId;
using engine::Contact;
using engine::Engine;
using engine::Obj;

struct PhysicsTest : ::testing::Test {
    Engine e{320, 480};
    engine::Physics& p = e.physics();
    std::vector<Contact> contacts;

    PhysicsTest() {
        p.onBeginContact = [this](const Contact& c) { contacts.push_back(c); };
        p.start();
    }

    struct Box {
        Obj obj;
        BodyId body;
    };
    Box box(double x, double y, double w, double h, int id, const Obj& parent = nullptr) {
        Obj o = engine::newRect(parent ? parent : e.sceneLayer(), x, y, w, h);
        o->name = "box" + std::to_string(id);
        return {o, p.addBody(o, "type" + std::to_string(id), id)};
    }
    std::vector<std::pair<int, int>> pairs() const {
        std::vector<std::pair<int, int>> out;
        for (const auto& c : contacts) out.emplace_back(c.idA, c.idB);
        return out;
    }
};

TEST_F(PhysicsTest, BeginReportsOnceNamingBothWithTheOlderBodyFirst) {
    for (bool olderMoves : {true, false}) {
        SCOPED_TRACE(olderMoves ? "the older body moves" : "the newer body moves");
        contacts.clear();
        Box older = box(0, 100, 10, 10, 1);
        Box newer = box(100, 100, 10, 10, 2);
        if (olderMoves)
            p.setVelocity(older.body, 600, 0);
        else
            p.setVelocity(newer.body, -600, 0);
        // They meet after ~150 ms, overlap for ~33 ms, then part for good.
        e.advance(500);
        ASSERT_EQ(contacts.size(), 1u);
        const Contact& c = contacts[0];
        EXPECT_EQ(c.a, older.body);
        EXPECT_EQ(c.b, newer.body);
        EXPECT_EQ(c.objA, older.obj);
        EXPECT_EQ(c.objB, newer.obj);
        EXPECT_EQ(c.typeA, "type1");
        EXPECT_EQ(c.typeB, "type2");
        EXPECT_EQ(c.idA, 1);
        EXPECT_EQ(c.idB, 2);
        p.removeBody(older.body);
        p.removeBody(newer.body);
    }
}

TEST_F(PhysicsTest, NoRepeatWhileOverlappedAgainAfterPartingAndMeetingAnew) {
    Box a = box(0, 0, 10, 10, 1);
    Box b = box(100, 0, 10, 10, 2);
    e.step();
    EXPECT_TRUE(contacts.empty());
    b.obj->x = 10;   // edges touch: not an overlap
    e.step();
    EXPECT_TRUE(contacts.empty());
    b.obj->x = 5;    // moved onto it, no velocity involved
    e.step();
    EXPECT_EQ(contacts.size(), 1u);
    e.advance(1000);
    b.obj->x = 3;    // shifting while still overlapped is no new begin
    e.advance(100);
    EXPECT_EQ(contacts.size(), 1u);
    b.obj->x = 50;   // part
    e.step();
    b.obj->x = -4;   // and meet from the other side
    e.step();
    EXPECT_EQ(contacts.size(), 2u);
    // A slow pass keeps them overlapped for many steps: still one report per meeting.
    b.obj->x = 50;
    e.step();
    p.setVelocity(a.body, 60, 0);   // 60 units/s: overlapped for a third of a second
    e.advance(2000);
    EXPECT_EQ(contacts.size(), 3u);
}

TEST_F(PhysicsTest, AFastThinBoxDoesNotPassThroughUnseen) {
    struct Case {
        const char* what;
        double w, h, vx, vy;        // the mover, starting at the origin
        double tx, ty, tw, th;      // the target
        double targetVx, targetVy;
    } cases[] = {
        {"5 high at 3000/s down onto a 5-unit box", 10, 5, 0, 3000, 0, 123, 5, 5, 0, 0},
        {"5 wide at 3000/s sideways", 5, 10, 3000, 0, 123, 0, 5, 5, 0, 0},
        {"5 high at 12000/s", 10, 5, 0, 12000, 0, 777, 5, 5, 0, 0},
        {"both at 3000/s towards each other", 10, 5, 0, 3000, 0, 601, 5, 5, 0, -3000},
        {"diagonal at 3000/s on both axes", 5, 5, 3000, 3000, 333, 333, 5, 5, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine eng(320, 480);
        std::vector<Contact> got;
        eng.physics().onBeginContact = [&](const Contact& ct) { got.push_back(ct); };
        eng.physics().start();
        Obj mover = engine::newRect(eng.sceneLayer(), 0, 0, c.w, c.h);
        Obj target = engine::newRect(eng.sceneLayer(), c.tx, c.ty, c.tw, c.th);
        BodyId m = eng.physics().addBody(mover, "mover", 1);
        BodyId t = eng.physics().addBody(target, "target", 2);
        eng.physics().setVelocity(m, c.vx, c.vy);
        eng.physics().setVelocity(t, c.targetVx, c.targetVy);
        eng.advance(300);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].idA, 1);
        EXPECT_EQ(got[0].idB, 2);
        // It really went through and out the other side.
        if (c.vy > 0) {
            EXPECT_GT(mover->y, target->y + 10);
        }
        if (c.vx > 0) {
            EXPECT_GT(mover->x, target->x + 10);
        }
    }
}

TEST_F(PhysicsTest, ContactsPushNothing) {
    Box a = box(0, 0, 10, 10, 1);
    Box b = box(100, 0, 10, 10, 2);
    p.setVelocity(a.body, 600, 30);
    e.advance(500);
    ASSERT_EQ(contacts.size(), 1u);
    double vx, vy;
    p.velocity(a.body, vx, vy);
    EXPECT_EQ(vx, 600);
    EXPECT_EQ(vy, 30);
    p.velocity(b.body, vx, vy);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
    // The object moved by velocity times time, straight through; the other did not move.
    EXPECT_NEAR(a.obj->x, 300, 1e-6);
    EXPECT_NEAR(a.obj->y, 15, 1e-6);
    EXPECT_EQ(b.obj->x, 100);
    EXPECT_EQ(b.obj->y, 0);
}

TEST_F(PhysicsTest, SeveralReportsInOneStepComeInCreationOrder) {
    for (int id = 1; id <= 4; ++id) box(200, 200, 10, 10, id);
    e.step();
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}));
}

TEST_F(PhysicsTest, OrderFollowsCreationNotReusedSlots) {
    Box x = box(0, 0, 10, 10, 1);
    box(100, 0, 10, 10, 2);
    box(200, 0, 10, 10, 3);
    p.removeBody(x.body);
    Box w = box(300, 0, 10, 10, 4);   // takes the freed slot of the first body
    EXPECT_FALSE(p.alive(x.body));
    EXPECT_TRUE(p.alive(w.body));
    EXPECT_NE(x.body, w.body);
    EXPECT_EQ(p.userId(x.body), 0);   // the stale id names nothing, not the new body
    EXPECT_EQ(p.object(x.body), nullptr);
    for (auto& child : e.sceneLayer()->children) child->x = 150;
    e.step();
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{2, 3}, {2, 4}, {3, 4}}));
}

TEST_F(PhysicsTest, WhatIsRemovedInsideAContactCallbackIsNotReportedAfterwards) {
    struct Case {
        const char* what;
        int victim;          // removed while the first report (1, 2) is handled
        bool removeObject;   // removeSelf on the object instead of removeBody
        std::vector<std::pair<int, int>> reports;
    } cases[] = {
        {"the third body", 3, false, {{1, 2}}},
        {"the second body", 2, false, {{1, 2}, {1, 3}}},
        {"the first body", 1, false, {{1, 2}, {2, 3}}},
        {"the third object", 3, true, {{1, 2}}},
        {"the second object", 2, true, {{1, 2}, {1, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine eng(320, 480);
        std::vector<std::pair<int, int>> got;
        std::vector<Box> boxes;
        for (int id = 1; id <= 3; ++id) {
            Obj o = engine::newRect(eng.sceneLayer(), 0, 0, 10, 10);
            boxes.push_back({o, eng.physics().addBody(o, "t", id)});
        }
        eng.physics().onBeginContact = [&](const Contact& ct) {
            got.emplace_back(ct.idA, ct.idB);
            if (got.size() == 1) {
                const Box& v = boxes[static_cast<std::size_t>(c.victim - 1)];
                if (c.removeObject)
                    v.obj->removeSelf();
                else
                    eng.physics().removeBody(v.body);
                // A body added meanwhile may take the freed slot; it must not inherit reports.
                eng.physics().addBody(engine::newRect(eng.sceneLayer(), 500, 500, 1, 1), "late", 9);
            }
        };
        eng.physics().start();
        eng.advance(200);
        EXPECT_EQ(got, c.reports);
    }
}

TEST_F(PhysicsTest, BoxesAreMeasuredInContentSpaceAndVelocityMovesTheObject) {
    Obj g = engine::newGroup(e.sceneLayer());
    g->x = 100;
    g->xScale = g->yScale = 2;
    Box inner = box(0, 0, 10, 10, 1, g);   // content box 90..110
    Box outer = box(120, 0, 10, 10, 2);    // 115..125: apart
    e.step();
    EXPECT_TRUE(contacts.empty());
    p.setVelocity(inner.body, 3, 0);       // parent units per second: moves 6 content units/s
    e.advance(1000);
    EXPECT_NEAR(inner.obj->x, 3, 1e-6);
    ASSERT_EQ(contacts.size(), 1u);        // content box reached 96..116
    EXPECT_EQ(contacts[0].objA, inner.obj);
    EXPECT_EQ(contacts[0].objB, outer.obj);
}

TEST_F(PhysicsTest, NothingMovesOrReportsUntilStartedAndStopForgetsOverlaps) {
    Engine eng(320, 480);
    int reports = 0;
    eng.physics().onBeginContact = [&](const Contact&) { ++reports; };
    Obj a = engine::newRect(eng.sceneLayer(), 0, 0, 10, 10);
    Obj b = engine::newRect(eng.sceneLayer(), 0, 0, 10, 10);
    BodyId ba = eng.physics().addBody(a, "a", 1);
    eng.physics().addBody(b, "b", 2);
    eng.physics().setVelocity(ba, 100, 0);
    eng.advance(100);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(a->x, 0);
    eng.physics().setVelocity(ba, 0, 0);
    eng.physics().start();
    eng.step();
    EXPECT_EQ(reports, 1);
    eng.physics().pause();
    eng.advance(100);
    eng.physics().start();
    eng.step();
    EXPECT_EQ(reports, 1);   // a pause keeps the overlap known
    eng.physics().stop();
    eng.physics().start();
    eng.step();
    EXPECT_EQ(reports, 2);   // a stop forgets it
}

}  // namespace
