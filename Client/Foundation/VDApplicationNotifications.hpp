#pragma once
// Notifications the application posts about its own life, in the default centre.

// Posted on the main thread when the application is about to quit, before its windows go.
inline constexpr const char *VDApplicationWillTerminateNotification =
    "NSApplicationWillTerminateNotification";

// Posted on the main thread once a quit has been decided, before the main loop ends: work
// that holds the loop (a nested wait) lets it go at once.
inline constexpr const char *VDApplicationWillQuitNotification = "VDApplicationWillQuit";
