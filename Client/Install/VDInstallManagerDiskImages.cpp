// Attaching and detaching disk images for installs and self-installers.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDItemReplacement.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <thread>

// Derives the volumes folder from the current install folder and the application roots. It has to
// run before a new mount point is asked for, which getMountPoint sees to.
void VDInstallManager::stageVolumesBesideInstallFolder(Platform::DiskImage &diskImage)
{
    std::vector<std::filesystem::path> roots;
    for (const auto &root : NSWorkspaceEx::applicationRoots())
        roots.emplace_back(root);
    diskImage.setVolumesFolder(
        Platform::DiskImage::stagingFolderFor(VDInstallFolders::current().installFolder(), roots));
}

void VDInstallManager::recoverInterruptedInstalls()
{
    auto &folders = VDInstallFolders::current();
    std::vector<std::filesystem::path> installFolders;
    // Either directory may be unset; only those present are handed to the recovery.
    for (const auto &folder : {folders.gamesInstallDirectory(), folders.demosInstallDirectory()})
        if (folder)
            installFolders.emplace_back(*folder);
    VDItemReplacement::recoverAll(installFolders);
}

// Only names the place. Attaching there is a separate step, by mountDMG or by the image's own
// attachAsync.
std::string VDInstallManager::getMountPoint(Platform::DiskImage &diskImage)
{
    // The install folder may have moved since the last image: its volumes follow it.
    stageVolumesBesideInstallFolder(diskImage);
    return diskImage.newMountPoint();
}

// Gives no place for the error, so the reason for a failure reaches the log alone.
bool VDInstallManager::mountDMG(Platform::DiskImage &diskImage, const std::string &imagePath,
                                const std::string &mountPoint)
{
    return mountDMG(diskImage, imagePath, mountPoint, 0, nullptr);
}

bool VDInstallManager::mountDMG(Platform::DiskImage &diskImage, const std::string &imagePath,
                                const std::string &mountPoint, std::uint64_t byteLimit,
                                Platform::Error *failure)
{
    Platform::Error error;
    if (diskImage.attach(imagePath, mountPoint, &error, byteLimit)) {
        VDLog(VDLogLevelInfo, "Mounted volume {}", mountPoint);
        return true;
    }
    VDLog(VDLogLevelError, "Failed to mount volume {} err = {}", mountPoint, error.localizedDescription());
    // Written on failure only; after a success the caller's error keeps its old value.
    if (failure)
        *failure = error;
    return false;
}

// With waitForReturn the result tells whether the detach worked. Without it, true means only that
// the detach was started, and a later failure shows up just in the log.
bool VDInstallManager::unmountDMG(Platform::DiskImage &diskImage, const std::string &mountPoint,
                                  bool /*forcibly*/, bool waitForReturn)
{
    // Detaching deletes the extracted folder, which nothing holds open: it is always forced.
    if (!waitForReturn) {
        // The mount point is copied because the caller's string may be gone before the thread
        // runs. The disk image is held by reference and must outlive the thread. An alternate
        // signal stack belongs to one thread, so the new thread sets up its own.
        std::thread([&diskImage, mountPoint] {
            Platform::useAlternateSignalStack();
            Platform::Error error;
            if (!diskImage.detach(mountPoint, &error))
                VDLog(VDLogLevelError, "Failed to unmount volume {}", mountPoint);
        }).detach();
        VDLog(VDLogLevelInfo, "Unmounted volume {}", mountPoint);
        return true;
    }
    Platform::Error error;
    if (diskImage.detach(mountPoint, &error)) {
        VDLog(VDLogLevelInfo, "Unmounted volume {}", mountPoint);
        return true;
    }
    VDLog(VDLogLevelError, "Failed to unmount volume {}", mountPoint);
    return false;
}
