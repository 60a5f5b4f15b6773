/*
 * Forwards timer calls to the platform timer and sleep and wake notes to one wake window shared by
 * the process. The window is made on first use or by VDGCDUtilsInitialize(), and a mutex guards
 * the pointer to it, not the calls made on it.
 */
#include "Client/Foundation/GCDUtils.hpp"

#include <mutex>

namespace {

std::mutex windowMutex;
std::shared_ptr<VDWakeWindow> wakeWindow;

// Returns a reference of the caller's own, taken under the lock and used after it is released. A
// thread blocked in VDWaitAfterWake() therefore does not hold up VDNoteSleep() here, and its
// window stays alive if another replaces it.
std::shared_ptr<VDWakeWindow> currentWakeWindow()
{
    std::lock_guard lock(windowMutex);
    if (!wakeWindow)
        wakeWindow = std::make_shared<VDWakeWindow>();
    return wakeWindow;
}

Platform::Timer::Clock timerClock(bool wallClock)
{
    return wallClock ? Platform::Timer::Clock::Wall : Platform::Timer::Clock::Monotonic;
}

} // namespace

void VDGCDUtilsInitialize()
{
    // Monotonic ticks are nanoseconds on this system: the timebase is always 1/1, so the
    // timebase line is never logged.
    std::lock_guard lock(windowMutex);
    // Replaces a window made earlier; sleeps and wakes noted on that one are not passed on.
    wakeWindow = std::make_shared<VDWakeWindow>();
}

void VDGCDUtilsInitialize(const Platform::Clock &clock, VDWakeWindow::Sleeper sleeper)
{
    std::lock_guard lock(windowMutex);
    wakeWindow = std::make_shared<VDWakeWindow>(clock, std::move(sleeper));
}

VDTimer VDTimerCreate(bool wallClock, bool fireNow, Platform::Timer::Queue queue,
                      Platform::Timer::Handler handler, double intervalSeconds, double leewaySeconds)
{
    return Platform::Timer::create(timerClock(wallClock), fireNow, std::move(queue), std::move(handler),
                                   intervalSeconds, leewaySeconds);
}

void VDTimerReschedule(const VDTimer &timer, bool wallClock, bool fireNow, double intervalSeconds,
                       double leewaySeconds)
{
    // VDTimerCreate() may have returned nullptr, so this and the calls below do nothing for a null
    // timer. The queue and handler are not passed again, only the clock and the timing.
    if (timer)
        timer->reschedule(timerClock(wallClock), fireNow, intervalSeconds, leewaySeconds);
}

void VDTimerCancel(const VDTimer &timer)
{
    if (timer)
        timer->cancel();
}

void VDTimerSuspend(const VDTimer &timer)
{
    if (timer)
        timer->suspend();
}

void VDTimerResume(const VDTimer &timer)
{
    if (timer)
        timer->resume();
}

void VDNoteSleep()
{
    currentWakeWindow()->noteSleep();
}

void VDNoteWake()
{
    currentWakeWindow()->noteWake();
}

bool VDIsWithinWakeWindow(double windowSeconds)
{
    return currentWakeWindow()->isWithinWakeWindow(windowSeconds);
}

void VDWaitAfterWake(double windowSeconds)
{
    currentWakeWindow()->waitAfterWake(windowSeconds);
}
