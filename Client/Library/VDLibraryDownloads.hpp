#pragma once
// The download manager as the library manager uses it. Implemented by an adapter over the
// download manager; tests record the calls.

#include <memory>
#include <string>
#include <vector>

class VDGame;

class VDLibraryDownloads {
public:
    using Game = std::shared_ptr<VDGame>;
    virtual ~VDLibraryDownloads() = default;

    virtual bool hasQueuedGame(const VDGame &game) const = 0;
    virtual void queueGame(const Game &game) = 0;
    virtual void queueResumeGame(const Game &game) = 0;
    virtual bool isQueueActive() const = 0;
    virtual void activateQueue() = 0;
    virtual void showResumePanel() = 0;
    virtual void pauseDownloadForGame(const Game &game) = 0;
    // The chunk folders (".dmg.dl") of the downloads it holds, queued, running or paused,
    // as full paths; the clean-up never deletes them.
    virtual std::vector<std::string> heldChunkFolders() const = 0;
    // The object "VDDownloadQueue" is posted with: the download manager itself.
    virtual const void *queueNotificationObject() const { return this; }

    // Per-game actions and removal; a stand-in that does not take part ignores them.
    virtual void resumeDownloadForGame(const Game &) {}
    // The manager's own confirmation, then the kill.
    virtual void killDownloadForGame(const Game &) {}
    // Kills the running transfer and cancels the game's operation.
    virtual void removeGame(const Game &) {}
    // The failure alert whose "Retry" restarts the download.
    virtual void handleDownloadFailForGame(const Game &, const std::string & /*title*/,
                                           const std::string & /*message*/)
    {
    }
};
