/*
 * Answers installation's folder questions by asking the shared configuration manager at each call,
 * so no path is kept here that could go stale. The optional answers pass through unchanged,
 * nullopt included. installFolder has to return a plain string, which is why it alone falls back
 * on the base class.
 */
#include "Client/App/VDConfigurationInstallFolders.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"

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

std::string VDConfigurationInstallFolders::installFolder()
{
    // Before the install folder is first made, the default place it will be made in.
    if (auto folder = VDConfigurationManager::sharedManager().installDirURL())
        return *folder;
    return VDInstallFolders::installFolder();
}
