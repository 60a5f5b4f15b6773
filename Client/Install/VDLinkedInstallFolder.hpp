#pragma once
// The games (or demos) folder may be reached through a link: a player who moved it to another
// disk means it. Such a link is followed only into a folder of the player's own, never into
// a system folder or another user's, where installing would set aside and replace what is
// not the player's.

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>

namespace VDLinkedInstallFolder {

// nullopt when games may be installed in the folder; else why not, to be shown.
std::optional<Platform::Error> refusal(const std::filesystem::path &folder);

} // namespace VDLinkedInstallFolder
