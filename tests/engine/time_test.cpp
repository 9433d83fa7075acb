// Virtual time: timers, tweens and ownership scopes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace {

using engine::Engine;
using engine::Obj;
using engine::Scope;
using engine::TweenProps;

// What fired, and what the clock read at that moment.
struct Fired {
    std::string what;
    std::int64_t at;
    // The defaulted comparison checks name and time together, so comparing whole logs tests order,
    // names and clock readings in one assertion.
    bool operator==(const Fired&) const = default;
};

// Lets a failed comparison print entries such as a@3 instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Fired& f) { return os << f.what << "@" << f.at; }

struct TimeTest : ::testing::Test {
    Engine e{320, 480};
    std::vector<Fired> log;
    // Builds a callback that copies the name but reads the clock when it runs, so the logged time
    // is the engine's reading at the moment of firing. It captures the fixture pointer and appends
    // to the shared log.
    auto rec(const std::string& what) {
        return [this, what] { log.push_back({what, e.now()}); };
    }
    // Filters the log down to one name, for tests where two timers interleave and their relative
    // order is not the point.
    std::vector<std::int64_t> timesOf(const std::string& what) const {
        std::vector<std::int64_t> out;
        for (const auto& f : log)
            if (f.what == what) out.push_back(f.at);
        return out;
    }
};

// ---------------------------------------------------------------- timers

TEST_F(TimeTest, StepsLandOnIntegerMillisecondsOfSixtyHertz) {
    // The expected time is computed from the step number with truncating division, giving 16, 33,
    // 50, 66 and so on. Adding a fixed 16 per step would drift: after three steps it would read 48
    // instead of 50.
    for (int n = 1; n <= 120; ++n) {
        e.step();
        ASSERT_EQ(e.now(), n * 1000 / 60) << "step " << n;
    }
    // From 2000 ms, 50 ms is exactly three steps, so the clock lands on 2050 with no remainder.
    e.advance(50);
    EXPECT_EQ(e.now(), 2050);
}

TEST_F(TimeTest, TimersAndTweenEndsInOneStepFireInDueOrderTiesInCreationOrder) {
    // Everything below falls inside the first step (0..16 ms).
    e.after(12, rec("c"));
    e.after(3, rec("a"));
    e.after(7, rec("b1"));
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    // The tween ends at 7 and is created between b1 and b3, so its place in the log shows that
    // timers and tween ends share one ordering rather than being processed as separate groups.
    e.tween(o, {.x = 5.0, .time = 7, .onComplete = rec("b2-tween")});
    e.after(7, rec("b3"));
    e.every(7, rec("b4-every"), 1);
    // Created last but due at 0, so due time has to win over creation order for it to be logged
    // first.
    e.after(0, rec("zero"));
    e.step();
    EXPECT_EQ(log, (std::vector<Fired>{{"zero", 0}, {"a", 3}, {"b1", 7}, {"b2-tween", 7},
                                       {"b3", 7}, {"b4-every", 7}, {"c", 12}}));
}

// The outer callback runs at 5, so its follow-ups fall due at 5+3=8, 5+4=9, 5+6=11 for the second
// repeat, and 5+6=11 for the tween. The tie at 11 goes to the repeating timer because it was
// created before the tween. Counting from the step's end at 16 would push them all out of this
// step.
TEST_F(TimeTest, ClockReadsTheDueTimeSoTimersStartedInsideACallbackCountFromThere) {
    e.after(5, [&] {
        log.push_back({"outer", e.now()});
        e.after(4, rec("inner-after"));
        e.every(3, rec("inner-every"), 2);
        e.tween(engine::newRect(e.root(), 0, 0, 1, 1), {.x = 1.0, .time = 6, .onComplete = rec("inner-tween")});
    });
    e.step();   // up to 16 ms: every follow-up is due within the same step
    EXPECT_EQ(log, (std::vector<Fired>{{"outer", 5}, {"inner-every", 8}, {"inner-after", 9},
                                       {"inner-every", 11}, {"inner-tween", 11}}));
    EXPECT_EQ(e.now(), 16);
}

TEST_F(TimeTest, TimerCancelledByAnEarlierCallbackOfTheSameStepNeverFires) {
    // The ids are declared up front because the cancelling callbacks capture them by reference.
    // Two of them are assigned only after their canceller is created, and are read when it fires
    // at 12.
    engine::TimerId laterDue = 0, tiedOneShot = 0, tiedRepeating = 0;
    // Created first but due later than the canceller.
    laterDue = e.after(9, rec("laterDue"));
    e.after(4, [&] { e.cancelTimer(laterDue); });
    // Same due time: the canceller was created first, so it runs first.
    e.after(12, [&] {
        e.cancelTimer(tiedOneShot);
        e.cancelTimer(tiedRepeating);
    });
    tiedOneShot = e.after(12, rec("tiedOneShot"));
    tiedRepeating = e.every(12, rec("tiedRepeating"));
    e.step();   // all of them fall inside the first step
    // The extra time would expose a repeating timer that skipped one firing but stayed scheduled.
    e.advance(500);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(e.timerActive(laterDue));
    EXPECT_FALSE(e.timerActive(tiedOneShot));
    EXPECT_FALSE(e.timerActive(tiedRepeating));
}

TEST_F(TimeTest, ARepeatingTimerMayCancelItselfFromItsOwnCallback) {
    // The callback needs its own id, which is known only once every() has returned, so it is
    // captured by reference and filled in before time moves.
    engine::TimerId id = 0;
    int count = 0;
    id = e.every(100, [&] {
        if (++count == 3) e.cancelTimer(id);
    });
    // Without the cancellation at 300, this advance would produce ten firings.
    e.advance(1000);
    EXPECT_EQ(count, 3);
}

TEST_F(TimeTest, CancelTwiceOrAfterFiringIsHarmlessAndTouchesNoOtherTimer) {
    auto fired = e.after(10, rec("fired"));
    auto cancelled = e.after(20, rec("cancelled"));
    auto other = e.after(300, rec("other"));
    e.cancelTimer(cancelled);
    e.cancelTimer(cancelled);
    // Moves past the due time of the first timer and leaves the third with 200 ms to go, so the
    // stale calls below run while an unrelated timer is still pending.
    e.advance(100);
    e.cancelTimer(fired);       // already fired and compacted away
    e.cancelTimer(cancelled);   // a third time, after compaction
    e.cancelTimer(987654);      // never existed
    e.pauseTimer(cancelled);
    e.resumeTimer(cancelled);
    EXPECT_TRUE(e.timerActive(other));
    // An id that no longer names a live timer reports no time left, even after the pause and
    // resume calls above.
    EXPECT_EQ(e.timeLeft(cancelled), 0);
    e.advance(300);
    EXPECT_EQ(log, (std::vector<Fired>{{"fired", 10}, {"other", 300}}));
}

// At 250 both timers are next due at 300, so both hold 50 ms. Resumed at 1250, they fire at 1300,
// and the repeating one then returns to its full interval: 1400, 1500. The 1000 ms spent paused
// produces no catch-up firings.
TEST_F(TimeTest, PauseKeepsTheTimeLeftAndResumeContinuesFromIt) {
    auto once = e.after(300, rec("once"));
    auto rep = e.every(100, rec("rep"));
    e.advance(250);
    EXPECT_EQ(timesOf("rep"), (std::vector<std::int64_t>{100, 200}));
    e.pauseTimer(once);
    e.pauseTimer(rep);
    e.pauseTimer(rep);   // twice: still 50 left, not recomputed
    EXPECT_EQ(e.timeLeft(once), 50);
    EXPECT_EQ(e.timeLeft(rep), 50);
    e.advance(1000);
    EXPECT_EQ(e.now(), 1250);
    EXPECT_EQ(e.timeLeft(once), 50);
    EXPECT_EQ(e.timeLeft(rep), 50);
    EXPECT_TRUE(e.timerActive(once));
    e.resumeTimer(once);
    e.resumeTimer(rep);
    // A second resume must not shift the due time again; the expected 1300 would fail if it did.
    e.resumeTimer(rep);
    e.advance(300);
    EXPECT_EQ(timesOf("once"), (std::vector<std::int64_t>{1300}));
    EXPECT_EQ(timesOf("rep"), (std::vector<std::int64_t>{100, 200, 1300, 1400, 1500}));
}

TEST_F(TimeTest, PausingInsideACallbackMeasuresFromTheDueTime) {
    auto rep = e.every(10, rec("rep"));
    e.after(15, [&] { e.pauseTimer(rep); });   // due 20 -> 5 left, though the step ends at 16
    e.step();
    EXPECT_EQ(e.timeLeft(rep), 5);
    e.advance(100);
    e.resumeTimer(rep);
    // The resume time is taken from the clock instead of written as a number, so the expectation
    // does not depend on which step the advance ended on. The first firing comes after the 5 ms
    // left, the next a full 10 ms later.
    std::int64_t resumedAt = e.now();
    e.advance(16);
    EXPECT_EQ(timesOf("rep"), (std::vector<std::int64_t>{10, resumedAt + 5, resumedAt + 15}));
}

TEST_F(TimeTest, RepeatingTimerFiresAtEachOfItsDueTimesOverALongAdvance) {
    struct Case {
        // The intervals cover several firings per step (1 and 7), periods around one step's length
        // (16 and 17), long periods, and an interval just beyond the requested advance (1000
        // against 999).
        std::int64_t interval, advance;
    } cases[] = {{100, 1000}, {250, 1000}, {7, 100}, {1, 50}, {16, 200}, {17, 200}, {1000, 999}};
    for (const auto& c : cases) {
        SCOPED_TRACE("every " + std::to_string(c.interval) + " over " + std::to_string(c.advance));
        // A fresh engine per case starts its clock at zero, which the expected multiples of the
        // interval rely on.
        Engine eng(320, 480);
        std::vector<std::int64_t> at;
        eng.every(c.interval, [&] { at.push_back(eng.now()); });
        eng.advance(c.advance);
        std::vector<std::int64_t> want;
        // The bound is the clock's actual reading, not the requested advance, because time moves
        // in whole steps and the two may differ.
        for (std::int64_t t = c.interval; t <= eng.now(); t += c.interval) want.push_back(t);
        EXPECT_EQ(at, want);
    }
}

TEST_F(TimeTest, EveryHundredMillisecondsOverOneSecondFiresTenTimes) {
    e.every(100, rec("tick"));
    e.advance(1000);
    EXPECT_EQ(e.now(), 1000);
    EXPECT_EQ(timesOf("tick"), (std::vector<std::int64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}));
}

TEST_F(TimeTest, IterationsLimitTheNumberOfFirings) {
    for (int iterations : {1, 3, 7}) {
        SCOPED_TRACE(iterations);
        Engine eng(320, 480);
        std::vector<std::int64_t> at;
        auto id = eng.every(50, [&] { at.push_back(eng.now()); }, iterations);
        // One second has room for twenty firings at 50 ms, so the limit is what stops the timer;
        // with 3 iterations the list is 50, 100, 150.
        eng.advance(1000);
        std::vector<std::int64_t> want;
        for (int k = 1; k <= iterations; ++k) want.push_back(50 * k);
        EXPECT_EQ(at, want);
        EXPECT_FALSE(eng.timerActive(id));
    }
}

// ---------------------------------------------------------------- tweens

TEST_F(TimeTest, TweenInterpolatesEveryPropertyLinearly) {
    Obj o = engine::newRect(e.root(), 0, 50, 10, 10);
    o->fill = {0, 0.5, 1};
    o->rotation = 90;
    e.tween(o, {.x = 100.0, .y = -50.0, .alpha = 0.0, .xScale = 3.0, .yScale = 0.0, .rotation = 0.0,
                .fill = engine::Color{1, 0.5, 0}, .time = 300});
    struct Sample {
        std::int64_t at;
        double f;
    } samples[] = {{50, 1.0 / 6}, {150, 0.5}, {200, 2.0 / 3}, {250, 5.0 / 6}};
    for (const auto& s : samples) {
        // Sample times are absolute while advance takes a duration, so the samples must stay in
        // ascending order.
        e.advance(s.at - e.now());
        SCOPED_TRACE(s.at);
        EXPECT_NEAR(o->x, 100 * s.f, 1e-9);
        EXPECT_NEAR(o->y, 50 - 100 * s.f, 1e-9);
        EXPECT_NEAR(o->alpha, 1 - s.f, 1e-9);
        EXPECT_NEAR(o->xScale, 1 + 2 * s.f, 1e-9);
        EXPECT_NEAR(o->yScale, 1 - s.f, 1e-9);
        EXPECT_NEAR(o->rotation, 90 - 90 * s.f, 1e-9);
        EXPECT_NEAR(o->fill.r, s.f, 1e-9);
        EXPECT_NEAR(o->fill.g, 0.5, 1e-9);
        EXPECT_NEAR(o->fill.b, 1 - s.f, 1e-9);
    }
    // Runs past the end at 300. The comparisons are now exact, since the finished tween must leave
    // the target values themselves, not a close interpolation.
    e.advance(100);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(o->alpha, 0);
    EXPECT_EQ(o->fill, (engine::Color{1, 0.5, 0}));
}

TEST_F(TimeTest, TweenLeavesUnsetPropertiesAlone) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    e.tween(o, {.x = 100.0, .time = 100});
    e.advance(50);
    o->y = 7;   // someone else moves it meanwhile
    o->alpha = 0.3;
    // The tween is still running here, so it would overwrite the outside changes to y and alpha if
    // it wrote back properties it was not given.
    e.advance(100);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(o->y, 7);
    EXPECT_EQ(o->alpha, 0.3);
}

TEST_F(TimeTest, CompletionRunsOnceAtTheEndTimeWithTheFinalValues) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    int calls = 0;
    // Minus one cannot be a real reading, so a completion that never ran shows up as a wrong
    // value.
    std::int64_t at = -1;
    double xAt = -1;
    // 110 ms is not a step boundary (steps at 100 and 116): the callback still reads 110.
    auto id = e.tween(o, {.x = 100.0, .time = 110, .onComplete = [&] {
                              ++calls;
                              at = e.now();
                              xAt = o->x;
                          }});
    e.advance(100);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(e.tweenActive(id));
    e.step();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(at, 110);
    EXPECT_EQ(xAt, 100);
    EXPECT_FALSE(e.tweenActive(id));
    e.advance(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(o->x, 100);
}

TEST_F(TimeTest, ZeroTimeTweenEndsAtTheNextStepWithFinalValues) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    int calls = 0;
    e.tween(o, {.alpha = 0.25, .time = 0, .onComplete = [&] { ++calls; }});
    e.step();
    EXPECT_EQ(o->alpha, 0.25);
    EXPECT_EQ(calls, 1);
}

TEST_F(TimeTest, CancelStopsTheTweenWhereItIsWithoutCompletion) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    int calls = 0;
    auto id = e.tween(o, {.x = 100.0, .time = 300, .onComplete = [&] { ++calls; }});
    // A second tween on the same object shows that cancelling works by id and not by target.
    auto other = e.tween(o, {.y = 30.0, .time = 300});
    e.advance(150);
    e.cancelTween(id);
    e.cancelTween(id);   // twice: harmless
    EXPECT_FALSE(e.tweenActive(id));
    EXPECT_TRUE(e.tweenActive(other));
    e.advance(1000);
    // Halfway through 300 ms x stands at 50, and it stays there instead of jumping to the end or
    // back to the start.
    EXPECT_EQ(o->x, 50);
    EXPECT_EQ(o->y, 30);
    EXPECT_EQ(calls, 0);
}

// Both tweens of the first object freeze at 50, half their duration, and neither completion runs,
// while the second object's tween carries on to 100.
TEST_F(TimeTest, CancelTweensOfStopsOnlyThatTargetsTweens) {
    Obj a = engine::newRect(e.root(), 0, 0, 10, 10);
    Obj b = engine::newRect(e.root(), 0, 0, 10, 10);
    int done = 0;
    e.tween(a, {.x = 100.0, .time = 100, .onComplete = [&] { ++done; }});
    e.tween(a, {.y = 100.0, .time = 100, .onComplete = [&] { ++done; }});
    e.tween(b, {.x = 100.0, .time = 100});
    e.advance(50);
    e.cancelTweensOf(a);
    e.advance(100);
    EXPECT_EQ(a->x, 50);
    EXPECT_EQ(a->y, 50);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(done, 0);
}

TEST_F(TimeTest, DelayedTweenWaitsAndTakesItsStartValuesWhenTheDelayEnds) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    std::int64_t at = -1;
    e.tween(o, {.x = 100.0, .time = 200, .delay = 100, .onComplete = [&] { at = e.now(); }});
    e.advance(50);
    EXPECT_EQ(o->x, 0);
    o->x = 20;   // moved before the tween starts: it starts from here
    e.advance(50);
    EXPECT_EQ(o->x, 20);
    // At 200 the tween is halfway through its own 200 ms: 20 + (100 - 20) * 0.5 = 60. Had the
    // start value been captured at creation, this would read 50.
    e.advance(100);
    EXPECT_NEAR(o->x, 60, 1e-9);
    e.advance(100);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(at, 300);
}

// Paused at 100 with half the duration left and resumed at 400, the tween ends at 500. At 450 it
// is three quarters done, so x is 75. The doubled pause and resume calls must not add to the
// shift.
TEST_F(TimeTest, PauseAndResumeShiftTheTweenByThePausedTime) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    std::int64_t at = -1;
    auto id = e.tween(o, {.x = 100.0, .time = 200, .onComplete = [&] { at = e.now(); }});
    e.advance(100);
    e.pauseTween(id);
    e.pauseTween(id);
    EXPECT_TRUE(e.tweenActive(id));
    e.advance(300);
    EXPECT_EQ(o->x, 50);
    e.resumeTween(id);
    e.resumeTween(id);
    e.advance(50);
    EXPECT_NEAR(o->x, 75, 1e-9);
    e.advance(50);
    EXPECT_EQ(o->x, 100);
    EXPECT_EQ(at, 500);
}

TEST_F(TimeTest, PausingADelayedTweenShiftsItsStart) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    auto id = e.tween(o, {.x = 100.0, .time = 100, .delay = 100});
    e.advance(50);
    e.pauseTween(id);
    e.advance(200);
    e.resumeTween(id);   // 50 of the delay left: starts at 300, ends at 400
    e.advance(50);
    EXPECT_EQ(o->x, 0);
    e.advance(50);
    EXPECT_NEAR(o->x, 50, 1e-9);
    e.advance(50);
    EXPECT_EQ(o->x, 100);
}

// Covers two ways of losing a target: one object is removed but still held by the test, the other
// loses its last reference right as its tween's delay runs out. Both tweens must drop out without
// touching a missing object.
TEST_F(TimeTest, TweenWhoseTargetWasRemovedOrFreedDoesNotCrash) {
    Obj kept = engine::newRect(e.root(), 0, 0, 10, 10);
    Obj freed = engine::newRect(e.root(), 0, 0, 10, 10);
    auto a = e.tween(kept, {.x = 100.0, .time = 100});
    auto b = e.tween(freed, {.x = 100.0, .time = 100, .delay = 50});
    e.advance(50);
    kept->removeSelf();
    freed->removeSelf();
    freed.reset();   // the tree held the only other reference
    e.advance(200);
    EXPECT_FALSE(e.tweenActive(a));
    EXPECT_FALSE(e.tweenActive(b));
    EXPECT_FALSE(kept->alive());
}

// ---------------------------------------------------------------- scopes

TEST_F(TimeTest, DestroyingAScopeCancelsItsTimersTweensAndListeners) {
    Obj o = engine::newRect(e.root(), 0, 0, 10, 10);
    auto scope = std::make_unique<Scope>(e);
    int scoped = 0, global = 0;
    // The returned callback refers to the counter passed in, not to a copy, so one helper serves
    // both the scoped and the global count.
    auto count = [&](int& n) { return [&n] { ++n; }; };
    scope->after(100, count(scoped));
    scope->every(10, count(scoped));
    auto tw = scope->tween(o, {.x = 100.0, .time = 100, .onComplete = count(scoped)});
    scope->onKey([&](const engine::KeyEvent&) { ++scoped; return false; });
    scope->onSystem([&](engine::SystemEvent) { ++scoped; });
    scope->onEvent("ping", [&](const engine::Payload&) { ++scoped; });
    scope->onFrame(count(scoped));
    // The same on the global scope: they keep running.
    e.after(100, count(global));
    e.onKey([&](const engine::KeyEvent&) { ++global; return false; });
    e.onSystem([&](engine::SystemEvent) { ++global; });
    e.onEvent("ping", [&](const engine::Payload&) { ++global; });

    e.advance(50);
    ASSERT_GT(scoped, 0);
    double xWhenDestroyed = o->x;
    // Cleared just before destruction, so any later nonzero count can only come from a callback
    // that outlived its scope.
    scoped = 0;
    scope.reset();
    EXPECT_FALSE(e.tweenActive(tw));
    e.advance(500);
    e.key({"back", "down"});
    e.system(engine::SystemEvent::Suspend);
    e.emit("ping");
    EXPECT_EQ(scoped, 0);
    // One each from the timer, the key listener, the system listener and the event listener.
    EXPECT_EQ(global, 4);
    EXPECT_EQ(o->x, xWhenDestroyed);
}

TEST_F(TimeTest, ScopeDestroyedByItsOwnCallbackStopsTheRestOfTheStep) {
    auto scope = std::make_unique<Scope>(e);
    scope->after(5, [&] {
        log.push_back({"first", e.now()});
        // Destroys the scope while one of its own callbacks is still running. The pointer is
        // captured by reference and stays in the test body, so the callback can reset it.
        scope.reset();
    });
    scope->after(6, rec("second"));   // same step, later: must never run
    scope->onFrame(rec("frame"));
    e.after(7, rec("global"));
    e.advance(100);
    // No frame entry appears even for the first step, so frame callbacks run after that step's
    // timers, by which time the scope is gone.
    EXPECT_EQ(log, (std::vector<Fired>{{"first", 5}, {"global", 7}}));
}

// Unlike destruction, cancelling everything leaves the scope able to own new timers; the new one
// fires at its normal time of 20.
TEST_F(TimeTest, CancelAllKeepsTheScopeUsable) {
    Scope scope(e);
    scope.after(10, rec("old"));
    scope.cancelAll();
    scope.after(20, rec("new"));
    e.advance(100);
    EXPECT_EQ(log, (std::vector<Fired>{{"new", 20}}));
}

TEST_F(TimeTest, LateCallbackFindsARemovedObjectDeadNotFreed) {
    Obj group = engine::newGroup(e.root());
    Obj child = engine::newRect(group, 0, 0, 10, 10);
    // A weak reference observes the group without keeping it alive, which a second strong handle
    // would do.
    std::weak_ptr<engine::DisplayObject> weakGroup = group;
    // Both flags start at the opposite of the expected result, so the test fails if the callbacks
    // do not run.
    bool groupGoneOrDead = false, childAlive = true;
    // A callback holds the child, as a scene's closures do; its group is removed and freed
    // before the callback runs. Everything the callback does must stay on live memory.
    e.after(100, [&, child] {
        childAlive = child->alive();
        engine::Affine t = child->worldTransform();
        (void)t;
        (void)child->contains(0, 0);
        (void)child->effectivelyVisible();
        // The child has already lost its group, so reordering and removing it again must be
        // tolerated.
        child->toFront();
        child->removeSelf();
        child->x += 1;
    });
    e.after(100, [&] {
        Obj g = weakGroup.lock();
        // Either outcome is accepted: the group may be freed, or still held somewhere but marked
        // dead.
        groupGoneOrDead = !g || !g->alive();
    });
    e.advance(50);
    group->removeSelf();
    group.reset();
    e.advance(100);
    EXPECT_TRUE(groupGoneOrDead);
    EXPECT_FALSE(childAlive);
    EXPECT_EQ(e.root()->numChildren(), 3u);   // the three layers only
}

}  // namespace
