#pragma once
// Notifications the application posts about its own life, in the default centre.

// Posted on the main thread when the application is about to quit, before its windows go.
inline constexpr const char *VDApplicationWillTerminateNotification =
    "NSApplicationWillTerminateNotification";
