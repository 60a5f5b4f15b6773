#include "Platform/Core/Timer.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"
#include "tests/support/MainLoop.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace Platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct RunLog {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    void note()
    {
        std::lock_guard lock(mutex);
        times.push_back(Clock::now());
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return times.size();
    }
};

// Cancel does not wait for a run under way; the timer lets go of its handler once none is.
// Handlers that capture the token tell so, and only then may the locals they use go.
struct TimerHandlersReleased {
    std::atomic<bool> released{false};
    std::shared_ptr<void> token{nullptr, [this](void *) { released = true; }};

    [[nodiscard]] bool await()
    {
        token.reset();
        return OrvelleTest::waitUntil([this] { return released.load(); });
    }
};

} // namespace

TEST(Timer, FirstRunIsAtOnceOrOneIntervalLaterThenRepeats)
{
    for (Timer::Clock clock : {Timer::Clock::Wall, Timer::Clock::Monotonic}) {
        for (bool fireNow : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "wall " << (clock == Timer::Clock::Wall) << " fireNow " << fireNow);
            const double interval = 0.15;
            RunLog log;
            const auto created = Clock::now();
            auto timer = Timer::create(
                clock, fireNow, {}, [&] { log.note(); }, interval, 0.01);
            ASSERT_TRUE(timer);
            ASSERT_TRUE(OrvelleTest::waitUntil([&] { return log.count() >= 3; }));
            timer->cancel();
            std::lock_guard lock(log.mutex);
            const auto first = std::chrono::duration<double>(log.times[0] - created).count();
            if (!fireNow) {
                EXPECT_GE(first, interval * 0.99);
            }
            // Never early: run i is due i intervals after creation (one more without fireNow).
            // Measured from creation, since a late first run under load says nothing of the rest.
            for (size_t i = 1; i < log.times.size(); ++i)
                EXPECT_GE(std::chrono::duration<double>(log.times[i] - created).count(),
                          interval * double(i + (fireNow ? 0 : 1)) * 0.99);
        }
    }
}

TEST(Timer, FireNowRunsAtOnceNotAnIntervalLater)
{
    // An interval far longer than any delay of a loaded machine tells the two apart.
    const double interval = 30;
    for (Timer::Clock clock : {Timer::Clock::Wall, Timer::Clock::Monotonic}) {
        RunLog log;
        const auto created = Clock::now();
        auto timer = Timer::create(
            clock, true, {}, [&] { log.note(); }, interval, 0.01);
        ASSERT_TRUE(timer);
        ASSERT_TRUE(OrvelleTest::waitUntil([&] { return log.count() >= 1; }));
        timer->cancel();
        std::lock_guard lock(log.mutex);
        EXPECT_LT(std::chrono::duration<double>(log.times[0] - created).count(), interval / 2);
    }
}

TEST(Timer, RunsOfOneTimerNeverOverlapAndRunOffTheMainThread)
{
    struct Counts {
        std::atomic<int> inside{0}, most{0}, runs{0};
        std::atomic<bool> onMain{false};
        std::atomic<bool> signalStack{true};
    };
    // Shared with the handler: a run under way when the timer is cancelled still ends after
    // the test has.
    auto counts = std::make_shared<Counts>();
    // The handler takes much longer than the interval: fires while it runs must coalesce.
    auto timer = Timer::create(
        Timer::Clock::Monotonic, true, {},
        [counts] {
            counts->most = std::max(counts->most.load(), ++counts->inside);
            counts->onMain = counts->onMain || MainQueue::isMainThread();
            // A crash here is reported from the thread's own signal stack.
            counts->signalStack = counts->signalStack && hasAlternateSignalStack();
            std::this_thread::sleep_for(30ms);
            --counts->inside;
            ++counts->runs;
        },
        0.005, 0);
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return counts->runs >= 5; }));
    timer->cancel();
    EXPECT_EQ(counts->most.load(), 1);
    EXPECT_FALSE(counts->onMain.load());
    EXPECT_TRUE(counts->signalStack.load());
}

TEST(Timer, BlockingHandlerDoesNotHoldUpOtherBackgroundTimers)
{
    TimerHandlersReleased handlers;
    std::atomic<bool> release{false};
    std::atomic<int> otherRuns{0};
    auto blocker = Timer::create(
        Timer::Clock::Monotonic, true, {},
        [&, token = handlers.token] {
            while (!release)
                std::this_thread::sleep_for(1ms);
        },
        60, 0);
    auto other = Timer::create(
        Timer::Clock::Monotonic, true, {}, [&, token = handlers.token] { ++otherRuns; }, 0.01, 0);
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return otherRuns >= 3; }));
    release = true;
    blocker->cancel();
    other->cancel();
    EXPECT_TRUE(handlers.await());
}

TEST(Timer, MainQueueHandlersRunOnTheMainThread)
{
    int runs = 0;
    bool allOnMain = true;
    auto timer = Timer::create(
        Timer::Clock::Wall, true, Timer::mainQueue(),
        [&] {
            ++runs;
            allOnMain = allOnMain && MainQueue::isMainThread();
        },
        0.01, 0);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return runs >= 3; }));
    timer->cancel();
    // Runs already queued on the main context must not start after cancel.
    const int atCancel = runs;
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(runs, atCancel);
    EXPECT_TRUE(allOnMain);
}

TEST(Timer, CancelAndDropFromInsideTheHandler)
{
    std::atomic<int> runs{0};
    std::shared_ptr<Timer> timer;
    std::mutex m;
    std::unique_lock hold(m); // keeps the handler from seeing the timer before it is stored
    timer = Timer::create(
        Timer::Clock::Monotonic, true, {},
        [&] {
            std::lock_guard lock(m);
            ++runs;
            timer->cancel();
            timer.reset(); // the handle goes while its handler is still running
        },
        0.01, 0);
    ASSERT_TRUE(timer);
    std::weak_ptr<Timer> watch = timer;
    hold.unlock();
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return runs >= 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(watch.expired());
}

TEST(Timer, DroppingTheLastReferenceStopsIt)
{
    auto runs = std::make_shared<std::atomic<int>>(0);
    auto timer = Timer::create(
        Timer::Clock::Monotonic, true, {}, [runs] { ++*runs; }, 0.01, 0);
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return *runs >= 1; }));
    timer.reset();
    std::this_thread::sleep_for(30ms); // a run already started may finish
    const int after = *runs;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(*runs, after);
    // Once cancelled the handler (and what it holds) is released.
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return runs.use_count() == 1; }));
}

TEST(Timer, SuspendNestsAndResumeFiresAPassedDeadline)
{
    std::atomic<int> runs{0};
    auto timer = Timer::create(
        Timer::Clock::Monotonic, false, {}, [&] { ++runs; }, 2, 0);
    timer->resume(); // unbalanced: ignored, the timer still runs once per interval
    timer->suspend();
    timer->suspend();
    std::this_thread::sleep_for(2050ms);
    EXPECT_EQ(runs.load(), 0);
    timer->resume();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), 0) << "still suspended once";
    const auto resumed = Clock::now();
    timer->resume();
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return runs >= 1; }));
    // The deadline passed long ago, so the run comes at once rather than an interval later
    // (an interval long beside the delays of a loaded machine).
    EXPECT_LT(Clock::now() - resumed, 1500ms);
    timer->cancel();
    timer->resume();
    timer->suspend();
}

TEST(Timer, RescheduleMovesStartAndIntervalAndWorksFromTheHandler)
{
    // As the periodic checks do: a short first interval, then a long one from the first run.
    TimerHandlersReleased handlers;
    std::atomic<int> runs{0};
    std::shared_ptr<Timer> timer;
    std::mutex m;
    {
        std::lock_guard hold(m);
        timer = Timer::create(
            Timer::Clock::Wall, false, {},
            [&, token = handlers.token] {
                std::lock_guard lock(m);
                ++runs;
                timer->reschedule(Timer::Clock::Wall, false, 3600, 30);
            },
            0.02, 30);
    }
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return runs >= 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(runs.load(), 1);

    // A long wait brought forward with fireNow; a bad interval leaves the schedule alone.
    timer->reschedule(Timer::Clock::Monotonic, true, std::nan(""), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs.load(), 1);
    timer->reschedule(Timer::Clock::Monotonic, true, 3600, 0);
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return runs >= 2; }));
    // The run just counted may still be rescheduling through the handle, under the lock.
    timer->cancel();
    EXPECT_TRUE(handlers.await());
}

TEST(Timer, RescheduleDropsARunTheOldScheduleMadeDueWhileTheHandlerRan)
{
    // The handler outlasts its short interval, so the old schedule has a run waiting when it
    // reschedules to a long one: that run must not follow at once.
    struct Shared {
        std::mutex mutex;
        std::shared_ptr<Timer> timer, probe;
        std::promise<void> probeDue;
        std::atomic<bool> probeQueued{false}, sawProbe{false};
        std::atomic<int> queued{0}, finished{0}, runs{0};
    };
    TimerHandlersReleased handlers;
    auto shared = std::make_shared<Shared>();
    // Counts each run handed to the queue and each that has wholly ended, follow-up included.
    Timer::Queue counting = [weak = std::weak_ptr<Shared>(shared)](std::function<void()> job) {
        if (auto held = weak.lock())
            ++held->queued;
        Timer::backgroundQueue()([weak, job = std::move(job)] {
            job();
            if (auto held = weak.lock())
                ++held->finished;
        });
    };
    {
        std::lock_guard hold(shared->mutex);
        shared->timer = Timer::create(
            Timer::Clock::Wall, false, counting,
            [raw = shared.get(), token = handlers.token] {
                std::lock_guard lock(raw->mutex);
                if (++raw->runs > 1)
                    return;
                // A probe due after the timer's next deadline: the scheduler reaches the two
                // in order, so once the probe is handed to its queue the timer's next run is
                // waiting behind this one.
                auto due = raw->probeDue.get_future();
                raw->probe = Timer::create(
                    Timer::Clock::Wall, false,
                    [raw](std::function<void()>) {
                        if (!raw->probeQueued.exchange(true))
                            raw->probeDue.set_value();
                    },
                    [] {}, 0.05, 0);
                raw->sawProbe = due.wait_for(60s) == std::future_status::ready;
                raw->timer->reschedule(Timer::Clock::Wall, false, 3600, 30);
            },
            0.02, 0);
    }
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return shared->finished >= 1; }));
    EXPECT_TRUE(shared->sawProbe.load());
    // A run following straight on is queued before the first one has ended.
    EXPECT_EQ(shared->queued.load(), 1);
    {
        std::lock_guard lock(shared->mutex);
        shared->timer->cancel();
        shared->probe->cancel();
    }
    EXPECT_TRUE(handlers.await());
    EXPECT_EQ(shared->runs.load(), 1);
}

TEST(Timer, RefusesUnusableIntervalsAndHandlers)
{
    for (double interval : {0.0, -1.0, 1e-12, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Timer::create(
                      Timer::Clock::Wall, true, {}, [] {}, interval, 0),
                  nullptr)
            << interval;
    }
    EXPECT_EQ(Timer::create(Timer::Clock::Wall, true, {}, nullptr, 1, 0), nullptr);
    auto timer = Timer::create(
        Timer::Clock::Wall, false, {}, [] {}, 1, -5);
    ASSERT_TRUE(timer) << "a negative leeway counts as none";
    timer->cancel();
}
