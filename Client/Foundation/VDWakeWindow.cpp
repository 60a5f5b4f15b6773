/*
 * Stamps each sleep and wake from one monotonic clock, and judges the window by comparing the two
 * stamps first and the current time second.
 */
#include "Client/Foundation/VDWakeWindow.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <chrono>
#include <thread>

namespace {

std::uint64_t toNanoseconds(double seconds)
{
    // A negative or NaN value fails the comparison and gives 0, so neither reaches the conversion
    // to unsigned.
    return seconds > 0 ? std::uint64_t(seconds * 1'000'000'000.0) : 0;
}

} // namespace

VDWakeWindow::VDWakeWindow(const Platform::Clock &clock, Sleeper sleeper)
    : clock_(clock), sleeper_(std::move(sleeper))
{
    if (!sleeper_)
        sleeper_ = [](std::uint64_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
}

std::uint64_t VDWakeWindow::nowTicks() const
{
    return toNanoseconds(clock_.monotonicSeconds());
}

void VDWakeWindow::noteSleep()
{
    const auto now = nowTicks();
    std::lock_guard lock(mutex_);
    sleepStamp_ = now;
}

void VDWakeWindow::noteWake()
{
    const auto now = nowTicks();
    std::lock_guard lock(mutex_);
    wakeStamp_ = now;
}

bool VDWakeWindow::isWithinWakeWindow(double windowSeconds) const
{
    const auto now = nowTicks();
    std::lock_guard lock(mutex_);
    // With a wake at 100 s and a window of 30 s, 129 s is inside and 130 s is not.
    if (wakeStamp_ < sleepStamp_)
        return true; // asleep, or the wake has not been announced yet
    // Ticks are nanoseconds here, so the timebase is 1/1.
    return now < wakeStamp_ + toNanoseconds(windowSeconds);
}

void VDWakeWindow::waitAfterWake(double windowSeconds) const
{
    if (Platform::MainQueue::isMainThread())
        return;
    // The mutex is free again before the sleeper runs, so new stamps can be noted meanwhile; 2.9
    // blocks for 2 s.
    if (isWithinWakeWindow(windowSeconds))
        sleeper_(std::uint64_t(windowSeconds > 0 ? windowSeconds : 0));
}
