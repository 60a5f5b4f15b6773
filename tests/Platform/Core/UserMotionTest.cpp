#include "Platform/Core/UserMotion.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace Platform;
using namespace std::chrono_literals;
using MotionClock = std::chrono::steady_clock;

namespace {

// Scroll steps every 30 ms on the main loop for `length`, as a fling's frames would come.
void moveViewFor(std::chrono::milliseconds length, MotionClock::time_point &lastStep)
{
    const auto end = MotionClock::now() + length;
    while (MotionClock::now() < end) {
        UserMotion::noteMotion();
        lastStep = MotionClock::now();
        OrvelleTest::runMainLoopFor(0.03);
    }
}

struct UserMotionTest : testing::Test {
    void SetUp() override { UserMotion::reset(); }
    void TearDown() override { UserMotion::reset(); }
};

} // namespace

TEST_F(UserMotionTest, WaitingWorkRunsOnceTheViewIsStillAndAtOnceWhenNothingMoves)
{
    std::atomic<bool> ranUnmoved{false};
    UserMotion::afterYield([&] { ranUnmoved = true; });
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ranUnmoved.load(); }, 5));

    MotionClock::time_point lastStep;
    std::atomic<bool> ran{false};
    MotionClock::time_point ranAt;
    UserMotion::noteMotion();
    UserMotion::afterYield([&] {
        ran = true;
        ranAt = MotionClock::now();
    });
    // A worker's read waits the same way.
    std::atomic<bool> readerWent{false};
    MotionClock::time_point readerWentAt;
    std::thread reader([&] {
        UserMotion::pauseWhileYielding();
        readerWentAt = MotionClock::now();
        readerWent = true;
    });
    moveViewFor(600ms, lastStep);
    EXPECT_FALSE(ran.load()) << "work ran while the view moved";
    EXPECT_FALSE(readerWent.load()) << "a reader went on while the view moved";
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ran.load() && readerWent.load(); }, 5));
    reader.join();
    EXPECT_GE(ranAt, lastStep + UserMotion::stillAfter - 5ms);
    EXPECT_GE(readerWentAt, lastStep + UserMotion::stillAfter - 5ms);
    // The main thread, which notes the motion, is never put to sleep by it.
    UserMotion::noteMotion();
    const auto before = MotionClock::now();
    UserMotion::pauseWhileYielding();
    EXPECT_LT(MotionClock::now() - before, UserMotion::stillAfter);
}

TEST_F(UserMotionTest, AMotionThatGoesOnHoldsBackgroundWorkOnlySoLongAndStillWorkToItsEnd)
{
    MotionClock::time_point lastStep;
    std::atomic<bool> ran{false};
    std::atomic<bool> filled{false};
    UserMotion::noteMotion();
    UserMotion::afterYield([&] { ran = true; });
    // What waits for a still view waits however long the motion lasts.
    UserMotion::whenStill([&] { filled = true; });
    moveViewFor(UserMotion::longestYield + 800ms, lastStep);
    EXPECT_TRUE(ran.load()) << "a long motion held the work back to its end";
    EXPECT_FALSE(UserMotion::yielding());
    EXPECT_TRUE(UserMotion::moving());
    EXPECT_FALSE(filled.load());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return filled.load(); }, 5));
    // A new motion after a still moment holds work back again.
    OrvelleTest::runMainLoopFor(0.3);
    UserMotion::noteMotion();
    EXPECT_TRUE(UserMotion::yielding());
}

// A click or a key holds background work back for a moment, but moves no view: what waits for
// a still view (far rows to fill) goes on at once.
TEST_F(UserMotionTest, AClickHoldsBackgroundWorkForAMomentWithoutMovingAView)
{
    const auto clicked = MotionClock::now();
    UserMotion::noteAction();
    EXPECT_GE(UserMotion::lastActionAt(), clicked);
    EXPECT_TRUE(UserMotion::yielding());
    EXPECT_FALSE(UserMotion::moving());
    std::atomic<bool> ran{false};
    std::atomic<bool> filled{false};
    MotionClock::time_point ranAt;
    UserMotion::afterYield([&] {
        ran = true;
        ranAt = MotionClock::now();
    });
    UserMotion::whenStill([&] { filled = true; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return filled.load(); }, 5));
    EXPECT_FALSE(ran.load()) << "background work ran right after the click";
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ran.load(); }, 5));
    EXPECT_GE(ranAt, clicked + UserMotion::stillAfter - 5ms);
}

// Once the user waits for the work (a view shows it is on its way), the click that asked holds
// it back no longer; a later click does again, and so does a moving view.
TEST_F(UserMotionTest, WorkTheUserAwaitsStepsAsideOnlyForLaterClicksAndMotion)
{
    const auto clicked = MotionClock::now();
    UserMotion::noteAction();
    UserMotion::noteWorkAwaited();
    EXPECT_FALSE(UserMotion::yielding());
    std::atomic<bool> ran{false};
    UserMotion::afterYield([&] { ran = true; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ran.load(); }, 5));
    // Work only a later click may use waits out the click all the same.
    std::atomic<bool> quiet{false};
    MotionClock::time_point quietAt;
    UserMotion::whenQuiet([&] {
        quiet = true;
        quietAt = MotionClock::now();
    });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quiet.load(); }, 5));
    EXPECT_GE(quietAt, clicked + UserMotion::stillAfter - 5ms);

    std::this_thread::sleep_for(2ms); // a later click has a later time
    UserMotion::noteAction();
    EXPECT_TRUE(UserMotion::yielding());
    UserMotion::noteWorkAwaited();
    UserMotion::noteMotion();
    EXPECT_TRUE(UserMotion::yielding());
    EXPECT_TRUE(UserMotion::moving());
}
