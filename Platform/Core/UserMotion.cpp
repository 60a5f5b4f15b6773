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

Clock::rep nowTicks()
{
    return Clock::now().time_since_epoch().count();
}

Clock::rep ticks(std::chrono::milliseconds span)
{
    return std::chrono::duration_cast<Clock::duration>(span).count();
}

// How long until the view counts as still, or until work may go on in spite of the motion
// (capped); zero when it may now.
Clock::duration holdLeft(bool capped)
{
    const Clock::rep last = lastStep.load(std::memory_order_relaxed);
    if (last == 0)
        return {};
    const Clock::rep now = nowTicks();
    Clock::rep until = last + ticks(stillAfter);
    if (capped)
        until = std::min(until, motionStart.load(std::memory_order_relaxed) + ticks(longestYield));
    return Clock::duration(until > now ? until - now : 0);
}

// Runs fn in an idle moment once holdLeft(capped) is zero.
void runOnceLeft(std::function<void()> fn, bool capped)
{
    MainQueue::asyncWhenIdle([fn = std::move(fn), capped]() mutable {
        const auto left = holdLeft(capped);
        if (left <= Clock::duration::zero()) {
            fn();
            return;
        }
        const double seconds = std::chrono::duration<double>(left).count();
        MainQueue::after(std::max(seconds, 0.001),
                         [fn = std::move(fn), capped]() mutable { runOnceLeft(std::move(fn), capped); });
    });
}

} // namespace

void noteMotion()
{
    const Clock::rep now = nowTicks();
    const Clock::rep last = lastStep.load(std::memory_order_relaxed);
    // A step after a still moment starts a new motion.
    if (last == 0 || now - last >= ticks(stillAfter))
        motionStart.store(now, std::memory_order_relaxed);
    lastStep.store(now, std::memory_order_relaxed);
}

bool moving()
{
    return holdLeft(false) > Clock::duration::zero();
}

bool yielding()
{
    return holdLeft(true) > Clock::duration::zero();
}

void pauseWhileYielding(std::stop_token stop)
{
    // The main thread notes the motion; it must never sleep waiting for it to end.
    if (MainQueue::isMainThread())
        return;
    // Short naps, so a motion that ends early lets the work go on soon after.
    for (auto left = holdLeft(true); left > Clock::duration::zero() && !stop.stop_requested(); left = holdLeft(true))
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
}

void afterYield(std::function<void()> fn)
{
    runOnceLeft(std::move(fn), true);
}

void whenStill(std::function<void()> fn)
{
    runOnceLeft(std::move(fn), false);
}

void reset()
{
    lastStep.store(0);
    motionStart.store(0);
}

} // namespace Platform::UserMotion
