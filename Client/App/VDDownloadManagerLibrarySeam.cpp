/*
 * Forwards the library manager's download requests to the shared download manager. Each method
 * fetches the manager anew and holds its shared_ptr while forwarding, so the manager cannot be
 * destroyed in the middle of a call. When there is none, commands are dropped silently and queries
 * give false, null or an empty list, so callers need no check of their own.
 */
#include "Client/App/VDDownloadManagerLibrarySeam.hpp"

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Games/VDGame.hpp"

namespace {

std::shared_ptr<Downloads::VDDownloadManager> downloadManager()
{
    return Downloads::VDDownloadManager::sharedManager();
}

} // namespace

bool VDDownloadManagerLibrarySeam::hasQueuedGame(const VDGame &game) const
{
    // A record that no shared_ptr owns, or that is already being destroyed, locks to null and
    // counts as not queued. The const is cast away only to get the pointer type for the lookup.
    auto downloads = downloadManager();
    if (!downloads)
        return false;
    // The manager compares records by identity; the record hands out a view of itself.
    auto self = std::const_pointer_cast<VDGame>(game.weak_from_this().lock());
    return self && downloads->hasQueuedGame(self);
}

void VDDownloadManagerLibrarySeam::queueGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->queueGame(game);
}

void VDDownloadManagerLibrarySeam::queueResumeGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->queueResumeGame(game);
}

bool VDDownloadManagerLibrarySeam::isQueueActive() const
{
    auto downloads = downloadManager();
    return downloads && downloads->isQueueActive();
}

void VDDownloadManagerLibrarySeam::activateQueue()
{
    if (auto downloads = downloadManager())
        downloads->activateQueue();
}

void VDDownloadManagerLibrarySeam::showResumePanel()
{
    if (auto downloads = downloadManager())
        downloads->showResumePanel();
}

void VDDownloadManagerLibrarySeam::pauseDownloadForGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->pauseDownloadForGame(game);
}

// The temporary shared_ptr ends with the return, so the result does not keep the manager alive:
// use it to compare senders, not to reach the object. It is null when there is no manager.
const void *VDDownloadManagerLibrarySeam::queueNotificationObject() const
{
    // The manager posts the same notification with itself as sender.
    return downloadManager().get();
}

std::vector<std::string> VDDownloadManagerLibrarySeam::heldChunkFolders() const
{
    // An empty list can mean that nothing is held or that there is no manager; the caller cannot
    // tell which.
    auto downloads = downloadManager();
    return downloads ? downloads->heldChunkFolders() : std::vector<std::string>();
}

void VDDownloadManagerLibrarySeam::resumeDownloadForGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->resumeDownloadForGame(game);
}

void VDDownloadManagerLibrarySeam::killDownloadForGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->killDownloadForGame(game);
}

void VDDownloadManagerLibrarySeam::removeGame(const Game &game)
{
    if (auto downloads = downloadManager())
        downloads->removeGame(game);
}

// Without a manager the failure's title and message are dropped, and nothing is shown from here.
void VDDownloadManagerLibrarySeam::handleDownloadFailForGame(const Game &game, const std::string &title,
                                                             const std::string &message)
{
    if (auto downloads = downloadManager())
        downloads->handleDownloadFailForGame(game, title, message);
}
