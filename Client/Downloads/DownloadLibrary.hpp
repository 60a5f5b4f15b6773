#pragma once
// The library manager's side of downloads, and where the download folders lie. Implemented
// by the library manager and the configuration manager; tests fake them.

#include <filesystem>
#include <memory>
#include <optional>

namespace Downloads {

class DownloadableGame;

class DownloadLibrary {
  public:
    virtual ~DownloadLibrary() = default;
    virtual void downloadComplete(const std::shared_ptr<DownloadableGame> &game) = 0;
    virtual void downloadKill(const std::shared_ptr<DownloadableGame> &game) = 0;
    // The library's removal of a game (its remove panel), from the failure alert.
    virtual void removeGame(const std::shared_ptr<DownloadableGame> &game) = 0;
    // Asks the user to sign in; afterwards the library queues the game again.
    virtual void requestLoginToQueue(const std::shared_ptr<DownloadableGame> &game) = 0;
};

class DownloadFolders {
  public:
    virtual ~DownloadFolders() = default;
    // "Games/Downloads" and "Demos/Downloads" of the data folder, created when missing;
    // nullopt when they cannot be created.
    virtual std::optional<std::filesystem::path> gamesDownloadDirectory() = 0;
    virtual std::optional<std::filesystem::path> demosDownloadDirectory() = 0;
};

} // namespace Downloads
