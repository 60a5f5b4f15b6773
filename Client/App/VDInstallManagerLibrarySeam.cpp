/*
 * Hands the library manager's install, update and removal requests to the shared install manager.
 * Apart from the check for an application at a path, each method looks the manager up at the time
 * of the call and passes the game on unchanged. Nothing is stored here, and these requests return
 * no result to the caller.
 */
#include "Client/App/VDInstallManagerLibrarySeam.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Install/VDInstallManager.hpp"

namespace {

// The shared manager must exist before the first call that comes through here, since the pointer
// is dereferenced directly.
VDInstallManager &manager()
{
    return *VDInstallManager::sharedManager();
}

} // namespace

void VDInstallManagerLibrarySeam::installFromDMGForGame(const Game &game)
{
    manager().installFromDMGForGame(game);
}

void VDInstallManagerLibrarySeam::installFromSelfInstallerForGame(const Game &game)
{
    manager().installFromSelfInstallerForGame(game);
}

void VDInstallManagerLibrarySeam::removeDMGForGame(const Game &game)
{
    manager().removeDMGForGame(game);
}

void VDInstallManagerLibrarySeam::reinstallFromCloudSilentlyForGame(const Game &game)
{
    manager().reinstallFromCloudSilentlyForGame(game);
}

void VDInstallManagerLibrarySeam::reinstallFromDMGForGame(const Game &game)
{
    manager().reinstallFromDMGForGame(game);
}

bool VDInstallManagerLibrarySeam::isApplicationAtURL(const std::optional<std::string> &path) const
{
    // A static call, so this check needs no shared manager.
    return VDInstallManager::isApplicationAtURL(path);
}

void VDInstallManagerLibrarySeam::reinstallFromCloudForGame(const Game &game)
{
    manager().reinstallFromCloudForGame(game);
}

void VDInstallManagerLibrarySeam::updateFromCloudForGame(const Game &game)
{
    manager().updateFromCloudForGame(game);
}

void VDInstallManagerLibrarySeam::removeFilesForGame(const Game &game)
{
    manager().removeFilesForGame(game);
}

void VDInstallManagerLibrarySeam::moveFilesToTrashForGame(const Game &game)
{
    manager().moveFilesToTrashForGame(game);
}

void VDInstallManagerLibrarySeam::removeGame(const Game &game)
{
    manager().removeGame(game);
}

void VDInstallManagerLibrarySeam::selfInstallerAlertReturnCode(int returnCode, const Game &game)
{
    // The return code is passed on as received; interpreting it is left to the install manager.
    manager().selfInstallerAlertReturnCode(returnCode, game);
}
