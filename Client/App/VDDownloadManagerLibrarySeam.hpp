#pragma once
// The library manager's view of the shared download manager (looked up at each call; without
// one nothing is queued and nothing is held).

#include "Client/Library/VDLibraryDownloads.hpp"

class VDDownloadManagerLibrarySeam final : public VDLibraryDownloads {
public:
    bool hasQueuedGame(const VDGame &game) const override;
    void queueGame(const Game &game) override;
    void queueResumeGame(const Game &game) override;
    bool isQueueActive() const override;
    void activateQueue() override;
    void showResumePanel() override;
    void pauseDownloadForGame(const Game &game) override;
    std::vector<std::string> heldChunkFolders() const override;
    const void *queueNotificationObject() const override;
    void resumeDownloadForGame(const Game &game) override;
    void killDownloadForGame(const Game &game) override;
    void removeGame(const Game &game) override;
    void handleDownloadFailForGame(const Game &game, const std::string &title, const std::string &message) override;
};
