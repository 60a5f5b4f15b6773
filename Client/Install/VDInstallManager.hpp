#pragma once
// The one entry point for install-side work on a game: installs from disk images,
// self-installers, removals and moves to the Trash, and the reinstall and update flows.
// Jobs run one at a time on its serial queue; results come back on the main thread.
// Its class operations answer questions about bundles, volumes and disk images.

#include "Client/Install/VDInstallGame.hpp"
#include "Client/Install/VDInstallGameManager.hpp"
#include "Client/Install/VDOperationDelegate.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/System/PackageOpener.hpp"
#include "Platform/System/Workspace.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class DiskImage;
struct Error;
} // namespace Platform

class VDInstallManager : public VDOperationDelegate, public std::enable_shared_from_this<VDInstallManager> {
public:
    using Game = std::shared_ptr<VDInstallGame>;
    static constexpr const char *VDInstallQueue = "VDInstallQueue";

    // The process-wide manager, made on the first call (main thread).
    static std::shared_ptr<VDInstallManager> sharedManager();
    // Sets the library manager the shared manager reports to.
    static void setSharedGameManager(std::shared_ptr<VDInstallGameManager> gameManager);

    // A manager of its own (tests); disk images through the given instance.
    static std::shared_ptr<VDInstallManager> create(std::shared_ptr<VDInstallGameManager> gameManager,
                                                    Platform::DiskImage &diskImage,
                                                    std::shared_ptr<Platform::PackageOpener> packageOpener);
    ~VDInstallManager() override;

    Platform::OperationQueue &queue() { return queue_; }
    std::vector<Game> gamesWithActiveSelfInstallers() const { return gamesWithActiveSelfInstallers_; }
    std::optional<std::string> selfInstallerSearchBundleID() const { return selfInstallerSearchBundleID_; }
    VDInstallGameManager &gameManager() { return *gameManager_; }
    Platform::DiskImage &diskImage() { return diskImage_; }

    // Queue and state.
    bool hasQueuedGame(const Game &game) const;
    void removeGame(const Game &game);
    bool isInstallInProgress() const;

    // Entry points (main thread).
    void installFromDMGForGame(const Game &game);
    void installFromSelfInstallerForGame(const Game &game);
    void removeDMGForGame(const Game &game);
    void removeFilesForGame(const Game &game);
    void moveFilesToTrashForGame(const Game &game);
    void reinstallFromCloudForGame(const Game &game);
    void updateFromCloudForGame(const Game &game);
    void reinstallFromCloudSilentlyForGame(const Game &game);
    void reinstallFromCloudForGame(const Game &game, const std::string &title, const std::string &message);
    void _reinstallFromCloudForGame(const Game &game);
    void reinstallFromDMGForGame(const Game &game);

    // Completions (main thread).
    void installFromDMGComplete(const VDOperationResult &result);
    void removeDMGComplete(const VDOperationResult &result);
    void removeFilesComplete(const VDOperationResult &result);
    void moveToTrashComplete(const VDOperationResult &result);
    Handler handlerForSelector(const std::string &selector) override;

    // Detaches the images the self-installer flow left attached; neither forced nor waited for.
    void applicationWillTerminate();

    // Self-installer flow (main thread).
    void selfInstallerAlertReturnCode(int returnCode, const Game &game);
    void mountDMGAndLaunchInstaller(const Game &game);
    static std::optional<std::string> locateInstallerInFolder(const std::string &folder);
    void selfInstallerShowInstallFailure(const Game &game, int code);
    void locateInstalledGame(const Game &game);
    bool panelShouldEnableURL(const std::string &path) const;
    void foundInstalledGame(const Game &game, const std::string &path);
    void appTerminated(const Platform::RunningApplication &application);
    void appLaunched(const Platform::RunningApplication &) {}
    // The open panel of the find step: the caller shows it and hands back the chosen path
    // (nullopt when cancelled). Unset, the panel is not shown.
    struct LocatePanel {
        std::string title, message, prompt, startFolder, name;
    };
    using PanelPresenter = std::function<void(const LocatePanel &, std::function<bool(const std::string &)> shouldEnable,
                                              std::function<void(std::optional<std::string>)> done)>;
    void setPanelPresenter(PanelPresenter presenter) { panelPresenter_ = std::move(presenter); }

    // Disk images.
    static std::string getMountPoint(Platform::DiskImage &diskImage);
    static bool mountDMG(Platform::DiskImage &diskImage, const std::string &imagePath, const std::string &mountPoint);
    static bool unmountDMG(Platform::DiskImage &diskImage, const std::string &mountPoint, bool forcibly,
                           bool waitForReturn);
    // As above; the image may expand to at most byteLimit bytes (0: no limit of ours), and
    // a failure is described in `failure`.
    static bool mountDMG(Platform::DiskImage &diskImage, const std::string &imagePath,
                         const std::string &mountPoint, std::uint64_t byteLimit, Platform::Error *failure);
    // Volumes are staged on the install folder's file system, outside the searched roots.
    static void stageVolumesBesideInstallFolder(Platform::DiskImage &diskImage);
    // Finishes or undoes the installs an earlier run left half done (at start, before any job).
    static void recoverInterruptedInstalls();

    // Application, bundle and volume tests.
    static bool pathComponentBeginsWithDot(const std::string &path);
    static bool isKTROrOVL(const std::string &nameOrPath);
    static bool isAliasAtPath(const std::string &path);
    // isPackaged: a folder bundle rather than a single file.
    static bool isApplicationAtURL(const std::string &path, bool *isPackaged);
    static bool isApplicationAtURL(const std::optional<std::string> &path);
    static bool isApplicationAtPath(const std::string &path);
    static std::optional<std::string> bundleMinSysVersAtURL(const std::optional<std::string> &path);
    static std::optional<std::string> bundleMinSysVersAtPath(const std::string &path);
    static bool checkBundleMinSysVersAtURL(const std::optional<std::string> &path);
    static bool checkBundleMinSysVersAtPath(const std::string &path);
    static bool is32BitAppOn64BitOSAtURL(const std::optional<std::string> &path);
    static bool is32BitAppOn64BitOSAtPath(const std::string &path);
    static bool isReadOnlyVolumeAtURL(const std::optional<std::string> &path);
    static bool isNetworkVolumeAtURL(const std::optional<std::string> &path);
    // Deep walk of the folder; options: skip package contents (2), skip hidden items (4).
    static std::vector<std::string> locateAllAppURLsInURL(const std::optional<std::string> &folder, unsigned options);
    static std::optional<std::vector<std::string>> locateAllAppURLsInPath(const std::string &folder, unsigned options);
    static std::optional<std::string> locateGameAppInFolder(const std::string &folder,
                                                            const std::optional<std::string> &bundleID);
    // What a person may add to the library from disk: an application bundle (a folder), a
    // desktop entry, an AppImage or another executable file.
    static bool isProgramAtPath(const std::string &path);
    // Every such program the same deep walk finds in the folder, where a plain executable
    // counts only at the folder's top (a game's launcher; its subfolders hold its helpers). A
    // set `stop` ends the walk at the next item; what was found by then is answered.
    static std::vector<std::string> locateAllProgramsInPath(const std::string &folder, unsigned options,
                                                            const std::atomic<bool> *stop = nullptr);
    static constexpr unsigned VDSkipsPackageDescendants = 2;
    static constexpr unsigned VDSkipsHiddenFiles = 4;

private:
    VDInstallManager(std::shared_ptr<VDInstallGameManager> gameManager, Platform::DiskImage &diskImage,
                     std::shared_ptr<Platform::PackageOpener> packageOpener);
    void start();
    void reinstallChecks(const Game &game, bool fromDMG, const std::string &title, const std::string &message);
    void confirmedReinstallFromDMG(const Game &game);

    Platform::OperationQueue queue_{"VDInstallQueue"};
    std::shared_ptr<VDInstallGameManager> gameManager_;
    Platform::DiskImage &diskImage_;
    std::shared_ptr<Platform::PackageOpener> packageOpener_;
    std::mutex selfInstallerLock_;
    std::vector<Game> gamesWithActiveSelfInstallers_;
    std::optional<std::string> selfInstallerSearchBundleID_;
    PanelPresenter panelPresenter_;
    int launchObserver_ = 0;
    int terminationObserver_ = 0;
    Platform::ScopedObserver willTerminateObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
