#pragma once
// Deletes a tree by descriptor, one folder at a time, as every deletion of a tree here does:
// a link goes itself and is never followed, and nothing on another file system mounted
// inside the tree is touched, a bind mount of the same disk included. Such a mount stays
// with everything on it, and so do the folders that lead to it; everything else goes.

#include "Platform/System/TreeWalk.hpp"

#include <filesystem>
#include <string>

namespace Platform::TreeRemoval {

// The mounts that stayed, each named by the removed item's name followed by the names below
// it; the first item beyond them that could not go (errno and where), 0 when nothing else stayed.
using Outcome = TreeWalk::Outcome;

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
