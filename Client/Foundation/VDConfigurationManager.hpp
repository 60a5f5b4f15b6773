#pragma once
// Where the application keeps things on disk: the install folder (games and demos), every
// data folder in "OrvelleNet" of the user's data folder, the hidden identity folder and the
// two cache folders. Folders are created each time they are asked for, never cached.

#include "Client/Foundation/FoundationAlerts.hpp"
#include "Platform/Core/Value.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Platform {
class UserDefaults;
}

class VDConfigurationManager {
  public:
    static constexpr const char *installBookmarkKey = "OVLInstallBookmark";
    static constexpr const char *installDirectoryKey = "OVLInstallDirectory";
    static constexpr const char *firstLaunchKey = "AppFirstLaunch";
    static constexpr const char *dataFolderName = "OrvelleNet";
    static constexpr const char *installFolderName = "Orvelle";
    static constexpr const char *legacyInstallFolderName = "OrvelleNet";
    static constexpr const char *warningFileName = "+ Please don't move these files";

    struct Dependencies {
        Platform::UserDefaults *defaults = nullptr; // the standard defaults when null
        std::function<bool()> isAdminUser;          // VDIsAdminUser when empty
        std::function<bool()> isRootUser;           // an effective user id of 0 when empty
        std::shared_ptr<FoundationAlerts> alerts;   // FoundationAlerts::shared() when null
        std::function<void()> updateGameBookmarks;  // the library manager's, once it exists
    };

    static VDConfigurationManager &sharedManager();
    // The name of the hidden folder of the machine identity, beside the data folder; every
    // reader of that folder takes it from here.
    static const std::string &hiddenFolderName();
    // The library manager registers its bookmark renewal here once it exists.
    static void setGameBookmarkUpdater(std::function<void()> update);

    VDConfigurationManager();
    explicit VDConfigurationManager(Dependencies dependencies);

    std::optional<Platform::Data> installDirBookmark() const;
    // The install folder the bookmark resolves to; a stale bookmark is stored afresh.
    std::optional<std::string> installDirURL();
    // Stores a new install folder; a folder in the Trash or one that does not exist is refused.
    // Whether the folder was taken (one in the Trash or that is no folder is not).
    bool setInstallDirURL(const std::optional<std::string> &folder);

    bool makeInstallDirectoryAndTestForWrite(const std::string &folder);
    // Makes sure a writable install folder is set; false when none can be.
    bool createInstallDirectory(bool legacyFolderAllowed);
    // Moves the install folder (target: its full new path) and tells the user how it went.
    std::optional<std::string> moveInstallDirectoryToURL(const std::optional<std::string> &target);
    std::optional<std::string> resetInstallDirectory();

    std::optional<std::string> fullInstallPathForSubdir(const std::string &name);
    void dropWarningFile(const std::string &folder);
    std::optional<std::string> gamesInstallDirectory();
    std::optional<std::string> demosInstallDirectory();

    std::optional<std::string> applicationSupportDomainDirectory();
    std::optional<std::string> applicationSupportSubDirectory(const std::string &relativePath);
    std::optional<std::string> notificationsDirectory()
    {
        return applicationSupportSubDirectory("Notifications");
    }
    std::optional<std::string> boxshotsDirectory() { return applicationSupportSubDirectory("Boxshots"); }
    std::optional<std::string> productsDirectory() { return applicationSupportSubDirectory("Products"); }
    std::optional<std::string> customDirectory() { return applicationSupportSubDirectory("Custom"); }
    std::optional<std::string> demosPlistDirectory() { return applicationSupportSubDirectory("Demos"); }
    std::optional<std::string> demosDownloadDirectory()
    {
        return applicationSupportSubDirectory("Demos/Downloads");
    }
    std::optional<std::string> gamesPlistDirectory() { return applicationSupportSubDirectory("Games"); }
    std::optional<std::string> gamesDownloadDirectory()
    {
        return applicationSupportSubDirectory("Games/Downloads");
    }
    std::optional<std::string> preOrdersPlistDirectory()
    {
        return applicationSupportSubDirectory("PreOrders");
    }
    std::optional<std::string> localsPlistDirectory() { return applicationSupportSubDirectory("Locals"); }
    std::optional<std::string> shortcutsDirectory() { return applicationSupportSubDirectory("Shortcuts"); }
    std::optional<std::string> overlaysDirectory() { return applicationSupportSubDirectory("Overlays"); }
    std::optional<std::string> imageCacheDirectory() { return applicationSupportSubDirectory("Images"); }
    std::optional<std::string> metricsDirectory() { return applicationSupportSubDirectory("Identity"); }
    std::optional<std::string> applicationSupportHiddenDirectory();
    std::optional<std::string> webKitCacheDirectory();
    std::optional<std::string> helperCacheDirectory();

    // Start-up: every data and cache folder, then a writable install folder (the legacy
    // folder allowed). False when some folder could not be made.
    bool createFolders();

    // The folder the default install folder goes into (VDDefaultApplicationsFolder).
    std::optional<std::string> applicationsBaseFolder() const;

  private:
    Platform::UserDefaults &defaults() const;
    std::shared_ptr<FoundationAlerts> alerts() const;
    void show(FoundationAlerts::Style style, const std::string &title,
              std::optional<std::string> message = {});
    std::optional<std::string> createInstallSubfolder(const std::string &name);
    std::optional<std::string> cacheFolder(const std::string &identifier);

    Dependencies dependencies_;
    mutable std::mutex bookmarkMutex_;
    std::optional<Platform::Data> installDirBookmark_;
};
