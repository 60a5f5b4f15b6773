/*
 * Delivers the download engine's results to the library manager. Each method first has recordFor
 * turn the engine's view of a game into the library's own record and confirm that a manager
 * exists, and only then makes the matching call. Otherwise the result is dropped after a warning.
 */
#include "Client/App/VDLibraryDownloadSide.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDGameManager.hpp"

namespace {

// The record behind the engine's view, with the manager that takes it; nullptr when either
// is missing (the call is then only logged).
std::shared_ptr<VDGame> recordFor(const char *call, const std::shared_ptr<Downloads::DownloadableGame> &game)
{
    // The cast gives null for a null game as well as for one that is not a library record. Both
    // end in the warning, with an empty title for the null game.
    auto record = std::dynamic_pointer_cast<VDGame>(game);
    if (!record || !VDGameManager::sharedManager()) {
        VDLog(VDLogLevelWarning, "Download result {} has no library to go to [{}]", call,
              VDOutside(game ? game->title() : std::string()));
        return nullptr;
    }
    return record;
}

} // namespace

void VDLibraryDownloadSide::downloadComplete(const std::shared_ptr<Downloads::DownloadableGame> &game)
{
    if (auto record = recordFor("downloadComplete", game))
        VDGameManager::sharedManager()->downloadComplete(record);
}

void VDLibraryDownloadSide::downloadKill(const std::shared_ptr<Downloads::DownloadableGame> &game)
{
    if (auto record = recordFor("downloadKill", game))
        VDGameManager::sharedManager()->downloadKill(record);
}

void VDLibraryDownloadSide::removeGame(const std::shared_ptr<Downloads::DownloadableGame> &game)
{
    if (auto record = recordFor("removeGame", game))
        VDGameManager::sharedManager()->removeGame(record);
}

void VDLibraryDownloadSide::requestLoginToQueue(const std::shared_ptr<Downloads::DownloadableGame> &game)
{
    // The two strings name the requester and the step to resume, in place of a callback.
    if (auto record = recordFor("requestLoginToQueue", game))
        VDGameManager::sharedManager()->XAPIRequestLoginFromManager("VDDownloadManager", "queueGame:", record);
}
