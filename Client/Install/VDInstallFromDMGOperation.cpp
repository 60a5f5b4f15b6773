#include "Client/Install/VDInstallFromDMGOperation.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDInstallResult.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/FileSizes.hpp"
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

Platform::Error fileError(const std::string &message, int number, const fs::path &path)
{
    Platform::Error error{"NSPOSIXErrorDomain",
                          number,
                          message + " \u201c" + path.string() + "\u201d: " + std::strerror(number),
                          {}};
    error.userInfo["NSFilePath"] = Platform::Value(path.string());
    return error;
}

Platform::Error fileError(const std::string &message, const std::error_code &code, const fs::path &path)
{
    return fileError(message, code.value(), path);
}

std::vector<fs::path> sortedChildren(const fs::path &folder, std::error_code &error)
{
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path());
    std::sort(children.begin(), children.end());
    return children;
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
                                                     Platform::DiskImage &diskImage)
    : VDOperation(game, std::move(delegate)), diskImage_(diskImage), progress_(std::make_shared<Progress>())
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

std::optional<Platform::Error>
VDInstallFromDMGOperation::copyItem(const fs::path &source, const fs::path &destination,
                                    const fs::path &volumeRoot,
                                    const std::function<void(std::uint64_t)> &willCopy)
{
    struct stat info {};
    if (lstat(source.c_str(), &info) != 0)
        return fileError("The item could not be read", errno, source);
    if (willCopy)
        willCopy(S_ISREG(info.st_mode) ? std::uint64_t(info.st_size) : 0);

    if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        const auto target = fs::read_symlink(source, error);
        if (error)
            return fileError("The link could not be read", error, source);
        // Only a link that leads to something inside the volume is kept: it is resolved
        // against the real tree, since chains of links can climb where their texts do not.
        if (!Platform::VolumeTree::resolveBeneath(volumeRoot, source)) {
            VDLog(VDLogLevelWarning, "Not copying link {} that leaves the volume", source.string());
            return std::nullopt;
        }
        fs::create_symlink(target, destination, error);
        return error ? std::optional(fileError("The link could not be made", error, destination))
                     : std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        if (mkdir(destination.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return fileError("The folder could not be made", errno, destination);
        std::error_code error;
        const auto children = sortedChildren(source, error);
        if (error)
            return fileError("The folder could not be listed", error, source);
        for (const auto &child : children)
            if (auto failure = copyItem(child, destination / child.filename(), volumeRoot, willCopy))
                return failure;
        // The installed copy stays writable by its owner, so it can be replaced and removed;
        // set-id and sticky bits never come along.
        chmod(destination.c_str(), (info.st_mode & 0777) | S_IRWXU);
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) {
        std::error_code error;
        fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
        if (error)
            return fileError("The file could not be copied", error, destination);
        chmod(destination.c_str(), (info.st_mode & 0777) | S_IRUSR | S_IWUSR);
        return std::nullopt;
    }
    // Devices, pipes and sockets are no part of a game.
    return std::nullopt;
}

void VDInstallFromDMGOperation::main()
{
    const auto game = this->game();
    const auto title = game->title();
    VDLog(VDLogLevelInfo, "Installation beginning for: {}", title);
    std::optional<Platform::Error> error;
    bool attached = false;
    std::string mountPoint;
    const int result = install(error, attached, mountPoint);

    if (result != 0) {
        VDLog(VDLogLevelInfo, "Installation error {} for {} ({})", result, title, error ? error->code : 0);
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
    VDLog(VDLogLevelInfo, "Installation ending for: {}", title);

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
    if (!base || !isSafeFolderName(folderName)) {
        error = Platform::Error{domain, VDInstallErrorFolder, "No usable install folder for this game", {}};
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
        !(attached = VDInstallManager::mountDMG(diskImage_, imagePath, mountPoint, byteLimit, &mountError)))
        return mountError.domain == Platform::DiskImage::domain &&
                       mountError.code == Platform::DiskImage::NoSpace
                   ? VDInstallErrorDiskSpace
                   : VDInstallErrorMount;

    std::error_code code;
    fs::create_directories(target, code);
    if (code) {
        error = fileError("The install folder could not be created", code, target);
        return VDInstallErrorFolder;
    }

    const auto items = sortedChildren(mountPoint, code);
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
    int copied = 0;
    for (const auto &item : items) {
        const auto name = item.filename().string();
        if (VDInstallManager::pathComponentBeginsWithDot(name) || VDInstallManager::isKTROrOVL(name))
            continue;
        if (VDInstallManager::isAliasAtPath(mountPoint + "/" + name))
            continue;
        const auto destination = target / name;
        fs::remove_all(destination, code);
        if (code && code != std::errc::no_such_file_or_directory) {
            error = fileError("The old item could not be removed", code, destination);
            return VDInstallErrorCopy;
        }
        if (auto failure = copyItem(item, destination, mountPoint, willCopy)) {
            error = std::move(failure);
            return VDInstallErrorCopy;
        }
        ++copied;
    }
    if (copied == 0)
        return VDInstallErrorNothingCopied;

    const auto searchID = game->searchBundleID();
    const auto application = VDInstallManager::locateGameAppInFolder(
        target.string(), searchID.empty() ? std::nullopt : std::optional(searchID));
    if (!application || game->isMultipleBinary())
        return VDInstallErrorAppNotFound;
    if (application->empty())
        return VDInstallErrorAppURL;
    // The application and its executable must be what they seem: no link on the way may
    // lead out of the game's folder or the application.
    const auto applicationResolved = Platform::VolumeTree::resolveBeneath(target, *application);
    const auto executable = executableInside(*application);
    if (!applicationResolved || target / *applicationResolved != fs::path(*application).lexically_normal() ||
        !executable) {
        VDLog(VDLogLevelWarning, "Refusing application {} that leads outside its folder", *application);
        return VDInstallErrorAppNotFound;
    }

    makeExecutableRunnable(*executable);
    Platform::ExtendedAttributes::removeRecursively(*application,
                                                    Platform::ExtendedAttributes::quarantineName);
    if (const auto size = Platform::FileSizes::allocatedSize(*application); size && *size != 0) {
        const auto bytes = *size;
        Platform::MainQueue::async([game, bytes] { game->setAllocatedSizeOnDisk(bytes); });
    }
    // Applications are found by scanning the install folder, which is one of the roots.
    VDLog(VDLogLevelTrace, "Registering file://{}", *application);

    game->setAppURL(*application);
    const auto bundle = Platform::Bundle::open(*application);
    game->setBundleID(bundle ? bundle->identifier().value_or(std::string()) : std::string());
    game->setFolderPath(target.string());

    fs::remove_all(imagePath + ".dl", code);
    return VDInstallSuccess;
}
