/*
 * Places items of a mounted volume into a folder, by renaming when both lie on one mount and by
 * copying otherwise. Before renaming, a walk changes the items on the volume itself into what a
 * copy would have been: modes adjusted, attributes and leaving links removed, hard links
 * separated. Copying applies the same rules on the way and leaves the volume unchanged. Both paths
 * end with a pass over the placed items that removes links leading out of the destination folder.
 * The first failure ends the work, and items placed by then stay where they are.
 */
#include "Client/Install/VDVolumeItemMover.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/MountId.hpp"
#include "Platform/System/RootTree.hpp"
#include "Platform/System/TreeWalk.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The installed copy stays writable by its owner, so it can be replaced and removed;
// set-id and sticky bits never come along.
mode_t folderMode(mode_t volumeMode)
{
    // A read-only 0555 folder becomes 0755, and 01777 becomes 0777.
    return (volumeMode & 0777) | S_IRWXU;
}

mode_t fileMode(mode_t volumeMode)
{
    // Execute bits survive as they were: 0444 becomes 0644 and 0555 becomes 0755.
    return (volumeMode & 0777) | S_IRUSR | S_IWUSR;
}

// The bytes left in `from` written to `to`; 0 or the error number.
int copyBytes(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : 0;
        // write may take fewer bytes than it was offered, so the rest of the buffer is offered
        // again from where it stopped.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(to, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write that takes nothing without an error is reported as EIO, since retrying it
            // could loop forever.
            if (put <= 0)
                return put < 0 ? errno : EIO;
            done += put;
        }
    }
}

} // namespace

Platform::Error VDVolumeItemMover::fileError(const std::string &message, int number, const fs::path &path)
{
    Platform::Error error{"NSPOSIXErrorDomain",
                          number,
                          message + " \u201c" + path.string() + "\u201d: " + std::strerror(number),
                          {}};
    error.userInfo["NSFilePath"] = Platform::Value(path.string());
    return error;
}

std::vector<fs::path> VDVolumeItemMover::sortedChildren(const fs::path &folder, std::error_code &error)
{
    // Directory order is unspecified, so sorting makes every run handle items in the same order.
    // After an error the list may be partial, and the caller has to look at the error before using
    // it.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path());
    std::sort(children.begin(), children.end());
    return children;
}

int VDVolumeItemMover::systemRename(const fs::path &from, const fs::path &to)
{
    // The number is returned rather than thrown because move treats EXDEV differently from other
    // failures.
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

VDVolumeItemMover::VDVolumeItemMover(fs::path volumeRoot, WillPlace willPlace, RenameFunction rename)
    : volumeRoot_(std::move(volumeRoot)), willPlace_(std::move(willPlace)),
      rename_(rename ? std::move(rename) : RenameFunction(systemRename))
{
}

bool VDVolumeItemMover::canRenameInto(const fs::path &folder) const
{
    const auto volume = Platform::MountId::of(volumeRoot_);
    // Mounts are compared rather than devices, because Linux refuses a rename between two mounts
    // even of one file system. If the volume's mount cannot be told, the answer is false and the
    // items are copied.
    return volume && volume == Platform::MountId::of(folder);
}

bool VDVolumeItemMover::keepsLink(const fs::path &link) const
{
    // Resolved against the real tree, since chains of links can climb where their texts do not.
    if (Platform::VolumeTree::resolveBeneath(volumeRoot_, link))
        return true;
    VDLog(VDLogLevelWarning, "Not installing link {} that leaves the volume", link.string());
    return false;
}

std::optional<Platform::Error> VDVolumeItemMover::place(const std::vector<fs::path> &items,
                                                        const fs::path &folder) const
{
    const bool renaming = canRenameInto(folder);
    if (renaming) {
        if (auto failure = openVolume())
            return failure;
        // All items are prepared before the first is moved. A failure here leaves the destination
        // untouched, and links from one item to another are judged while both are still on the
        // volume.
        for (const auto &item : items)
            if (auto failure = prepare(item))
                return failure;
    }
    for (const auto &item : items) {
        const auto destination = folder / item.filename();
        // Old items were set aside first (VDItemReplacement): nothing is deleted here.
        struct stat existing {};
        // lstat also sees a dangling link, which stat would report as absent. The check matters
        // because a rename would silently replace an existing file.
        if (lstat(destination.c_str(), &existing) == 0)
            return fileError("An item is in the way", EEXIST, destination);
        if (!renaming) {
            if (auto failure = copy(item, destination))
                return failure;
            continue;
        }
        // What preparing removed (a link leaving the volume, a device) has no place.
        struct stat info {};
        // Only a missing item is skipped; with any other error the move is still tried and reports
        // its own failure.
        if (lstat(item.c_str(), &info) != 0 && errno == ENOENT)
            continue;
        if (auto failure = move(item, destination))
            return failure;
    }
    // A link that stayed inside the volume can still leave the folder where it lands, say
    // through a real folder an earlier install left under the name of a skipped link.
    for (const auto &item : items) {
        // This is a second loop because a link may lead to an item placed after it, so links are
        // judged once everything has landed.
        const auto destination = folder / item.filename();
        if (!Platform::VolumeTree::removeLinksLeaving(folder, destination))
            return fileError("A link leaving the game's folder could not be removed", errno, destination);
    }
    return std::nullopt;
}

std::optional<Platform::Error> VDVolumeItemMover::openVolume() const
{
    struct stat info {};
    // Moving or unlinking an item changes the entries of the folder holding it, so the root itself
    // needs the owner's write permission.
    if (lstat(volumeRoot_.c_str(), &info) != 0 || chmod(volumeRoot_.c_str(), folderMode(info.st_mode)) != 0)
        return fileError("The volume could not be opened", errno, volumeRoot_);
    return std::nullopt;
}

// Gives a hard-linked file data of its own: a copy beside it takes its place.
std::optional<Platform::Error> VDVolumeItemMover::unshare(int folder, const std::string &name,
                                                          const fs::path &shown)
{
    // The flags keep the open from following a link or blocking on a pipe, should the name no
    // longer stand for the regular file that was seen.
    const Platform::RootTree::Descriptor source(
        openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source)
        return fileError("The file could not be copied", errno, shown);
    // O_EXCL never reuses a name already on the volume: if "data.unshared-0" exists,
    // "data.unshared-1" is tried next. Any other error ends the loop.
    for (int attempt = 0;; ++attempt) {
        const auto single = name + ".unshared-" + std::to_string(attempt);
        const Platform::RootTree::Descriptor copy(
            openat(folder, single.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy && errno == EEXIST)
            continue;
        int failure = copy ? copyBytes(source.get(), copy.get()) : errno;
        // The rename swaps the copy in under the old name in one step, while the file's other
        // names keep the old data.
        if (!failure && renameat(folder, single.c_str(), folder, name.c_str()) == 0)
            return std::nullopt;
        failure = failure ? failure : errno;
        if (copy)
            unlinkat(folder, single.c_str(), 0);
        return fileError("The file could not be copied", failure, shown);
    }
}

// Walks an item of the volume on the volume's own mount, by descriptor, making each entry what
// its copy would be; stops at the first that cannot be made so.
class VDVolumeItemMover::Preparation final : public Platform::TreeWalk {
  public:
    explicit Preparation(const VDVolumeItemMover &mover) : mover_(mover) {}

    std::optional<Platform::Error> failure;

  private:
    Step visit(const Entry &entry) override
    {
        const mode_t mode = entry.info.stx_mode;
        // Announced before the entry is changed: a regular file with its size, anything else with
        // 0. Links and devices that are then removed have been announced too.
        if (mover_.willPlace_)
            mover_.willPlace_(S_ISREG(mode) ? std::uint64_t(entry.info.stx_size) : 0);
        if (S_ISLNK(mode)) {
            // The link is deleted from the volume, not just passed over, because renaming its
            // parent folder would carry it along.
            if (!mover_.keepsLink(entry.path()) && unlinkat(entry.folder, entry.name.c_str(), 0) != 0)
                return stopWith("The link could not be removed", entry);
            return Step::Pass;
        }
        if (S_ISDIR(mode)) {
            // Opened first: the volume is read-only, and its entries change below.
            if (fchmodat(entry.folder, entry.name.c_str(), folderMode(mode), AT_SYMLINK_NOFOLLOW) != 0)
                return stopWith("The folder could not be changed", entry);
            // This follows the mode change because removing user attributes needs write permission
            // on the entry.
            removeAttributes(entry);
            return Step::Enter;
        }
        if (S_ISREG(mode)) {
            // A copy shares no data with another file.
            if (entry.info.stx_nlink > 1 && (failure = unshare(entry.folder, entry.name, entry.path())))
                return Step::Stop;
            // The mode was read before unshare ran, so a fresh copy created with 0600 gets its
            // bits from the original file.
            if (fchmodat(entry.folder, entry.name.c_str(), fileMode(mode), AT_SYMLINK_NOFOLLOW) != 0)
                return stopWith("The file could not be changed", entry);
            removeAttributes(entry);
            return Step::Pass;
        }
        // Devices, pipes and sockets are no part of a game.
        if (unlinkat(entry.folder, entry.name.c_str(), 0) != 0)
            return stopWith("The item could not be removed", entry);
        return Step::Pass;
    }

    void cannotOpen(const Entry &entry, int error) override
    {
        // The walk reports an unopenable folder here rather than through visit, so the failure is
        // stored and the walk stopped by hand.
        failure = fileError("The folder could not be listed", error, entry.path());
        stop();
    }

    Step stopWith(const char *message, const Entry &entry)
    {
        failure = fileError(message, errno, entry.path());
        return Step::Stop;
    }

    // A copy carries no extended attributes; neither does a prepared item.
    static void removeAttributes(const Entry &entry)
    {
        const auto path = entry.pathByDescriptor();
        for (const auto &name : Platform::ExtendedAttributes::list(path))
            Platform::ExtendedAttributes::remove(path, name);
    }

    const VDVolumeItemMover &mover_;
};

std::optional<Platform::Error> VDVolumeItemMover::prepare(const fs::path &item) const
{
    Preparation preparation(*this);
    const auto outcome = preparation.run(item);
    // The walk's own failure comes first because it names the exact entry and step; mounts and
    // general walk errors are looked at only without one.
    if (preparation.failure)
        return preparation.failure;
    // One mounted file system inside an item fails the whole placement with EBUSY, before place
    // has moved anything. The message names every such mount, while NSFilePath holds just the
    // first.
    if (!outcome.keptMounts.empty()) {
        std::string mounts;
        for (const auto &mount : outcome.keptMounts)
            mounts += (mounts.empty() ? "\u201c" : ", \u201c") + mount.string() + "\u201d";
        Platform::Error error{"NSPOSIXErrorDomain",
                              EBUSY,
                              "The volume holds a file system mounted at " + mounts +
                                  ", left as it was: the game is not installed with it",
                              {}};
        error.userInfo["NSFilePath"] = Platform::Value(outcome.keptMounts.front().string());
        return error;
    }
    if (outcome.error)
        return fileError("The item could not be read", outcome.error, outcome.failedAt);
    return std::nullopt;
}

std::optional<Platform::Error> VDVolumeItemMover::move(const fs::path &item,
                                                       const fs::path &destination) const
{
    const int failure = rename_(item, destination);
    if (failure == 0)
        return std::nullopt;
    // EXDEV can still come back although the mounts looked equal, and only then is the item
    // copied. The source then stays on the volume.
    if (failure != EXDEV)
        return fileError("The item could not be moved", failure, destination);
    VDLog(VDLogLevelInfo, "Copying {}: it cannot be moved to another file system", item.string());
    return copy(item, destination, false); // announced when prepared
}

std::optional<Platform::Error> VDVolumeItemMover::copy(const fs::path &source, const fs::path &destination,
                                                       bool announce) const
{
    struct stat info {};
    if (lstat(source.c_str(), &info) != 0)
        return fileError("The item could not be read", errno, source);
    // Announced once per entry, as in the preparing walk. The flag is passed down to children, so
    // the fallback from move does not count them twice.
    if (willPlace_ && announce)
        willPlace_(S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : 0);

    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const auto target = fs::read_symlink(source, error);
        if (error)
            return fileError("The link could not be read", error.value(), source);
        // A link that leaves the volume is skipped as a success, so the rest of its folder is
        // still copied.
        if (!keepsLink(source))
            return std::nullopt;
        // The link's text is copied unchanged, so a relative target now resolves from the new
        // place. The last pass in place judges it there.
        fs::create_symlink(target, destination, error);
        return error ? std::optional(fileError("The link could not be made", error.value(), destination))
                     : std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        // The folder is open only to its owner while it fills; group and others get their access
        // after the last child. A folder that already exists is filled as it is.
        if (mkdir(destination.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return fileError("The folder could not be made", errno, destination);
        std::error_code error;
        const auto children = sortedChildren(source, error);
        if (error)
            return fileError("The folder could not be listed", error.value(), source);
        for (const auto &child : children)
            if (auto failure = copy(child, destination / child.filename(), announce))
                return failure;
        chmod(destination.c_str(), folderMode(info.st_mode));
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) {
        std::error_code error;
        // Each name gets a file of its own, so hard links on the volume share no data in the copy,
        // which is what unshare achieves when renaming.
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
        if (error)
            return fileError("The file could not be copied", error.value(), destination);
        chmod(destination.c_str(), fileMode(info.st_mode));
        return std::nullopt;
    }
    // Devices, pipes and sockets end here and are left out without an error, matching their
    // removal during preparation.
    return std::nullopt;
}
