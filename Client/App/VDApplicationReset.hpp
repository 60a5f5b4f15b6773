#pragma once
// The full reset: moves the program's state to the Trash and forgets its settings, keeping
// the install folder and its games, the machine identity and the sign-in cookie backup.

#include <functional>
#include <string>
#include <vector>

struct VDResetServices {
    std::function<void(const std::string &bundleIdentifier)> killAllRunningApps;
    std::function<void(const std::string &domain)> removePersistentDomain;
    // Logs its own success or failure; a failure does not stop the reset.
    std::function<void(const std::string &path)> moveToTrash;
    // Every website data record of the store view's own session; cookies too unless
    // keepCookies. `done` runs once the data is gone.
    std::function<void(bool keepCookies, std::function<void()> done)> removeWebsiteData;
};

// The real services: the workspace, the user defaults, the Trash and WebKit.
VDResetServices VDWiredResetServices();

// The items moved to the Trash, in order: the helper's cache, the web cache, the library
// lists, the session files and the data folder's sub-folders.
std::vector<std::string> VDResetTrashItems();

// `done` runs once everything is removed (the website data last, asynchronously).
void VDResetApplicationData(const VDResetServices &services, std::function<void()> done = {});
