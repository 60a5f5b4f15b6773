#pragma once
// The folders of the configuration manager that the library manager uses; each answers
// nullopt when the folder cannot be made.

#include <functional>
#include <optional>
#include <string>

struct VDLibraryFolders {
    std::function<std::optional<std::string>()> productsDirectory;
    // The cache file packing the Products folder's records for the launch. Empty: no pack.
    std::function<std::optional<std::string>()> productsPack;
    std::function<std::optional<std::string>()> boxshotsDirectory;
    std::function<std::optional<std::string>()> gamesDownloadDirectory;
    std::function<std::optional<std::string>()> demosDownloadDirectory;
    std::function<std::optional<std::string>()> gamesInstallDirectory;
    std::function<std::optional<std::string>()> demosInstallDirectory;
};
