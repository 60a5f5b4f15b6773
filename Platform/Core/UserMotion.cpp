#include "Platform/Core/UserMotion.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <atomic>
#include <thread>

namespace Platform::UserMotion {

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds on the steady clock; 0 before any motion. Written by the main thread only.
std::atomic<Clock::rep> lastStep{0};
std::atomic<Clock::rep> motionStart{0};
// The same for clicks and keys: the last one, and the first of a run without a pause.
std::atomic<Clock::rep> lastAction{0};
std::atomic<Clock::rep> actionStart{0};
// The last click or key that the user then waited for the work to answer: it holds nothing back.
std::atomic<Clock::rep> actionsAwaited{0};

// The longest a waiting piece of work sleeps before it looks again.
constexpr std::chrono::milliseconds napLength{20};

Clock::rep nowTicks()
{
    return Clock::now().time_since_epoch().count();
}

Clock::rep ticks(std::chrono::milliseconds span)
{
    return std::chrono::duration_cast<Clock::duration>(span).count();
}

// How long a run of steps (or of clicks) holds work back from now: until `stillAfter` past its
// last step, or (capped) no longer than `longestYield` past its first; zero when it may go on.
Clock::duration holdOf(const std::atomic<Clock::rep> &last, const std::atomic<Clock::rep> &start, bool capped)
{
    const Clock::rep lastTick = last.load(std::memory_order_relaxed);
    if (lastTick == 0)
        return {};
    const Clock::rep now = nowTicks();
    Clock::rep until = lastTick + ticks(stillAfter);
    if (capped)
        until = std::min(until, start.load(std::memory_order_relaxed) + ticks(longestYield));
    return Clock::duration(until > now ? until - now : 0);
}

// What holds work back: the view's motion alone; motion and the clicks not awaited, for at most
// `longestYield`; or both until they end.
enum class Hold { Motion, Yield, Quiet };

// How long until the hold ends; zero when work may go on now.
Clock::duration holdLeft(Hold hold)
{
    const bool capped = hold == Hold::Yield;
    const auto motion = holdOf(lastStep, motionStart, capped);
    if (hold == Hold::Motion ||
        (hold == Hold::Yield &&
         lastAction.load(std::memory_order_relaxed) == actionsAwaited.load(std::memory_order_relaxed)))
        return motion;
    return std::max(motion, holdOf(lastAction, actionStart, capped));
}

// Notes a step of a run: a step after a still moment starts a new run.
void noteStep(std::atomic<Clock::rep> &last, std::atomic<Clock::rep> &start)
{
    const Clock::rep now = nowTicks();
    const Clock::rep previous = last.load(std::memory_order_relaxed);
    if (previous == 0 || now - previous >= ticks(stillAfter))
        start.store(now, std::memory_order_relaxed);
    last.store(now, std::memory_order_relaxed);
}

// Runs fn in an idle moment once holdLeft(hold) is zero.
void runOnceLeft(std::function<void()> fn, Hold hold)
{
    MainQueue::asyncWhenIdle([fn = std::move(fn), hold]() mutable {
        const auto left = holdLeft(hold);
        if (left <= Clock::duration::zero()) {
            fn();
            return;
        }
        // A click's hold may end early (the user then waits for this work): looked at again
        // soon. A moving view's is waited out in one nap.
        const bool clickHolds = left > holdOf(lastStep, motionStart, hold == Hold::Yield);
        const auto nap = clickHolds ? std::min<Clock::duration>(left, napLength) : left;
        const double seconds = std::chrono::duration<double>(nap).count();
        MainQueue::after(std::max(seconds, 0.001),
                         [fn = std::move(fn), hold]() mutable { runOnceLeft(std::move(fn), hold); });
    });
}

} // namespace

void noteMotion()
{
    noteStep(lastStep, motionStart);
}

void noteAction()
{
    noteStep(lastAction, actionStart);
}

void noteWorkAwaited()
{
    actionsAwaited.store(lastAction.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

std::chrono::steady_clock::time_point lastActionAt()
{
    return Clock::time_point(Clock::duration(lastAction.load(std::memory_order_relaxed)));
}

bool moving()
{
    return holdLeft(Hold::Motion) > Clock::duration::zero();
}

bool yielding()
{
    return holdLeft(Hold::Yield) > Clock::duration::zero();
}

void pauseWhileYielding(std::stop_token stop)
{
    // The main thread notes the motion; it must never sleep waiting for it to end.
    if (MainQueue::isMainThread())
        return;
    // Short naps, so a motion that ends early lets the work go on soon after.
    for (auto left = holdLeft(Hold::Yield); left > Clock::duration::zero() && !stop.stop_requested();
         left = holdLeft(Hold::Yield))
        std::this_thread::sleep_for(std::min<Clock::duration>(left, napLength));
}

void afterYield(std::function<void()> fn)
{
    runOnceLeft(std::move(fn), Hold::Yield);
}

void whenStill(std::function<void()> fn)
{
    runOnceLeft(std::move(fn), Hold::Motion);
}

void whenQuiet(std::function<void()> fn)
{
    runOnceLeft(std::move(fn), Hold::Quiet);
}

void reset()
{
    lastStep.store(0);
    motionStart.store(0);
    lastAction.store(0);
    actionStart.store(0);
    actionsAwaited.store(0);
}

} // namespace Platform::UserMotion
