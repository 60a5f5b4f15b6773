#pragma once
// Paths of a game record that a server reply may set. A record's application, folder and
// disk image are later opened, launched and deleted, so a reply may only name them inside
// the program's own folders (the install folder, the data folder).

#include <filesystem>
#include <string>
#include <vector>

class VDServerPaths {
  public:
    // Whether the property holds a path of ours.
    static bool isPathProperty(const std::string &property);
    // Whether the path lies strictly inside one of the folders, ".." and links resolved.
    static bool isInsideFolders(const std::string &path, const std::vector<std::filesystem::path> &folders);
};
