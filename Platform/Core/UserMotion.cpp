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

// How long until work may go on; zero when it may go on now.
Clock::duration holdLeft()
{
    const Clock::rep last = lastStep.load(std::memory_order_relaxed);
    if (last == 0)
        return {};
    const Clock::rep now = nowTicks();
    const Clock::rep stillAt = last + ticks(stillAfter);
    const Clock::rep cappedAt = motionStart.load(std::memory_order_relaxed) + ticks(longestYield);
    const Clock::rep until = std::min(stillAt, cappedAt);
    return Clock::duration(until > now ? until - now : 0);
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

bool yielding()
{
    return holdLeft() > Clock::duration::zero();
}

void pauseWhileYielding(std::stop_token stop)
{
    // The main thread notes the motion; it must never sleep waiting for it to end.
    if (MainQueue::isMainThread())
        return;
    // Short naps, so a motion that ends early lets the work go on soon after.
    for (auto left = holdLeft(); left > Clock::duration::zero() && !stop.stop_requested(); left = holdLeft())
        std::this_thread::sleep_for(std::min<Clock::duration>(left, std::chrono::milliseconds(20)));
}

void whenStill(std::function<void()> fn)
{
    MainQueue::asyncWhenIdle([fn = std::move(fn)]() mutable {
        const auto left = holdLeft();
        if (left <= Clock::duration::zero()) {
            fn();
            return;
        }
        const double seconds = std::chrono::duration<double>(left).count();
        MainQueue::after(std::max(seconds, 0.001), [fn = std::move(fn)]() mutable { whenStill(std::move(fn)); });
    });
}

void reset()
{
    lastStep.store(0);
    motionStart.store(0);
}

} // namespace Platform::UserMotion
