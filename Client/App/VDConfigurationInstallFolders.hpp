#pragma once
// Installation's folders from the configuration manager: the install folder with its
// "Games" and "Demos", and the data folder's downloads and image cache.

#include "Client/Install/VDInstallFolders.hpp"

class VDConfigurationInstallFolders final : public VDInstallFolders {
public:
    std::optional<std::string> gamesInstallDirectory() override;
    std::optional<std::string> demosInstallDirectory() override;
    std::optional<std::string> gamesDownloadDirectory() override;
    std::optional<std::string> imageCacheDirectory() override;
    std::string installFolder() override;
};
