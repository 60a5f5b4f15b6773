// Attaching and detaching disk images for installs and self-installers.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Platform/System/DiskImage.hpp"

#include <thread>

std::string VDInstallManager::getMountPoint(Platform::DiskImage &diskImage) { return diskImage.newMountPoint(); }

bool VDInstallManager::mountDMG(Platform::DiskImage &diskImage, const std::string &imagePath,
                                const std::string &mountPoint)
{
    Platform::Error error;
    if (diskImage.attach(imagePath, mountPoint, &error)) {
        VDLog(VDLogLevelInfo, "Mounted volume {}", mountPoint);
        return true;
    }
    VDLog(VDLogLevelError, "Failed to mount volume {} err = {}", mountPoint, error.localizedDescription());
    return false;
}

bool VDInstallManager::unmountDMG(Platform::DiskImage &diskImage, const std::string &mountPoint, bool /*forcibly*/,
                                  bool waitForReturn)
{
    // Detaching deletes the extracted folder, which nothing holds open: it is always forced.
    if (!waitForReturn) {
        std::thread([&diskImage, mountPoint] {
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
