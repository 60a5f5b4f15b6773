#include "Client/App/VDConfigurationInstallFolders.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDFileUtilities.hpp"

#include <sys/stat.h>

std::optional<std::string> VDConfigurationInstallFolders::gamesInstallDirectory()
{
    return VDConfigurationManager::sharedManager().gamesInstallDirectory();
}

std::optional<std::string> VDConfigurationInstallFolders::demosInstallDirectory()
{
    return VDConfigurationManager::sharedManager().demosInstallDirectory();
}

std::optional<std::string> VDConfigurationInstallFolders::gamesDownloadDirectory()
{
    return VDConfigurationManager::sharedManager().gamesDownloadDirectory();
}

std::optional<std::string> VDConfigurationInstallFolders::imageCacheDirectory()
{
    return VDConfigurationManager::sharedManager().imageCacheDirectory();
}

void VDConfigurationInstallFolders::makeTreeWritable(const std::string &folder)
{
    // The helper leaves the top folder alone, but emptying it needs its write bit too.
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR))
        chmod(folder.c_str(), (info.st_mode & 07777) | S_IWUSR);
    VDMakeTreeWritable(folder);
}

std::string VDConfigurationInstallFolders::installFolder()
{
    // Before the install folder is first made, the default place it will be made in.
    if (auto folder = VDConfigurationManager::sharedManager().installDirURL())
        return *folder;
    return VDInstallFolders::installFolder();
}
