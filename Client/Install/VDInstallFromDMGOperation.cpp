#include "Client/Install/VDInstallFromDMGOperation.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Install/VDGameFolderLinks.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDInstallResult.hpp"
#include "Client/Install/VDItemReplacement.hpp"
#include "Client/Install/VDLinkedInstallFolder.hpp"
#include "Client/Install/VDRemoveFilesOperation.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "Platform/System/Volumes.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

struct VDInstallFromDMGOperation::Progress {
    std::mutex mutex;
    std::uint64_t required = 0;
    std::uint64_t copied = 0;
    std::shared_ptr<VDInstallGame> game;

    // Main thread only: count the bytes and show them on the game.
    void update(std::uint64_t bytes, bool done)
    {
        double fraction = 0;
        {
            std::lock_guard lock(mutex);
            copied = std::min(copied + bytes, required);
            fraction = done ? 1.0 : (required ? double(copied) / double(required) : 0.0);
        }
        game->setProgressText("Installing");
        game->setProgressFraction(fraction);
    }
};

namespace {

Platform::Error fileError(const std::string &message, const std::error_code &code, const fs::path &path)
{
    return VDVolumeItemMover::fileError(message, code.value(), path);
}

// The application's executable as it lies in the real tree, every link resolved but
// never leaving the application; nullopt when it is missing or leads outside.
std::optional<fs::path> executableInside(const fs::path &application)
{
    const auto bundle = Platform::Bundle::open(application.string());
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    if (!executable)
        return std::nullopt;
    const auto resolved = Platform::VolumeTree::resolveBeneath(application, *executable);
    return resolved ? std::optional(application / *resolved) : std::nullopt;
}

// The executable must run whatever modes the image format kept. The path holds no link.
void makeExecutableRunnable(const fs::path &executable)
{
    struct stat info {};
    if (lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    mode_t mode = info.st_mode | S_IXUSR;
    if (mode & S_IRGRP)
        mode |= S_IXGRP;
    if (mode & S_IROTH)
        mode |= S_IXOTH;
    chmod(executable.c_str(), mode & 0777);
}

} // namespace

VDInstallFromDMGOperation::VDInstallFromDMGOperation(std::shared_ptr<VDInstallGame> game,
                                                     std::weak_ptr<VDOperationDelegate> delegate,
                                                     Platform::DiskImage &diskImage,
                                                     VDVolumeItemMover::RenameFunction rename)
    : VDOperation(game, std::move(delegate)), diskImage_(diskImage), rename_(std::move(rename)),
      progress_(std::make_shared<Progress>())
{
    progress_->game = std::move(game);
}

std::uint64_t VDInstallFromDMGOperation::installBytesRequired() const
{
    std::lock_guard lock(progress_->mutex);
    return progress_->required;
}

std::uint64_t VDInstallFromDMGOperation::installBytesCopied() const
{
    std::lock_guard lock(progress_->mutex);
    return progress_->copied;
}

bool VDInstallFromDMGOperation::isSafeFolderName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void VDInstallFromDMGOperation::main()
{
    const auto game = this->game();
    const auto title = game->title();
    VDLog(VDLogLevelInfo, "Installation beginning for: {}", VDOutside(title));
    std::optional<Platform::Error> error;
    bool attached = false;
    std::string mountPoint;
    const int result = install(error, attached, mountPoint);

    if (result != 0) {
        VDLog(VDLogLevelInfo, "Installation error {} for {} ({})", result, VDOutside(title),
              error ? error->code : 0);
    } else {
        auto progress = progress_;
        Platform::MainQueue::async([progress] { progress->update(0, true); });
    }
    if (attached) {
        VDInstallManager::unmountDMG(diskImage_, mountPoint, true, true);
        if (result == 0 && Platform::UserDefaults::standardUserDefaults().boolForKey("RemindRemoveDMGsSOC")) {
            std::error_code ignored;
            fs::remove(game->downloadPath(), ignored);
            game->setDownloadPath({});
        }
    }
    VDLog(VDLogLevelInfo, "Installation ending for: {}", VDOutside(title));

    VDOperationResult report{game, {std::int64_t(result)}};
    if (error)
        report.results.emplace_back(*error);
    deliverToSelector("installFromDMGComplete:", std::move(report));
}

int VDInstallFromDMGOperation::install(std::optional<Platform::Error> &error, bool &attached,
                                       std::string &mountPoint)
{
    const auto game = this->game();
    const auto imagePath = game->downloadPath();
    auto &folders = VDInstallFolders::current();
    const auto base =
        game->isTaggedWith("demo") ? folders.demosInstallDirectory() : folders.gamesInstallDirectory();

    // The folder name comes from the server: one plain component, else the image's name.
    std::string folderName = game->installDir();
    if (!isSafeFolderName(folderName)) {
        if (!folderName.empty())
            VDLog(VDLogLevelWarning, "Ignoring unusable install folder name from the server");
        folderName = fs::path(imagePath).stem().string();
    }
    // A linked games folder is followed only into a folder of the player's own.
    const auto refusal = base ? VDLinkedInstallFolder::refusal(*base) : std::nullopt;
    if (refusal)
        VDLog(VDLogLevelWarning, "{}", refusal->message);
    if (!base || refusal || !isSafeFolderName(folderName)) {
        error = refusal ? *refusal
                        : Platform::Error{domain, VDInstallErrorFolder, "No usable install folder for this game", {}};
        // The image is still attached first so that a broken image reports as such.
        mountPoint = VDInstallManager::getMountPoint(diskImage_);
        attached = VDInstallManager::mountDMG(diskImage_, imagePath, mountPoint);
        return attached ? VDInstallErrorFolder : VDInstallErrorMount;
    }
    const fs::path target = fs::path(*base) / folderName;
    std::error_code code;
    const bool targetExisted = fs::exists(fs::symlink_status(target, code));
    const int result = installInto(target, error, attached, mountPoint);
    // A failed install leaves no half-copied folder that no record names (and so nothing
    // would ever delete); a folder that was there before stays.
    if (result != VDInstallSuccess && !targetExisted) {
        VDLog(VDLogLevelInfo, "Removing the partly installed folder {}", target.string());
        Platform::VolumeTree::removeTree(target);
    }
    return result;
}

int VDInstallFromDMGOperation::installInto(const fs::path &target, std::optional<Platform::Error> &error,
                                           bool &attached, std::string &mountPoint)
{
    const auto game = this->game();
    const auto imagePath = game->downloadPath();
    // What the image may expand to: the copy needs as much again on this file system.
    const auto freeBefore = Platform::Volumes::freeBytes(target.parent_path().string());
    const std::uint64_t byteLimit = freeBefore ? std::max<std::uint64_t>(*freeBefore / 2, 1) : 0;

    mountPoint = VDInstallManager::getMountPoint(diskImage_);
    Platform::Error mountError;
    if (mountPoint.empty() ||
        !(attached = VDInstallManager::mountDMG(diskImage_, imagePath, mountPoint, byteLimit, &mountError))) {
        const bool ours = mountError.domain == Platform::DiskImage::domain;
        // The player learns where a mount met in the volume was left.
        if (ours && mountError.code == Platform::DiskImage::MountInside)
            error = mountError;
        return ours && mountError.code == Platform::DiskImage::NoSpace ? VDInstallErrorDiskSpace
                                                                       : VDInstallErrorMount;
    }

    std::error_code code;
    // The game's folder is never reached through a link: the items would land, and old
    // ones be replaced, wherever it leads.
    struct stat folderInfo {};
    if (lstat(target.c_str(), &folderInfo) == 0 && S_ISLNK(folderInfo.st_mode)) {
        VDLog(VDLogLevelWarning, "Not installing through the link {}", target.string());
        error = VDVolumeItemMover::fileError("The game's folder is a link", ELOOP, target);
        return VDInstallErrorFolder;
    }
    fs::create_directories(target, code);
    if (code) {
        error = fileError("The install folder could not be created", code, target);
        return VDInstallErrorFolder;
    }

    const auto items = VDVolumeItemMover::sortedChildren(mountPoint, code);
    if (code) {
        error = fileError("The volume could not be listed", code, mountPoint);
        return VDInstallErrorVolumeEmpty;
    }
    if (items.empty())
        return VDInstallErrorVolumeEmpty;

    // The image's contents measured on the extracted volume stand for the bytes in use.
    const auto freeBytes = Platform::Volumes::freeBytes(target.string());
    const auto required = Platform::FileSizes::logicalSize(mountPoint);
    if (required != 0) {
        {
            std::lock_guard lock(progress_->mutex);
            progress_->required = required;
        }
        // Unknown free space is no known limit.
        if (freeBytes && *freeBytes < required)
            return VDInstallErrorDiskSpace;
    }

    auto progress = progress_;
    const auto willCopy = [progress](std::uint64_t bytes) {
        Platform::MainQueue::async([progress, bytes] { progress->update(bytes, false); });
    };
    std::vector<fs::path> chosen;
    for (const auto &item : items) {
        const auto name = item.filename().string();
        if (VDInstallManager::pathComponentBeginsWithDot(name) || VDInstallManager::isKTROrOVL(name))
            continue;
        if (VDInstallManager::isAliasAtPath(mountPoint + "/" + name))
            continue;
        chosen.push_back(item);
    }
    if (chosen.empty())
        return VDInstallErrorNothingCopied;

    // All or nothing: the old items go aside and come back unless the new ones make a game.
    std::vector<std::string> names;
    for (const auto &item : chosen)
        names.push_back(item.filename().string());
    // The links already there are noted on the whole game, an interrupted update finished first.
    VDItemReplacement::recover(target);
    const VDGameFolderLinks links(target);
    VDItemReplacement replacement(target, rename_);
    if (auto failure = replacement.moveAside(names)) {
        error = std::move(failure);
        return VDInstallErrorCopy;
    }
    std::string application;
    fs::path executable;
    int placed = placeItems(mountPoint, chosen, target, willCopy, error, application, executable);
    // A multiple-binary game has no one application to check: its items stay, and the code says so.
    const bool multipleBinary = placed == VDInstallErrorAppNotFound && game->isMultipleBinary();
    bool accepted = placed == VDInstallSuccess || multipleBinary;
    if (accepted)
        if (auto failure = links.removeTurnedOutward()) {
            error = std::move(failure);
            placed = VDInstallErrorCopy;
            accepted = false;
        }
    if (!accepted) {
        VDLog(VDLogLevelInfo, "Putting back the earlier items of {}", target.string());
        replacement.rollBack();
        return placed;
    }
    // A disk mounted inside the earlier game stays whole; the player learns where it now lies.
    if (const auto kept = replacement.commit(); !kept.empty()) {
        std::vector<std::string> paths;
        for (const auto &mount : kept)
            paths.push_back(mount.string());
        Platform::MainQueue::async([alert = VDRemoveFilesOperation::leftBehindAlert(game, paths)] {
            VDInstallAlertSink::current().show(alert);
        });
    }
    if (multipleBinary)
        return placed;

    makeExecutableRunnable(executable);
    Platform::ExtendedAttributes::removeRecursively(application, Platform::ExtendedAttributes::quarantineName);
    if (const auto size = Platform::FileSizes::allocatedSize(application); size && *size != 0) {
        const auto bytes = *size;
        Platform::MainQueue::async([game, bytes] { game->setAllocatedSizeOnDisk(bytes); });
    }
    // Applications are found by scanning the install folder, which is one of the roots.
    VDLog(VDLogLevelTrace, "Registering file://{}", application);

    game->setAppURL(application);
    const auto bundle = Platform::Bundle::open(application);
    game->setBundleID(bundle ? bundle->identifier().value_or(std::string()) : std::string());
    game->setFolderPath(target.string());

    Platform::TreeRemoval::remove(imagePath + ".dl");
    return VDInstallSuccess;
}

int VDInstallFromDMGOperation::placeItems(const std::string &mountPoint, const std::vector<fs::path> &items,
                                          const fs::path &target, const VDVolumeItemMover::WillPlace &willCopy,
                                          std::optional<Platform::Error> &error, std::string &application,
                                          fs::path &executable)
{
    const auto game = this->game();
    // On the same file system the items are renamed into place: no data is copied.
    if (auto failure = VDVolumeItemMover(mountPoint, willCopy, rename_).place(items, target)) {
        error = std::move(failure);
        return VDInstallErrorCopy;
    }

    const auto searchID = game->searchBundleID();
    const auto foundApplication = VDInstallManager::locateGameAppInFolder(
        target.string(), searchID.empty() ? std::nullopt : std::optional(searchID));
    if (!foundApplication || game->isMultipleBinary())
        return VDInstallErrorAppNotFound;
    if (foundApplication->empty())
        return VDInstallErrorAppURL;
    // The application and its executable must be what they seem: no link on the way may
    // lead out of the game's folder or the application.
    const auto applicationResolved = Platform::VolumeTree::resolveBeneath(target, *foundApplication);
    const auto executableFound = executableInside(*foundApplication);
    if (!applicationResolved ||
        target / *applicationResolved != fs::path(*foundApplication).lexically_normal() ||
        !executableFound) {
        VDLog(VDLogLevelWarning, "Refusing application {} that leads outside its folder", *foundApplication);
        return VDInstallErrorAppNotFound;
    }
    application = *foundApplication;
    executable = *executableFound;
    return VDInstallSuccess;
}
