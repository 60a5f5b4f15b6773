#pragma once
// The download engine's library side, answered by the library manager of the moment
// (looked up at each call, so a library manager made again later is the one that answers).

#include "Client/Downloads/DownloadLibrary.hpp"

class VDLibraryDownloadSide final : public Downloads::DownloadLibrary {
public:
    void downloadComplete(const std::shared_ptr<Downloads::DownloadableGame> &game) override;
    void downloadKill(const std::shared_ptr<Downloads::DownloadableGame> &game) override;
    void removeGame(const std::shared_ptr<Downloads::DownloadableGame> &game) override;
    void requestLoginToQueue(const std::shared_ptr<Downloads::DownloadableGame> &game) override;
};
