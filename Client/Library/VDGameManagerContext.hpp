#pragma once
// Everything the library manager works with, handed in at creation. Members left empty
// take the process's shared instances (store client, signed-in user, defaults, clock,
// notification centre, workspace) or, for subsystems not built yet, do nothing.

#include "Client/Library/VDLibraryAlerts.hpp"
#include "Client/Library/VDLibraryFolders.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VDAppChooser;
class VDArchiveFolderReadAhead;
class VDGameLauncherWriter;
class VDLibraryDownloads;
class VDLibraryGameList;
class VDLibraryInstalls;
class VDLibraryPlayer;
class VDLibraryShell;
class VDUserManager;
class VDXMLRPCClient;
struct VDPlayedGame;

namespace Platform {
class Clock;
class NotificationCenter;
class UserDefaults;
class UserNotifications;
class Workspace;
} // namespace Platform

struct VDGameManagerContext {
    VDLibraryGameList *gameController = nullptr; // required
    VDLibraryDownloads *downloads = nullptr;
    VDLibraryInstalls *installs = nullptr;
    VDLibraryShell *shell = nullptr;
    VDLibraryFolders folders;
    VDLibraryAlertSink alerts;
    VDLibraryPlayer *player = nullptr;            // empty: play requests are only logged
    VDAppChooser *appChooser = nullptr;           // empty: the change-app panel is not shown
    VDGameLauncherWriter *launchers = nullptr;    // empty: the shared launcher writer
    Platform::Workspace *workspace = nullptr;     // empty: the shared workspace

    std::shared_ptr<VDXMLRPCClient> xmlrpc;       // empty: the shared client
    VDUserManager *users = nullptr;               // empty: the shared user manager
    Platform::UserNotifications *notifications = nullptr;
    Platform::UserDefaults *defaults = nullptr;   // empty: the standard defaults
    Platform::Clock *clock = nullptr;             // empty: the system clock
    Platform::NotificationCenter *center = nullptr; // empty: the default centre
    // The Products folder read ahead since the launch began; the first load takes what it holds.
    std::shared_ptr<VDArchiveFolderReadAhead> readAhead;
    // Files changed this recently are not packed (their times may not show a change to come).
    std::chrono::seconds productsPackRacyWindow{2};

    // The workspace: running applications by bundle identifier. Empty: the shared workspace.
    std::function<bool(const std::string &bundleID)> isApplicationRunning;
    // Applications known for a bundle identifier (the workspace's list), and the wider
    // file-system search used when that list is empty. Empty: none.
    std::function<std::vector<std::string>(const std::string &bundleID)> applicationsWithBundleIdentifier;
    std::function<std::vector<std::string>(const std::string &bundleID)> searchApplicationsWithBundleIdentifier;
    // The machine sleeps or woke less than that many seconds ago. Empty: the process's wake window.
    std::function<bool(double seconds)> isWithinWakeWindow;
    // Remembers the last played game in the user session. Empty: the shared session.
    std::function<void(const VDPlayedGame &)> recordLastPlayed;
    // Running macOS version ("major.minor.patch"). Empty: the emulated system version.
    std::function<std::string()> systemVersionString;
};
