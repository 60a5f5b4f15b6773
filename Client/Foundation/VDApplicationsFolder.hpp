#pragma once
// The applications folder a game or program goes into unless the user chooses another: the
// system's for an administrator who can write it, else the user's own (made when missing).
// Root can write anywhere, so a folder it made by default would land outside its home (and
// outside any home a caller set up for it): it gets its home's folder like anyone.

#include <functional>
#include <optional>
#include <string>

struct VDApplicationsFolderUser {
    std::function<bool()> isAdminUser; // VDIsAdminUser when empty
    std::function<bool()> isRootUser;  // an effective user id of 0 when empty
};

// nullopt when no folder could be made.
std::optional<std::string> VDDefaultApplicationsFolder(const VDApplicationsFolderUser &user = {});
