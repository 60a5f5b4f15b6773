/*
 * Deletes a game's download when its name ends in .dmg, then the item of the same name with .dl
 * appended, and clears the recorded path only after both removals succeed. The game goes to the
 * completion selector either way, with the error behind it if a removal failed.
 */
#include "Client/Install/VDRemoveDMGOperation.hpp"

#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::optional<Platform::Error> removeNoENOENT(const fs::path &path)
{
    const auto removal = Platform::TreeRemoval::remove(path);
    if (!removal.error)
        return std::nullopt;
    const std::error_code error(removal.error, std::generic_category());
    return Platform::Error{"NSPOSIXErrorDomain", error.value(), "\u201c" + path.string() + "\u201d could not be removed: " + error.message(), {}};
}

} // namespace

void VDRemoveDMGOperation::main()
{
    const auto game = this->game();
    const auto path = game->downloadPath();
    std::optional<Platform::Error> error;
    auto extension = fs::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    // Compared in lower case, so "Game.DMG" counts too. An empty path or another extension deletes
    // nothing and is still reported without an error.
    if (extension == ".dmg") {
        error = removeNoENOENT(path);
        if (!error)
            error = removeNoENOENT(path + ".dl");
        if (!error)
            game->setDownloadPath({});
    }
    VDOperationResult result{game, {}};
    if (error)
        result.results.emplace_back(*error);
    deliverToSelector("removeDMGComplete:", std::move(result));
}
