#pragma once
// The application's answers about quitting and reopening. Until the launch chain is
// complete every quit goes through at once; afterwards the first request is handed to the
// main window (which may warn) and only a request after its warnings goes through.

#include <functional>

inline constexpr const char *VDApplicationShouldTerminateNotification = "VDApplicationShouldTerminate";
inline constexpr const char *VDApplicationShouldHandleReopenNotification = "VDApplicationShouldHandleReopen";
inline constexpr const char *VDClearDockIconBadgeNotification = "VDClearDockIconBadge";

enum class VDTerminateReply { Cancel = 0, Now = 1 };

// Posts "VDApplicationShouldTerminate" when it answers Cancel.
VDTerminateReply VDApplicationShouldTerminate(bool launchChainComplete, bool quitWarningsDisplayed);

// Pauses the downloads, cancels the store calls, stores "AppFirstLaunch" = "1", synchronises
// and logs. The helper keeps running.
void VDApplicationWillTerminate();

// "activate" while running: with no window shown the main window is asked to come back;
// the Dock badge is cleared either way.
void VDApplicationShouldHandleReopen(bool hasVisibleWindows);

// SIGTERM and SIGINT quit the application without warnings (its shutdown runs
// VDApplicationWillTerminate). Main thread; `quit` runs on the main loop.
void VDInstallTerminationSignals(std::function<void()> quit);
