#pragma once
// The download engine's folders: "Games/Downloads" and "Demos/Downloads" of the data
// folder, from the configuration manager (made when missing).

#include "Client/Downloads/DownloadLibrary.hpp"

class VDConfigurationDownloadFolders final : public Downloads::DownloadFolders {
  public:
    std::optional<std::filesystem::path> gamesDownloadDirectory() override;
    std::optional<std::filesystem::path> demosDownloadDirectory() override;
};
