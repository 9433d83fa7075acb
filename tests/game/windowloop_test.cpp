// The loop's clock: readings of a monotonic clock turn into 60 Hz steps, exactly, and a long
// stall (a dragged window, a debugger, a tab in the background) costs at most a few steps, never
// seconds of game time in one frame.
#include <gtest/gtest.h>

#include "support/Driver.h"

namespace {

using testsupport::Driver;

constexpr std::int64_t kSecond = 1'000'000;   // us

class WindowLoop : public ::testing::Test {
protected:
    void SetUp() override {
        d.start();
        d.advance(500);
    }
    Driver d;
};

TEST_F(WindowLoop, ReadingsOfTheClockBecomeExactSixtyHertzSteps) {
    auto& r = d.runner();
    const std::int64_t t0 = 5 * kSecond;
    EXPECT_EQ(r.stepTo(t0), 0) << "the first reading only sets the origin";
    const std::int64_t game0 = d.now();
    int steps = 0;
    for (int i = 1; i <= 600; ++i) steps += r.stepTo(t0 + i * kSecond / 60);   // a frame every 1/60 s, rounded down
    EXPECT_EQ(steps, 600);
    EXPECT_EQ(d.now() - game0, 10'000) << "ten seconds of readings are ten seconds of game";
    // Readings closer together than a step carry their time over.
    const std::int64_t t1 = t0 + 10 * kSecond;
    for (std::int64_t us : {4000, 8000, 12000, 16000}) EXPECT_EQ(r.stepTo(t1 + us), 0) << us;
    EXPECT_EQ(r.usToNextStep(), 667);
    EXPECT_EQ(r.stepTo(t1 + 16667), 1);
}

TEST_F(WindowLoop, ALongStallCatchesUpAtMostAFewSteps) {
    auto& r = d.runner();
    std::int64_t t = 3 * kSecond;
    r.stepTo(t);
    for (std::int64_t stall : {kSecond / 2, 10 * kSecond, 3600 * kSecond}) {
        SCOPED_TRACE(stall);
        const std::int64_t game = d.now();
        t += stall;
        const int steps = r.stepTo(t);
        EXPECT_GE(steps, 1);
        EXPECT_LE(steps, 5);
        EXPECT_LE(d.now() - game, 5 * 17) << "not the stall's time in one frame";
        // From there the loop goes on at its pace, owing nothing.
        t += kSecond / 60 + 1;
        EXPECT_EQ(r.stepTo(t), 1);
    }
}

TEST_F(WindowLoop, AClockThatGoesBackStepsNothing) {
    auto& r = d.runner();
    r.stepTo(20 * kSecond);
    const std::int64_t game = d.now();
    EXPECT_EQ(r.stepTo(19 * kSecond), 0);
    EXPECT_EQ(r.stepTo(19 * kSecond + kSecond / 120), 0) << "the lost time is not owed";
    EXPECT_EQ(d.now(), game);
    EXPECT_EQ(r.stepTo(19 * kSecond + kSecond / 60 + 1), 1);
}

}  // namespace
