#pragma once
// The time source of rules that depend on the time (throttles, expiry, "older than"), so
// that tests can set the time instead of waiting for it.

#include "Platform/Core/Value.hpp"

#include <chrono>
#include <mutex>

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time; may jump when the user or NTP sets the clock.
    virtual Date now() const = 0;
    // Seconds from an arbitrary origin that never goes backwards; for intervals.
    virtual double monotonicSeconds() const = 0;

    // The process's real clock.
    static Clock &system();
};

class SystemClock final : public Clock {
public:
    Date now() const override { return Date::now(); }
    double monotonicSeconds() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

inline Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

// A clock that moves only when told; both readings advance together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{1'700'000'000.0}) : now_(start) {}

    Date now() const override
    {
        std::lock_guard lock(mutex_);
        return now_;
    }
    double monotonicSeconds() const override
    {
        std::lock_guard lock(mutex_);
        return monotonic_;
    }

    void advance(double seconds)
    {
        std::lock_guard lock(mutex_);
        now_.secondsSince1970 += seconds;
        monotonic_ += seconds;
    }
    // Sets the wall clock only, as a clock change does; the monotonic reading stays.
    void setNow(Date date)
    {
        std::lock_guard lock(mutex_);
        now_ = date;
    }

private:
    mutable std::mutex mutex_;
    Date now_;
    double monotonic_ = 1000.0;
};

} // namespace Platform
