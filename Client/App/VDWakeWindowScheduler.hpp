#pragma once
// The user session's repeating metrics timer on the timer utilities: a monotonic timer on
// the background workers whose every run first waits out the 15 s after a wake (the
// network is often not back yet), then fires. The session hands the real work to the
// main thread itself.

#include "Client/Server/VDUserSession.hpp"

inline constexpr double VDPeriodicWorkWakeWindow = 15;
inline constexpr double VDPeriodicWorkLeeway = 30;

// firstDelay 0 fires at once, any other value one interval from now.
VDUserSession::RepeatingScheduler VDWakeWindowScheduler();
