#pragma once
// Deletes a tree by descriptor, one folder at a time, as every deletion of a tree here does:
// a link goes itself and is never followed, and nothing on another file system mounted
// inside the tree is touched, a bind mount of the same disk included. Such a mount stays
// with everything on it, and so do the folders that lead to it; everything else goes.

#include <filesystem>
#include <string>
#include <vector>

namespace Platform::TreeRemoval {

struct Outcome {
    // The mounts that stayed, each named by the removed item's name followed by the names below it.
    std::vector<std::filesystem::path> keptMounts;
    // errno of the first item that could not go, beyond the folders that hold a kept mount;
    // 0 when nothing else stayed.
    int error = 0;

    bool complete() const { return error == 0 && keptMounts.empty(); }
};

struct Options {
    // Folders of the user's own get their owner's read, write and search bits first, so that
    // a tree locked read-only goes too.
    bool unlockFolders = false;
};

// The item at `path` and everything below it; a missing item is nothing to do. The item's
// own file system is that of the folder holding it: an item that is itself a mount stays.
Outcome remove(const std::filesystem::path &path, Options options = {});
// The same for the entry `name` of the open folder `parent`; `shownAs` names the entry in
// keptMounts.
Outcome removeAt(int parent, const std::string &name, const std::filesystem::path &shownAs,
                 Options options = {});

} // namespace Platform::TreeRemoval
