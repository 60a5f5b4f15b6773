#include "Client/Install/VDItemReplacement.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The journal's files: the names to be placed (NUL-separated), those of them that had an
// old item to set aside, then a marker that every old item is aside and new ones are being
// placed, renamed to the last one once they are accepted.
constexpr const char *namesFile = "names";
constexpr const char *asideFile = "aside";
constexpr const char *placingFile = "placing";
constexpr const char *doneFile = "done";
constexpr const char *oldFolder = "old";

std::string joined(const std::vector<std::string> &names)
{
    std::string list;
    for (const auto &name : names)
        list += name + '\0';
    return list;
}

bool isPresent(const fs::path &path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

void syncFolder(const fs::path &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Written and flushed under a temporary name, so the journal never holds half a file.
int writeSynced(const fs::path &path, const std::string &contents)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    std::size_t written = 0;
    while (written < contents.size()) {
        const auto n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int number = n < 0 ? errno : EIO;
            close(fd);
            return number;
        }
        written += std::size_t(n);
    }
    const int synced = fsync(fd) == 0 ? 0 : errno;
    return close(fd) == 0 ? synced : errno;
}

std::optional<std::vector<std::string>> readNames(const fs::path &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return std::nullopt;
        }
        text.append(buffer, std::size_t(n));
    }
    close(fd);
    std::vector<std::string> names;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\0', start);
        if (end == std::string::npos)
            end = text.size();
        const auto name = text.substr(start, end - start);
        // Only plain names ever go in; anything else is no journal of ours.
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            return std::nullopt;
        names.push_back(name);
    }
    return names;
}

std::size_t entryCount(const fs::path &folder)
{
    std::size_t count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

void logKeptMounts(const std::vector<fs::path> &mounts)
{
    for (const auto &mount : mounts)
        VDLog(VDLogLevelWarning, "A file system mounted at {} stays with everything on it", mount.string());
}

// Deletes an item of the game's folder; a link goes itself, never what it leads to.
bool removeItem(const fs::path &path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return Platform::VolumeTree::removeTree(path);
    return unlink(path.c_str()) == 0;
}

} // namespace

bool VDItemReplacement::isOwnEntry(const std::string &name)
{
    return name == folderName || name.starts_with(leftoverPrefix);
}

VDItemReplacement::VDItemReplacement(fs::path gameFolder, VDVolumeItemMover::RenameFunction rename)
    : gameFolder_(std::move(gameFolder)),
      rename_(rename ? std::move(rename) : VDVolumeItemMover::RenameFunction(VDVolumeItemMover::systemRename))
{
}

std::optional<Platform::Error> VDItemReplacement::mark(const std::string &name, const std::string &contents) const
{
    const auto temporary = journal() / (name + ".new");
    if (const int failure = writeSynced(temporary, contents)) {
        unlink(temporary.c_str());
        return VDVolumeItemMover::fileError("The install could not be noted", failure, temporary);
    }
    if (const int failure = rename_(temporary, journal() / name))
        return VDVolumeItemMover::fileError("The install could not be noted", failure, journal() / name);
    syncFolder(journal());
    return std::nullopt;
}

std::optional<Platform::Error> VDItemReplacement::moveAside(const std::vector<std::string> &names)
{
    recover(gameFolder_);
    names_ = names;
    aside_.clear();
    if (mkdir(journal().c_str(), 0700) != 0)
        return VDVolumeItemMover::fileError("The old items could not be set aside", errno, journal());
    auto failure = mark(namesFile, joined(names));
    if (!failure && mkdir((journal() / oldFolder).c_str(), 0700) != 0)
        failure = VDVolumeItemMover::fileError("The old items could not be set aside", errno, journal() / oldFolder);
    for (std::size_t i = 0; !failure && i < names.size(); ++i) {
        const auto item = gameFolder_ / names[i];
        if (!isPresent(item))
            continue;
        if (const int number = rename_(item, journal() / oldFolder / names[i]))
            failure = VDVolumeItemMover::fileError("The old item could not be moved aside", number, item);
        else
            aside_.push_back(names[i]);
    }
    if (!failure) {
        syncFolder(gameFolder_);
        syncFolder(journal() / oldFolder);
        // Once old items start coming back, this tells a name whose old item is back (and
        // stays) from one that never had an old item (whatever lies there is new).
        failure = mark(asideFile, joined(aside_));
    }
    if (!failure)
        failure = mark(placingFile, {});
    if (failure) {
        // Nothing new is placed yet: putting back what went aside is the whole undo.
        if (!restore(false, aside_))
            discard();
        return failure;
    }
    return std::nullopt;
}

std::vector<fs::path> VDItemReplacement::commit()
{
    // A rename needs no space, so the decision is noted even on a full disk.
    if (const int failure = rename_(journal() / placingFile, journal() / doneFile))
        VDLog(VDLogLevelError, "The install of {} could not be noted as done: {}", gameFolder_.string(), failure);
    syncFolder(journal());
    return finish();
}

std::optional<Platform::Error> VDItemReplacement::rollBack()
{
    auto failure = restore(true, aside_);
    if (!failure)
        discard();
    return failure;
}

std::vector<fs::path> VDItemReplacement::finish() const
{
    const auto removal = Platform::TreeRemoval::remove(journal() / oldFolder, {.unlockFolders = true});
    if (removal.complete()) {
        discard();
        return {};
    }
    // An old item that cannot be deleted (an immutable file, a mount inside) must not leave
    // the replacement unfinished: every later update of the game would fail on its journal.
    // Of one more number than the folder has entries, one is free.
    auto kept = removal.keptMounts;
    const std::size_t names = entryCount(gameFolder_) + 1;
    for (std::size_t n = 1; n <= names; ++n) {
        const auto leftover = gameFolder_ / (leftoverPrefix + std::to_string(n));
        if (renameat2(AT_FDCWD, journal().c_str(), AT_FDCWD, leftover.c_str(), RENAME_NOREPLACE) == 0) {
            syncFolder(gameFolder_);
            VDLog(VDLogLevelError, "The earlier items of {} could not all be deleted; they were moved to {}",
                  gameFolder_.string(), leftover.string());
            for (auto &mount : kept)
                mount = leftover / mount.lexically_relative(journal());
            logKeptMounts(kept);
            return kept;
        }
        if (errno != EEXIST)
            break;
    }
    VDLog(VDLogLevelError, "The earlier items in {} could neither be deleted nor moved away: {}",
          journal().string(), std::strerror(errno));
    logKeptMounts(kept);
    return kept;
}

void VDItemReplacement::removeLeftovers(const fs::path &gameFolder)
{
    std::vector<fs::path> leftovers;
    std::error_code error;
    for (fs::directory_iterator it(gameFolder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(leftoverPrefix))
            leftovers.push_back(it->path());
    for (const auto &leftover : leftovers) {
        const auto removal = Platform::TreeRemoval::remove(leftover, {.unlockFolders = true});
        if (removal.complete())
            VDLog(VDLogLevelInfo, "Deleted the earlier items left in {}", leftover.string());
        else
            VDLog(VDLogLevelDebug,
                  "The earlier items in {} still cannot all be deleted ({} mounts inside stay)",
                  leftover.string(), removal.keptMounts.size());
    }
}

void VDItemReplacement::discard() const
{
    // Without its names the journal asks for nothing more: they go first, so that a run
    // killed while deleting the rest leaves nothing to be replayed.
    unlink((journal() / namesFile).c_str());
    syncFolder(journal());
    Platform::VolumeTree::removeTree(journal());
}

std::optional<Platform::Error> VDItemReplacement::restore(bool placing,
                                                          const std::optional<std::vector<std::string>> &aside) const
{
    std::optional<Platform::Error> failure;
    for (const auto &name : names_) {
        const auto item = gameFolder_ / name;
        const auto old = journal() / oldFolder / name;
        const bool oldAside = isPresent(old);
        // While its old item is aside, or where there was none, what lies under the name is
        // new. An old item that an interrupted run already put back is no longer aside and
        // stays; without the note of what went aside (an older journal) any item stays.
        const bool hadOld = !aside || std::find(aside->begin(), aside->end(), name) != aside->end();
        if (placing && (oldAside || !hadOld) && !removeItem(item)) {
            if (!failure)
                failure = VDVolumeItemMover::fileError("The new item could not be removed", errno, item);
            continue;
        }
        if (!oldAside)
            continue;
        if (const int number = rename_(old, item); number != 0 && !failure)
            failure = VDVolumeItemMover::fileError("The old item could not be put back", number, item);
    }
    syncFolder(gameFolder_);
    if (failure)
        VDLog(VDLogLevelError, "The earlier install in {} could not be put back whole: {}", gameFolder_.string(),
              failure->message);
    return failure;
}

void VDItemReplacement::recover(const fs::path &gameFolder)
{
    // What an ended update could not delete goes once nothing of it runs any more.
    removeLeftovers(gameFolder);
    VDItemReplacement replacement(gameFolder);
    struct stat info {};
    if (lstat(replacement.journal().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    const auto journal = replacement.journal();
    if (isPresent(journal / doneFile)) {
        VDLog(VDLogLevelInfo, "Finishing the interrupted install in {}", gameFolder.string());
        replacement.finish();
        return;
    }
    auto names = readNames(journal / namesFile);
    if (!names) {
        // The names are noted before anything moves, and deleted last: without them nothing
        // is aside.
        std::error_code error;
        if (!isPresent(journal / oldFolder) || fs::is_empty(journal / oldFolder, error))
            Platform::VolumeTree::removeTree(journal);
        else
            VDLog(VDLogLevelError, "Leaving an unreadable install record in {}", journal.string());
        return;
    }
    VDLog(VDLogLevelInfo, "Putting back the earlier install in {}", gameFolder.string());
    replacement.names_ = std::move(*names);
    if (!replacement.restore(isPresent(journal / placingFile), readNames(journal / asideFile)))
        replacement.discard();
}

void VDItemReplacement::recoverAll(const std::vector<fs::path> &installFolders)
{
    for (const auto &folder : installFolders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && !it->is_symlink(error))
                recover(it->path());
    }
}
