/*
 * Exercises the repeating timers, the sleep and wake stamps, and the observer that feeds those
 * stamps. The timer tests run in real time and poll atomics that the handlers write. The wake
 * window tests install a hand-moved clock and a sleep callback that only records, so hours pass
 * without waiting. That clock and callback are set through free functions, so each of those tests
 * builds its ManualWakeWindow before it notes a sleep or asks about the window.
 */
#include "Client/Foundation/GCDUtils.hpp"

#include "Client/Foundation/VDSleepWakeObserver.hpp"
#include "tests/support/MainLoop.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

namespace {

// A wake window on a hand-moved clock whose sleeps are only recorded.
struct ManualWakeWindow {
    Platform::ManualClock clock;
    std::vector<std::uint64_t> sleeps;
    std::mutex mutex;

    ManualWakeWindow()
    {
        // The callback holds this, so the object must not move or be copied while installed. It
        // locks because VDWaitAfterWake calls it on worker threads.
        VDGCDUtilsInitialize(clock, [this](std::uint64_t seconds) {
            std::lock_guard lock(mutex);
            sleeps.push_back(seconds);
        });
    }
    // The members are destroyed only after this body, so the clock and the list are still alive
    // while the set-up is replaced.
    ~ManualWakeWindow() { VDGCDUtilsInitialize(); }
};

class ScriptedSleepSource : public Platform::Power::SleepSignalSource {
  public:
    explicit ScriptedSleepSource(std::function<void(bool)> *deliver) : deliver_(deliver) {}
    // Hands the observer's callback out to the test's own variable, which must outlive this
    // source. The test then plays the system by calling it with true for sleep and false for wake.
    void start(std::function<void(bool)> deliver) override { *deliver_ = std::move(deliver); }

  private:
    std::function<void(bool)> *deliver_;
};

} // namespace

TEST(GCDUtils, TimerFirstRunsAtOnceOrAfterOneInterval)
{
    for (bool wallClock : {true, false}) {
        for (bool fireNow : {true, false}) {
            SCOPED_TRACE(testing::Message() << "wall " << wallClock << " fireNow " << fireNow);
            // Run at once: an interval far longer than any delay of a loaded machine tells the
            // first run from one an interval later.
            const double interval = fireNow ? 30 : 0.3;
            std::atomic<int> runs{0};
            std::atomic<double> firstAfter{-1};
            const auto created = SteadyClock::now();
            auto timer = VDTimerCreate(
                wallClock, fireNow, {},
                [&] {
                    if (runs++ == 0)
                        firstAfter = std::chrono::duration<double>(SteadyClock::now() - created).count();
                },
                interval, 0.01);
            ASSERT_TRUE(timer);
            // The delayed case waits for a second run, which also shows that the timer repeats.
            ASSERT_TRUE(OrvelleTest::waitUntil([&] { return runs >= (fireNow ? 1 : 2); }));
            VDTimerCancel(timer);
            // At once means under 15 s of the 30 s interval. Delayed means at least 0.27 s of 0.3
            // s, which leaves a tenth for a timer that fires slightly early.
            if (fireNow) {
                EXPECT_LT(firstAfter.load(), interval / 2);
            }
            else
                EXPECT_GE(firstAfter.load(), interval * 0.9);
        }
    }
}

TEST(GCDUtils, CancelInsideTheHandlerAndRunsNeverOverlap)
{
    std::atomic<int> runs{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    VDTimer timer;
    std::mutex timerMutex;
    {
        // The first run may start before the assignment to timer is done. Holding the mutex across
        // the creation makes the handler wait for the finished value before it cancels.
        std::lock_guard lock(timerMutex);
        timer = VDTimerCreate(
            false, true, {},
            [&] {
                // The old value counts handlers that have entered and not yet left, so anything
                // above zero means two runs at the same time.
                if (inside++ > 0)
                    overlapped = true;
                std::this_thread::sleep_for(30ms); // longer than the interval
                --inside;
                if (++runs == 3) {
                    std::lock_guard lock(timerMutex);
                    VDTimerCancel(timer);
                }
            },
            0.005, 0);
    }
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return runs >= 3; }));
    // 100 ms is twenty intervals of 5 ms, so a timer that survived its cancel would push the count
    // past 3.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), 3);
    EXPECT_FALSE(overlapped.load());
}

TEST(GCDUtils, NilTimersAndBadIntervalsAreIgnored)
{
    VDTimer none;
    VDTimerReschedule(none, true, true, 10, 1);
    VDTimerSuspend(none);
    VDTimerResume(none);
    VDTimerCancel(none);
    EXPECT_FALSE(VDTimerCreate(
        true, true, {}, [] {}, 0, 0));
    EXPECT_FALSE(VDTimerCreate(true, true, {}, {}, 1, 0));
}

TEST(GCDUtils, WakeWindowFollowsTheStamps)
{
    ManualWakeWindow manual; // monotonic time starts at 1000 s
    struct Step {
        const char *what;
        std::function<void()> action;
        double window;
        bool within;
    };
    // The rows share one clock and one set of stamps, so their order matters. After waking, 10 s
    // is inside a window of 15 s, but 10 + 5 = 15 s is already outside: the end is exclusive.
    // While asleep even a window of 0 counts as inside.
    const Step steps[] = {
        {"before any sleep: the time alone counts", [] {}, 15, false},
        {"before any sleep, a window longer than the uptime", [] {}, 2000, true},
        {"asleep, whatever the window", [] { VDNoteSleep(); }, 0, true},
        {"asleep an hour later", [&] { manual.clock.advance(3600); }, 1, true},
        {"just woke", [] { VDNoteWake(); }, 15, true},
        {"10 s after waking", [&] { manual.clock.advance(10); }, 15, true},
        {"15 s after waking", [&] { manual.clock.advance(5); }, 15, false},
        {"20 s after waking", [&] { manual.clock.advance(5); }, 15, false},
    };
    for (const auto &step : steps) {
        step.action();
        EXPECT_EQ(VDIsWithinWakeWindow(step.window), step.within) << step.what;
    }
}

TEST(GCDUtils, WaitAfterWakeBlocksWorkersInsideTheWindowOnly)
{
    ManualWakeWindow manual;
    VDNoteSleep();
    VDNoteWake();
    VDWaitAfterWake(15); // the main thread is never held up
    EXPECT_TRUE(manual.sleeps.empty());

    // The join makes the recorded sleep visible here without the lock. 15.9 s is passed on as 15,
    // and the second worker, 16 s after the wake, is past its window and adds nothing.
    std::thread([] { VDWaitAfterWake(15.9); }).join();
    manual.clock.advance(16);
    std::thread([] { VDWaitAfterWake(15); }).join();
    EXPECT_EQ(manual.sleeps, std::vector<std::uint64_t>{15}); // whole seconds, only inside
}

TEST(GCDUtils, SleepAndWakeSignalsReachTheWakeWindow)
{
    ManualWakeWindow manual;
    std::function<void(bool)> deliver;
    auto observer = VDStartSleepWakeObserver(std::make_unique<ScriptedSleepSource>(&deliver));
    ASSERT_TRUE(deliver);
    deliver(true);
    // The signal takes effect through the main loop, so the test has to run it. A window of 0 is
    // inside only while asleep, which makes it a probe for the sleep state.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([] { return VDIsWithinWakeWindow(0); }));
    manual.clock.advance(7200);
    deliver(false);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([] { return !VDIsWithinWakeWindow(0); }));
    // Two hours passed on the clock during the sleep, yet 15 s still holds, because the window
    // counts from the wake and not from the sleep.
    EXPECT_TRUE(VDIsWithinWakeWindow(15));
    manual.clock.advance(15);
    EXPECT_FALSE(VDIsWithinWakeWindow(15));
}
