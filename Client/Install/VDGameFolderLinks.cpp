/*
 * Finds the links that lead out of a game's folder before and after an update, and deletes those
 * that are only in the later set. One walker serves both passes: without a doomed set it collects,
 * with one it unlinks. The object has to be constructed before the update touches the folder,
 * since the constructor takes the snapshot that removeTurnedOutward compares against.
 */
#include "Client/Install/VDGameFolderLinks.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/System/TreeWalk.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Walks the links of a game's folder on its own mount, the replacement's own entries aside:
// notes those that lead out of it, or deletes those named in `doomed`.
class OutwardLinks final : public Platform::TreeWalk {
  public:
    OutwardLinks(const fs::path &gameFolder, const std::set<fs::path> *doomed)
        : gameFolder_(gameFolder), doomed_(doomed)
    {
    }

    std::set<fs::path> found;
    std::optional<Platform::Error> failure;

  private:
    Step visit(const Entry &entry) override
    {
        // Own entries are recognised only directly under the game's folder; the same name deeper
        // down is treated like any other item.
        if (entry.depth == 1 && VDItemReplacement::isOwnEntry(entry.name))
            return Step::Pass;
        if (entry.depth == 0 || !S_ISLNK(entry.info.stx_mode))
            return Step::Enter;
        const auto path = entry.path();
        // Deleting goes by the name within the entry's folder, so the link itself is removed and
        // not what it points to. A link already gone (ENOENT) counts as removed; any other errno
        // is kept as the failure and ends the walk, leaving later doomed links in place.
        if (!doomed_) {
            if (Platform::VolumeTree::reach(gameFolder_, path) == Platform::VolumeTree::Reach::Leaves)
                found.insert(path);
        } else if (doomed_->contains(path) && unlinkat(entry.folder, entry.name.c_str(), 0) != 0 &&
                   errno != ENOENT) {
            failure = VDVolumeItemMover::fileError("A link leaving the game's folder could not be removed",
                                                   errno, path);
            return Step::Stop;
        }
        return Step::Pass;
    }

    // Both are borrowed: the folder path and the doomed set must outlive the walk.
    const fs::path &gameFolder_;
    const std::set<fs::path> *doomed_;
};

} // namespace

VDGameFolderLinks::VDGameFolderLinks(fs::path gameFolder) : gameFolder_(std::move(gameFolder))
{
    leadingOutBefore_ = leadingOut();
}

std::set<fs::path> VDGameFolderLinks::leadingOut() const
{
    OutwardLinks links(gameFolder_, nullptr);
    links.run(gameFolder_);
    return std::move(links.found);
}

std::optional<Platform::Error> VDGameFolderLinks::removeTurnedOutward() const
{
    // Judged all before any goes: a link gone could change where another leads.
    std::set<fs::path> doomed;
    for (const auto &link : leadingOut()) {
        // Matched by path: with a noted before and a and b found now, only b is doomed.
        if (leadingOutBefore_.contains(link))
            continue;
        VDLog(VDLogLevelWarning, "Removing link {}: since the update it leads out of the game's folder",
              link.string());
        doomed.insert(link);
    }
    if (doomed.empty())
        return std::nullopt;
    OutwardLinks removal(gameFolder_, &doomed);
    removal.run(gameFolder_);
    return removal.failure;
}
