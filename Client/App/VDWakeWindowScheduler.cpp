#include "Client/App/VDWakeWindowScheduler.hpp"

#include "Client/Foundation/GCDUtils.hpp"

VDUserSession::RepeatingScheduler VDWakeWindowScheduler()
{
    return [](double firstDelay, double interval, std::function<void()> fire) -> std::function<void()> {
        VDTimer timer = VDTimerCreate(
            false, firstDelay <= 0, {},
            [fire = std::move(fire)] {
                VDWaitAfterWake(VDPeriodicWorkWakeWindow);
                fire();
            },
            interval, VDPeriodicWorkLeeway);
        // The cancel call owns the timer: the session keeps it for as long as the timer runs.
        return [timer] { VDTimerCancel(timer); };
    };
}
