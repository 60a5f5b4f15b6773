#include "Client/Install/VDGameFolderLinks.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <cerrno>
#include <unistd.h>

namespace fs = std::filesystem;

VDGameFolderLinks::VDGameFolderLinks(fs::path gameFolder) : gameFolder_(std::move(gameFolder))
{
    leadingOutBefore_ = leadingOut();
}

std::set<fs::path> VDGameFolderLinks::leadingOut() const
{
    std::set<fs::path> links;
    std::error_code error;
    for (fs::recursive_directory_iterator it(gameFolder_, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it.depth() == 0 && VDItemReplacement::isOwnEntry(it->path().filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code ignored;
        if (it->is_symlink(ignored) &&
            Platform::VolumeTree::reach(gameFolder_, it->path()) == Platform::VolumeTree::Reach::Leaves)
            links.insert(it->path());
    }
    return links;
}

std::optional<Platform::Error> VDGameFolderLinks::removeTurnedOutward() const
{
    for (const auto &link : leadingOut()) {
        if (leadingOutBefore_.contains(link))
            continue;
        VDLog(VDLogLevelWarning, "Removing link {}: since the update it leads out of the game's folder",
              link.string());
        if (unlink(link.c_str()) != 0 && errno != ENOENT)
            return VDVolumeItemMover::fileError("A link leaving the game's folder could not be removed", errno, link);
    }
    return std::nullopt;
}
