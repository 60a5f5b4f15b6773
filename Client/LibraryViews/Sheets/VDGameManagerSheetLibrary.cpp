/*
 * Forwards the sheets' requests to the game manager, the game list and the user manager, so that
 * sheet code depends on VDSheetLibrary alone. It keeps no results: each question is answered from
 * those objects at the time of the call.
 */
#include "Client/LibraryViews/Sheets/VDGameManagerSheetLibrary.hpp"

#include "Client/Library/VDGameManager.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Server/VDUserManager.hpp"

VDGameManagerSheetLibrary::VDGameManagerSheetLibrary(VDGameManager &manager, VDLibraryGameList &list,
                                                     VDUserManager *users)
    : manager_(manager), list_(list), users_(users)
{
}

bool VDGameManagerSheetLibrary::isSignedIn() const
{
    // The shared manager is looked up at each call and not in the constructor, so one that appears
    // or changes later is still found. Having no manager at all counts as signed out.
    auto *users = users_ ? users_ : VDUserManager::sharedManager();
    return users && users->isLoggedIn();
}

VDSheetLibrary::Games VDGameManagerSheetLibrary::games() const
{
    return list_.content();
}

VDSheetLibrary::Game VDGameManagerSheetLibrary::insertLocalGame(const std::optional<std::string> &appPath,
                                                                const std::string &title,
                                                                const std::string &category)
{
    // The last two arguments are fixed here, since the sheets' interface offers no way to choose
    // them. A null result tells the caller that there is no game to link.
    return manager_.insertLocalGame(appPath, title, category, -1, true);
}

void VDGameManagerSheetLibrary::linkLocalGame(const Game &local, const Game &cloud)
{
    manager_.linkLocalGame(local, cloud);
}

void VDGameManagerSheetLibrary::unlinkLocalGame(const Game &local)
{
    manager_.unlinkLocalGame(local);
}

void VDGameManagerSheetLibrary::linkToCloudForGame(const Game &local)
{
    manager_.linkToCloudForGame(local);
}

bool VDGameManagerSheetLibrary::isGameRunning(const Game &game, const std::string &alertTitle,
                                              const std::string &alertMessage)
{
    return manager_.isGameRunning(game, alertTitle, alertMessage);
}

void VDGameManagerSheetLibrary::removeFilesComplete(const Game &game)
{
    manager_.removeFilesComplete(game);
}

bool VDGameManagerSheetLibrary::panelShouldEnableURL(const std::string &path) const
{
    return manager_.panelShouldEnableURL(path);
}
