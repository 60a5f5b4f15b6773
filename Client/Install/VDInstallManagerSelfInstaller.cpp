// Games that ship their own installer: starting it from the mounted image, and finding the
// game it installed.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Install/VDInstallResult.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

// One instance is passed by reference through the whole recursion. A package ends the search at
// every level, while an application is only a candidate and is replaced by any later one.
struct InstallerSearch {
    std::optional<std::string> package;
    std::optional<std::string> application;
};

// The path is kept in two parts so that the dot and product-name tests see only what lies below
// root; a hidden folder above the image would otherwise rule out everything in it.
void searchInstaller(const fs::path &root, const fs::path &relative, InstallerSearch &search)
{
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(root / relative, error), end; !error && it != end; it.increment(error))
        children.push_back(it->path().filename());
    std::sort(children.begin(), children.end());
    for (const auto &name : children) {
        // Checked on each turn because the recursive call below may have found a package; the
        // remaining siblings are then skipped.
        if (search.package)
            return;
        const auto childRelative = relative / name;
        if (VDInstallManager::pathComponentBeginsWithDot(childRelative.string()))
            continue;
        const auto full = root / childRelative;
        const auto extension = CStrings::caseFolded(name.extension().string());
        // Comes before the folder test, since a package can itself be a folder and must be
        // returned whole rather than searched.
        if (extension == ".pkg" || extension == ".mpkg") {
            search.package = full.string();
            return;
        }
        if (VDInstallManager::isApplicationAtPath(full.string())) {
            if (!VDInstallManager::isKTROrOVL(childRelative.string()))
                search.application = full.string();
            continue; // never into an application
        }
        // Does not follow links, so an image's link to the Applications folder never leads the
        // search out of the image.
        if (fs::is_directory(fs::symlink_status(full, error)))
            searchInstaller(root, childRelative, search);
    }
}

const char *tryAgain =
    "\n\nPlease locate the game in the My Games list and click \u201cLaunch Installer\u201d to try again. "
    "If the problem persists quit Orvelle and restart this computer before trying again.";

} // namespace

// Code 1000 mounts and launches the installer, 1002 looks for the installed game, and any other
// code does nothing.
void VDInstallManager::selfInstallerAlertReturnCode(int returnCode, const Game &game)
{
    std::weak_ptr<VDInstallManager> weakSelf = weak_from_this();
    if (returnCode == 1000) {
        // Queued, so this call returns before the mounting begins. The weak pointer lets the
        // manager go away in the meantime.
        Platform::MainQueue::async([weakSelf, game] {
            if (const auto self = weakSelf.lock())
                self->mountDMGAndLaunchInstaller(game);
        });
    } else if (returnCode == 1002) {
        if (game->isInstallBegin())
            locateInstalledGame(game);
        else
            VDInstallAlertSink::current().show(
                {"Please finish installation of the game first.",
                 "The Find button may be used once the installation process is complete.",
                 {},
                 VDInstallAlert::Informational,
                 game});
    }
}

// A package wins over an application wherever it lies: with "Foo.app" and "Sub/Game.pkg" the
// result is the package. Empty when neither is found.
std::optional<std::string> VDInstallManager::locateInstallerInFolder(const std::string &folder)
{
    InstallerSearch search;
    searchInstaller(folder, fs::path(), search);
    return search.package ? search.package : search.application;
}

// Reaches launch by one of three ways: at once if the image is still attached, after attaching
// again at the earlier mount point, or after attaching at a new one. The callbacks hold the
// manager weakly and do nothing once it is gone.
void VDInstallManager::mountDMGAndLaunchInstaller(const Game &game)
{
    VDLog(VDLogLevelInfo, "Self Installation beginning for: {}", VDOutside(game->title()));
    std::weak_ptr<VDInstallManager> weakSelf = weak_from_this();

    // After the attach (on a worker; this continues on the main thread): find and start.
    auto launch = [weakSelf, game](bool attached) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // Each branch below sets either code or started, except for an installer already running,
        // which returns early and skips the closing steps.
        int code = 0;
        bool started = false;
        // Read from the game at this moment, because attachFresh may have replaced the mount point
        // since the attempt began.
        const auto mountPoint = game->mountPoint();
        if (!attached) {
            code = VDInstallErrorInstallerMount;
        } else if (const auto installer = locateInstallerInFolder(mountPoint); !installer) {
            code = VDInstallErrorInstallerNotFound;
        } else if (!isApplicationAtPath(*installer)) {
            // The search returns only packages and applications, so this one is a package. open
            // hands back a failure; an empty result is success.
            if (const auto failure = self->packageOpener_->open(*installer)) {
                VDLog(VDLogLevelError, "{}", failure->localizedDescription());
                code = VDInstallErrorInstallerOpen;
            } else {
                started = true;
            }
        } else if (is32BitAppOn64BitOSAtPath(*installer)) {
            code = VDInstallErrorInstaller32Bit;
        } else {
            const auto bundle = Platform::Bundle::open(*installer);
            const auto identifier = bundle ? bundle->identifier().value_or(std::string()) : std::string();
            // Without an identifier there is nothing to look up, so the installer is treated as
            // not running.
            const auto running = identifier.empty()
                                     ? std::vector<Platform::RunningApplication>{}
                                     : Platform::Workspace::shared().runningApplications(identifier);
            if (!running.empty()) {
                // Already running: brought to the front; nothing else changes.
                VDLog(VDLogLevelInfo, "Installer {} is already running", identifier);
                Platform::Workspace::shared().activateApplication(running.front());
                return;
            }
            Platform::Error error;
            if (!bundle || !Platform::Workspace::shared().launchApplication(*installer, {}, &error)) {
                VDLog(VDLogLevelError, "Exception: {}", error.localizedDescription());
                code = VDInstallErrorInstallerLaunch;
            } else {
                started = true;
                // appTerminated finds the installed game by this identifier, so a game without one
                // is not remembered and is left to locateInstalledGame.
                if (!game->searchBundleID().empty())
                    self->gamesWithActiveSelfInstallers_.push_back(game);
            }
        }
        if (started) {
            // A game already installing keeps its status.
            if (!game->isInstalling())
                game->setStatus("VDStatusInstallBegin");
            // Removes only the companion item: for "Game.dmg" that is "Game.dmg.dl", while the
            // image stays for another attempt.
            Platform::TreeRemoval::remove(game->downloadPath() + ".dl");
        }
        if (code != 0) {
            VDLog(VDLogLevelError, "Self Installation error {} for {}", code, VDOutside(game->title()));
            Platform::MainQueue::async([weakSelf, game, code] {
                if (const auto again = weakSelf.lock())
                    again->selfInstallerShowInstallFailure(game, code);
            });
        }
        VDLog(VDLogLevelInfo, "Self Installation ending for: {}", VDOutside(game->title()));
    };

    auto attachFresh = [weakSelf, game, launch] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        // The new mount point stays recorded even when the attach fails: the next attempt
        // begins with it.
        const auto mountPoint = getMountPoint(self->diskImage_);
        // Must precede the attach, as launch takes the mount point from the game and not as an
        // argument.
        game->setMountPoint(mountPoint);
        self->diskImage_.attachAsync(game->downloadPath(), mountPoint,
                                     [launch](auto image, auto) { launch(image.has_value()); });
    };

    const auto earlier = game->mountPoint();
    if (earlier.empty()) {
        attachFresh();
        return;
    }
    // Still attached from an earlier attempt: use it as it is.
    for (const auto &image : diskImage_.info())
        if (image.mountPoint == earlier && image.imagePath == game->downloadPath()) {
            // Both the mount point and the image path have to agree; a different image at that
            // place does not count.
            launch(true);
            return;
        }
    diskImage_.attachAsync(game->downloadPath(), earlier,
                           [weakSelf, game, launch, attachFresh, earlier](auto image, auto) {
                               if (image) {
                                   launch(true);
                                   return;
                               }
                               const auto self = weakSelf.lock();
                               if (!self)
                                   return;
                               VDLog(VDLogLevelInfo, "Self Installation removing previous mount point");
                               // Waits for the detach, so the old folder is dealt with before a
                               // new mount point is chosen. The result is not used: a fresh attach
                               // is tried either way.
                               unmountDMG(self->diskImage_, earlier, true, true);
                               game->setMountPoint({});
                               attachFresh();
                           });
}

void VDInstallManager::selfInstallerShowInstallFailure(const Game &game, int code)
{
    VDLog(VDLogLevelError, "{} status is {}", VDOutside(game->title()), game->status());
    const auto name = game->title();
    VDInstallAlert alert{
        fmt::format("Failed to install \u201c{}\u201d.", name), {}, {}, VDInstallAlert::Critical, game};
    switch (code) {
    case VDInstallErrorInstallerMount:
        alert.message =
            fmt::format("The downloaded .dmg file for this game could not be opened (error {}).", code) +
            tryAgain;
        break;
    case VDInstallErrorInstallerNotFound:
        alert.title = fmt::format("\u201c{}\u201d failed to install.", name);
        alert.message =
            fmt::format("The installer for this game could not be found (error {}).", code) + tryAgain;
        break;
    // Leaves out the advice to try again, since the same installer would be refused each time.
    case VDInstallErrorInstaller32Bit:
        alert.message =
            fmt::format("The installer could not be opened (error {}).\n\nIt contains a 32-bit binary and "
                        "is incompatible with this version of macOS.",
                        code);
        break;
    // Takes the open and launch failures, and any code without a case of its own.
    default:
        alert.message =
            fmt::format("The installer or package could not be opened (error {}).", code) + tryAgain;
        break;
    }
    VDInstallAlertSink::current().show(alert);
}

// First looks the game up by its search identifier and finishes without asking if a usable copy
// turns up. Otherwise it prepares a panel whose filter is panelShouldEnableURL and whose answer
// goes to foundInstalledGame.
void VDInstallManager::locateInstalledGame(const Game &game)
{
    LocatePanel panel;
    panel.title = "Locate Installed Game";
    panel.name = game->title();
    // For DLC the panel names the parent game, and keeps the item's own title if no parent is
    // known.
    if (game->isTaggedWithDLC())
        if (const auto parent = gameManager_->gameWithProductID(game->productID()))
            panel.name = parent->title();
    panel.message = fmt::format("Please locate {}\u2026", panel.name);
    panel.prompt = "Select";
    // Cleared first, or the identifier of an earlier game would go on filtering a panel opened for
    // a game that has none.
    selfInstallerSearchBundleID_.reset();

    const auto searchID = game->searchBundleID();
    if (!searchID.empty()) {
        if (const auto path = NSWorkspaceEx::absolutePathForAppBundleWithIdentifier(searchID, true)) {
            // A copy on an attached image or a network volume is not accepted as installed; its
            // folder merely becomes the panel's starting point.
            if (!isReadOnlyVolumeAtURL(*path) && !isNetworkVolumeAtURL(*path)) {
                foundInstalledGame(game, *path);
                return;
            }
            panel.startFolder = fs::path(*path).parent_path().string();
        }
        selfInstallerSearchBundleID_ = searchID;
    }
    if (panel.startFolder.empty()) {
        const auto applications = Platform::StandardFolders::userApplicationsFolder();
        std::error_code error;
        // A missing folder or a failed check both give false here, and the panel then starts in
        // the home folder.
        panel.startFolder = fs::is_directory(applications, error)
                                ? applications.string()
                                : Platform::StandardFolders::home().string();
    }
    if (!panelPresenter_)
        return;
    std::weak_ptr<VDInstallManager> weakSelf = weak_from_this();
    panelPresenter_(
        panel,
        [weakSelf](const std::string &path) {
            const auto self = weakSelf.lock();
            return self && self->panelShouldEnableURL(path);
        },
        [weakSelf, game](std::optional<std::string> chosen) {
            // A cancelled panel or an empty choice leaves the game as it was.
            if (const auto self = weakSelf.lock(); self && chosen && !chosen->empty())
                self->foundInstalledGame(game, *chosen);
        });
}

// Files are refused, even a single runnable file named .app. An application must open as a bundle
// and lie on neither a read-only nor a network volume.
bool VDInstallManager::panelShouldEnableURL(const std::string &path) const
{
    std::error_code error;
    if (!fs::is_directory(path, error))
        return false;
    const bool isApp = CStrings::caseFolded(fs::path(path).extension().string()) == ".app";
    if (!isApp)
        return true; // folders to move through
    const auto bundle = Platform::Bundle::open(path);
    if (!bundle || isReadOnlyVolumeAtURL(path) || isNetworkVolumeAtURL(path))
        return false;
    // With no identifier to compare, any application is allowed but the store's own.
    if (!selfInstallerSearchBundleID_)
        return !isKTROrOVL(fs::path(path).filename().string());
    // The stored identifier is set here, so a bundle without one compares unequal and stays
    // disabled.
    return bundle->identifier() == selfInstallerSearchBundleID_;
}

// The common end of both routes, the user's choice and appTerminated. Path and identifier are
// recorded before the status turns ready; a bundle that can't be read leaves the identifier empty.
void VDInstallManager::foundInstalledGame(const Game &game, const std::string &path)
{
    game->setAppURL(path);
    const auto bundle = Platform::Bundle::open(path);
    game->setBundleID(bundle ? bundle->identifier().value_or(std::string()) : std::string());
    game->setFolderPath({});
    game->changeSelfInstallerAppType();
    if (const auto mountPoint = game->mountPoint(); !mountPoint.empty()) {
        // Does not wait: deleting the extracted folder is left to another thread. The mount point
        // was copied above, so clearing it in the game next is harmless to that work.
        unmountDMG(diskImage_, mountPoint, false, false);
        game->setMountPoint({});
    }
    game->setStatus("VDStatusGameReady");
    VDInstallAlertSink::current().show(
        {fmt::format("Your purchase of \u201c{}\u201d is now ready to play!", game->title()),
         {},
         {},
         VDInstallAlert::Informational,
         game});
}

void VDInstallManager::appTerminated(const Platform::RunningApplication &application)
{
    // Only applications that ran from an attached image's volume count.
    const auto volumes = diskImage_.volumesFolder().lexically_normal();
    const auto relative = fs::path(application.bundlePath).lexically_normal().lexically_relative(volumes);
    // With volumes in "/a/V", "/a/V/Img/Setup.app" becomes "Img/Setup.app" and passes with two
    // parts. A path outside begins with "..", the folder itself is ".", and "Img" alone has one
    // part; all three are ignored.
    if (relative.empty() || *relative.begin() == ".." || *relative.begin() == "." ||
        std::distance(relative.begin(), relative.end()) < 2)
        return;
    // The first part names the volume, "/a/V/Img" in that case, to be compared with each game's
    // mount point.
    const auto volume = (volumes / *relative.begin()).string();
    // A copy, because the loop removes from the member list and passes the removed element by
    // reference.
    const auto active = gamesWithActiveSelfInstallers_;
    for (const auto &game : active) {
        if (fs::path(game->mountPoint()).lexically_normal().string() != volume)
            continue;
        if (const auto path =
                NSWorkspaceEx::absolutePathForAppBundleWithIdentifier(game->searchBundleID(), true);
            path && !isReadOnlyVolumeAtURL(*path))
            foundInstalledGame(game, *path);
        // Done whether or not the game was found, so the next quit of an application there is not
        // matched again. Equal entries go together, which covers a game whose installer was
        // launched twice.
        std::erase(gamesWithActiveSelfInstallers_, game);
        break;
    }
}
