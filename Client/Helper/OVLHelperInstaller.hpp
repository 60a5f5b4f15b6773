#pragma once
// The helper's own copy in <data>/OrvelleNet/Helper, refreshed from the copy inside the
// main application whenever that one is of a newer build.

#include <optional>
#include <string>

// The installed copy is replaced when it is missing (empty version), carries a dotted
// version, or has a smaller integer build number than our own.
bool OVLInstalledHelperNeedsUpdate(const std::string &ownVersion, const std::string &installedVersion);

// Copies the running bundle when the rule asks for it; the installed bundle's path, or
// nullopt when it could not be made.
std::optional<std::string> OVLCopyAppToInstallLocation(const std::string &runningBundlePath);
