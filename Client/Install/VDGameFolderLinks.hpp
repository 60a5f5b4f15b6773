#pragma once
// Links anywhere under a game's folder, on its own mount, that an update turns outward. An
// earlier install placed only links that stayed inside, but a later image that replaces a
// folder such a link passes through can make it lead out. The links noted before the update
// are judged again after it; those that led out already, and those on a file system mounted
// inside (the player's own), are left as they were.

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>
#include <set>

class VDGameFolderLinks {
  public:
    // Notes the links under the folder that lead out of it now.
    explicit VDGameFolderLinks(std::filesystem::path gameFolder);
    // Removes every link under the folder that leads out of it now and did not when noted.
    std::optional<Platform::Error> removeTurnedOutward() const;

  private:
    // The links under the folder that lead out of it, the replacement's own entries aside.
    std::set<std::filesystem::path> leadingOut() const;

    std::filesystem::path gameFolder_;
    std::set<std::filesystem::path> leadingOutBefore_;
};
