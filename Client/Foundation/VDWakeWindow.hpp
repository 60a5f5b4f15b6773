#pragma once
// When the machine last went to sleep and woke, and whether it is still inside a short
// window after waking (servers and the network are often not ready yet). The stamps are
// monotonic nanoseconds of the given clock, so time asleep does not count; 0 at start.

#include "Platform/Core/Clock.hpp"

#include <cstdint>
#include <functional>
#include <mutex>

class VDWakeWindow {
  public:
    // Blocks the calling thread for whole seconds.
    using Sleeper = std::function<void(std::uint64_t seconds)>;

    explicit VDWakeWindow(const Platform::Clock &clock = Platform::Clock::system(), Sleeper sleeper = {});

    void noteSleep();
    void noteWake();

    // Between a sleep and its wake, or less than windowSeconds after the wake.
    bool isWithinWakeWindow(double windowSeconds) const;

    // Inside the window: blocks for the window cut to whole seconds, once, without
    // testing again. Returns at once on the main thread.
    void waitAfterWake(double windowSeconds) const;

  private:
    std::uint64_t nowTicks() const;

    const Platform::Clock &clock_;
    Sleeper sleeper_;
    mutable std::mutex mutex_; // guards the two stamps
    std::uint64_t sleepStamp_ = 0;
    std::uint64_t wakeStamp_ = 0;
};
