#pragma once
// Repeating timers for the periodic work of both programs, and the process-wide wake
// window that such work consults before it talks to servers.

#include "Client/Foundation/VDWakeWindow.hpp"
#include "Platform/Core/Timer.hpp"

#include <memory>

using VDTimer = std::shared_ptr<Platform::Timer>;

// Sets up the process-wide wake window on the system clock. Tests pass their own clock
// and sleeper (the clock must outlive the window's use).
void VDGCDUtilsInitialize();
void VDGCDUtilsInitialize(const Platform::Clock &clock, VDWakeWindow::Sleeper sleeper);

// A running repeating timer; nullptr when none could be made (an interval that is not a
// positive number of seconds, no handler). wallClock: time asleep counts. fireNow: the
// first run is at once, else one interval from now. An empty queue runs the handler on
// background workers. The caller owns the timer; dropping the last reference cancels it.
VDTimer VDTimerCreate(bool wallClock, bool fireNow, Platform::Timer::Queue queue,
                      Platform::Timer::Handler handler, double intervalSeconds, double leewaySeconds);
void VDTimerReschedule(const VDTimer &timer, bool wallClock, bool fireNow, double intervalSeconds,
                       double leewaySeconds);
void VDTimerCancel(const VDTimer &timer);
// Suspend and resume must be balanced.
void VDTimerSuspend(const VDTimer &timer);
void VDTimerResume(const VDTimer &timer);

// Called by the will-sleep and did-wake observers. Before VDGCDUtilsInitialize these
// work on the system clock.
void VDNoteSleep();
void VDNoteWake();
bool VDIsWithinWakeWindow(double windowSeconds);
// Blocks a worker thread for the window's whole seconds inside the window; never blocks
// the main thread.
void VDWaitAfterWake(double windowSeconds);
