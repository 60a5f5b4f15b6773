#pragma once
// Finds installed applications by bundle identifier in the install folder and the user's
// and the system's applications folders.

#include <map>
#include <optional>
#include <string>
#include <vector>

// Pattern → match mode: -1 the path starts with it, 0 contains it, 1 ends with it; case ignored.
using VDPathExclusions = std::map<std::string, int>;

// The bundle folders with that identifier, less those an exclusion matches; nullopt when
// none is found or no identifier is given.
std::optional<std::vector<std::string>>
VDAppURLsForBundleIdentifier(const std::optional<std::string> &identifier,
                             const VDPathExclusions &exclusions = {});
std::optional<std::vector<std::string>>
VDAppURLsForBundleIdentifier(const std::optional<std::string> &identifier, const VDPathExclusions &exclusions,
                             const std::vector<std::string> &roots);
