#pragma once
// Helpers on URLs and file locations. A file URL is held as its path; the general
// comparison (isEqualToURL) works on URL texts.

#include "Client/Foundation/DirectoryLocations.hpp"

#include <optional>
#include <string>
#include <vector>

namespace URLExtended {

// Equal texts; otherwise schemes and hosts equal ignoring case and paths equal exactly, and
// when either has a port, ports and queries equal too.
bool isEqualToURL(const std::string &url, const std::string &other);
// Both items exist and are the same file (device and inode), however their paths are written.
bool isEqualToFileURL(const std::string &path, const std::string &other);

std::string URLByReplacingLastPathComponentWith(const std::string &path, const std::string &name);
std::string URLByReplacingPathExtensionWith(const std::string &path, const std::string &extension);
std::string URLByAppendingPathComponent1(const std::string &path, const std::string &component1,
                                         const std::string &component2);
std::string URLByAppendingPathComponents(const std::string &path, const std::vector<std::string> &components);
std::string URLByDeletingPathComponents(const std::string &path, unsigned count);

// The item exists and is a folder (links followed).
bool isDirectory(const std::string &path);
// The item is, or lies inside, the standard folder (not created); false on any error.
bool isInDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind,
                   DirectoryLocations::SearchPathDomain domain);
bool isInUserDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind);
bool isInLocalDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind);
// In the user's Trash or a volume's Trash.
bool isInTrash(const std::string &path);

std::string parentURL(const std::string &path);
std::string parentDirName(const std::string &path);

} // namespace URLExtended
