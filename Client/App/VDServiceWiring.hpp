#pragma once
// Connects the services that were built against stand-ins to the real pieces: the alert
// facility, the message catalogue, the timer utilities and the wake window, the
// configuration manager's folders, the endpoint table and the shared XML-RPC client.
// Called once by the application at start-up, on the main thread, after the data folders
// exist; each call after the first does nothing.

#include "Client/Downloads/DownloadLibrary.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Downloads/VDSteamDownloader.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDWiredLibrary.hpp"
#include "Client/Server/VDUserManager.hpp"

#include <cstdint>
#include <functional>
#include <utility>

void VDWireFoundationServices();
void VDWireGameServices();
void VDWireServerServices();
// Installation and play: the configuration manager's folders, the alert facility.
void VDWireInstallServices();
// The download engine: the shared download manager (made here, following the power source
// from now on) with the XML-RPC client, the alert facility, the configuration manager's
// download folders and the home volume.
void VDWireDownloadServices();
// The library manager's seams: its download and install sides registered with those
// managers, the game records' library services, the session counter, the bookmark renewal,
// the game list's purchase test and the registered defaults of user notifications. Each
// forwards to the library manager and game list of the moment.
void VDWireLibrarySeams();
// The five above and the library seams, in that order. The main window makes the library.
void VDWireAllServices();

// A game list and a library manager over it (VDWiredLibrary), wired to the real pieces: the
// game list controller, the shared download and install managers, play operations on the
// main queue, the configuration manager's folders, the alert facility, desktop notifications
// and the workspace. Both are woken. Its shell (the main window) is the caller's to set in
// `adjust`; without one, nothing is shown.
// `adjust` may change the manager's context before it is made (tests inject a clock and a
// notification sink).
// The one application chooser of the process: "Change App...", the Add Your Own Game
// sheet's Browse and the install manager's find step.
VDAppChooser &VDWiredAppChooser();

VDWiredLibrary VDMakeWiredLibrary(const std::function<void(VDGameManagerContext &)> &adjust = {});

// What a download operation works with, as wired: one transport for the process (the long
// user agent only towards the store's own download location), the store calls over the
// shared XML-RPC client, the alert facility and the configuration manager's folders.
Downloads::DownloadOperationContext VDWiredDownloadOperationContext();

// The Steam launcher's services: its installer download through the download engine, and
// the launch report to the store. The progress sheet is the library views' to give.
VDSteamDownloader::Services VDWiredSteamServices();

// The one Steam launcher of the process, its progress sheet on the main window: what "Play
// on Steam" runs.
std::shared_ptr<VDSteamDownloader> VDWiredSteamLauncher();

// The library side of the shared download manager. The library manager sets itself here;
// until then results are only logged.
void VDSetDownloadLibrary(std::shared_ptr<Downloads::DownloadLibrary> library);

// Rebuilds the long user agent before a download is queued. The application's hardware-spec
// step sets it; until then the agent stays as it is.
void VDSetLongUserAgentUpdater(std::function<void()> update);

// The game records' services as wired; the library, download and install managers add
// their members to a copy and install it again once they exist.
VDGameServices VDWiredGameServices();

// The configuration the account toolbar's controller makes its VDUserManager with.
VDUserManager::Configuration VDWiredUserManagerConfiguration();

// Ready games and ready demos of the library, for the session metrics. The library
// manager sets its counter here; until then the metrics report none.
using VDSessionGamesCounter = std::function<std::pair<std::uint64_t, std::uint64_t>()>;
void VDSetSessionGamesCounter(VDSessionGamesCounter counter);
