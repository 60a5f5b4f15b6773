/*
 * Answers the install side's questions and passes its results to the library manager. Most methods
 * cast the game to the library's record, look the manager up and forward the call; when either is
 * missing, commands do nothing and questions give false or none. Sign-in state comes from the user
 * manager and the mounted games from the array controller, so those two answers do not depend on
 * the library manager.
 */
#include "Client/App/VDLibraryInstallSide.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameMountPoints.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Server/VDUserManager.hpp"

namespace {

// Gives null for a null game and for one that is not a library record, which is why callers test
// the result before using it.
std::shared_ptr<VDGame> recordOf(const VDInstallGameManager::Game &game)
{
    return std::dynamic_pointer_cast<VDGame>(game);
}

VDGameManager *gameManager()
{
    return VDGameManager::sharedManager();
}

} // namespace

void VDLibraryInstallSide::installComplete(const Game &game)
{
    // A result that cannot be delivered is logged here, while the other notifications in this
    // class are dropped without a message.
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->installComplete(record);
    else
        VDLog(VDLogLevelWarning, "Install result has no library to go to [{}]",
              VDOutside(game ? game->title() : std::string()));
}

void VDLibraryInstallSide::removeDMGComplete(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->removeDMGComplete(record);
}

void VDLibraryInstallSide::removeFilesComplete(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->removeFilesComplete(record);
}

void VDLibraryInstallSide::installGame(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->installGame(record);
}

void VDLibraryInstallSide::playGame(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->playGame(record);
}

bool VDLibraryInstallSide::isGameRunning(const Game &game, const std::string &alertTitle,
                                         const std::string &alertMessage)
{
    auto record = recordOf(game);
    // The tests stop at the first failure, so without a record or a manager the game counts as not
    // running and the alert texts go unused.
    return record && gameManager() && gameManager()->isGameRunning(record, alertTitle, alertMessage);
}

bool VDLibraryInstallSide::isAccountPurchase(const Game &game)
{
    auto record = recordOf(game);
    return record && gameManager() && gameManager()->isAccountPurchase(record);
}

bool VDLibraryInstallSide::isLoggedIn()
{
    // Without a user manager the user counts as signed out.
    const VDUserManager *users = VDUserManager::sharedManager();
    return users && users->isLoggedIn();
}

// The resume callback is left unnamed and is never called; the manager and step names passed below
// take its place.
void VDLibraryInstallSide::XAPIRequestLoginFromManager(const Game &game, std::function<void(const Game &)>)
{
    // The install manager asks only before a reinstall from the disk image; the library
    // manager's resume table brings the game back to that same step after sign-in.
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->XAPIRequestLoginFromManager("VDInstallManager", "reinstallFromDMGForGame:", record);
}

void VDLibraryInstallSide::removeDockShortcutForGame(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->removeDockShortcutForGame(record);
}

bool VDLibraryInstallSide::findMissingProductDict(const Game &game)
{
    auto record = recordOf(game);
    return record && gameManager() && gameManager()->findMissingProductDict(record);
}

void VDLibraryInstallSide::cpuDisabledForGame(const Game &game)
{
    if (auto record = recordOf(game); record && gameManager())
        gameManager()->cpuDisabledForGame(record);
}

std::optional<std::string> VDLibraryInstallSide::appURLForMissingGame(const Game &game)
{
    auto record = recordOf(game);
    if (!record || !gameManager())
        return std::nullopt;
    return gameManager()->appURLForMissingGame(record);
}

VDInstallGameManager::Game VDLibraryInstallSide::gameWithProductID(const std::string &productID)
{
    // The lookup starts from an ID, so there is no record to cast first. Null means that there is
    // no manager or that it gave no game.
    return gameManager() ? gameManager()->gameWithProductID(productID) : nullptr;
}

std::vector<VDInstallGameManager::Game> VDLibraryInstallSide::gamesWithMountPoint()
{
    std::vector<Game> games;
    // Tens of thousands of records and none mounted: nothing to look through.
    if (VDGameRecordsWithMountPoint() == 0)
        return games;
    // The content is searched rather than the arranged objects, so the current filter does not
    // decide which mounted games are found. Without a controller the result is empty.
    if (auto *list = VDGameArrayController::sharedController())
        for (const auto &game : list->content())
            if (!game->mountPoint().empty())
                games.push_back(game);
    return games;
}
