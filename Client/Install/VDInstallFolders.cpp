/*
 * Builds the install, download and image folder paths from the platform's standard folders,
 * creating a folder when its path is asked for. Games and demos hang off installFolder, which is
 * virtual, so overriding that one method moves both; downloads and images lie under the data home
 * instead.
 */
#include "Client/Install/VDInstallFolders.hpp"

#include "Client/Foundation/VDFileUtilities.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// A failed creation becomes nullopt, so callers have to test the result before building a path on
// it.
std::optional<std::string> madeFolder(const fs::path &folder)
{
    if (!Platform::StandardFolders::createFolderTree(folder))
        return std::nullopt;
    return folder.string();
}

std::mutex foldersMutex;
std::shared_ptr<VDInstallFolders> installedFolders;

} // namespace

// Only computes the path; the folder comes into being with the first Games or Demos request.
std::string VDInstallFolders::installFolder()
{
    return (Platform::StandardFolders::userApplicationsFolder() / "Orvelle").string();
}

std::optional<std::string> VDInstallFolders::gamesInstallDirectory() { return madeFolder(fs::path(installFolder()) / "Games"); }

std::optional<std::string> VDInstallFolders::demosInstallDirectory() { return madeFolder(fs::path(installFolder()) / "Demos"); }

std::optional<std::string> VDInstallFolders::gamesDownloadDirectory()
{
    return madeFolder(Platform::StandardFolders::dataHome() / "OrvelleNet/Games/Downloads");
}

std::optional<std::string> VDInstallFolders::imageCacheDirectory()
{
    return madeFolder(Platform::StandardFolders::dataHome() / "OrvelleNet/Images");
}

void VDInstallFolders::makeTreeWritable(const std::string &folder)
{
    // Emptying the folder needs its own write bit too.
    VDMakeTreeWritable(folder, true);
}

VDInstallFolders &VDInstallFolders::current()
{
    static VDInstallFolders defaults;
    std::lock_guard lock(foldersMutex);
    return installedFolders ? *installedFolders : defaults;
}

// Null returns current to the built-in defaults, which live until the program ends.
void VDInstallFolders::setCurrent(std::shared_ptr<VDInstallFolders> folders)
{
    std::lock_guard lock(foldersMutex);
    installedFolders = std::move(folders);
}
