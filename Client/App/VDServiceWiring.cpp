/*
 * Connects the client's managers to each other and to the platform by filling their service tables
 * and contexts with small closures. Most closures look up the shared manager or folder when they
 * are called, so a service can be installed before the object it reaches exists. The wiring steps
 * are each guarded by a static flag and run once; the library itself is built separately and
 * returned to the caller. Hooks that may be replaced or read from different threads sit behind
 * mutexes, are copied under the lock and are called after it is released.
 */
#include "Client/App/VDServiceWiring.hpp"

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDConfigurationDownloadFolders.hpp"
#include "Client/App/VDConfigurationInstallFolders.hpp"
#include "Client/App/VDCrashReporting.hpp"
#include "Client/App/VDDownloadManagerLibrarySeam.hpp"
#include "Client/App/VDFacilityDownloadAlerts.hpp"
#include "Client/App/VDFacilityFoundationAlerts.hpp"
#include "Client/App/VDFacilityInstallAlerts.hpp"
#include "Client/App/VDFacilityLibraryAlerts.hpp"
#include "Client/App/VDGameListLibrarySeam.hpp"
#include "Client/App/VDInstallManagerLibrarySeam.hpp"
#include "Client/App/VDLibraryDownloadSide.hpp"
#include "Client/App/VDLibraryInstallSide.hpp"
#include "Client/App/VDPlayOperationPlayer.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDSteamDownload.hpp"
#include "Client/App/VDWakeWindowScheduler.hpp"
#include "Client/App/VDXMLRPCDownloadDetails.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Client/Downloads/VDLocalTestServerRedirect.hpp"
#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Foundation/NSImageEx.hpp"
#include "Client/Foundation/Swizzle.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDDamagedAppAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Foundation/VDPictureRefusalLog.hpp"
#include "Client/Foundation/VDStoreSite.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDPlatformFileBookmarks.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDArchiveFolderPackWriter.hpp"
#include "Client/Library/VDSteamKeyPlayer.hpp"
#include "Client/LibraryViews/Sheets/VDSteamDownloadSheet.hpp"
#include "Client/LibraryViews/VDFileChooserAppChooser.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Server/VDUserSession.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/AppRegistry.hpp"
#include "Platform/System/Volumes.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/UI/UserNotifications.hpp"

#include <cstdlib>
#include <gdkmm/display.h>
#include <mutex>

namespace {

// Guards sessionGamesCounter, which one thread may set while another asks for the counts.
std::mutex counterMutex;
VDSessionGamesCounter sessionGamesCounter;

// Copies the counter under the lock and calls it after the lock is released, so a counter that
// takes time or sets a new counter cannot block or deadlock here. Until a counter has been set,
// both counts are 0.
std::pair<std::uint64_t, std::uint64_t> countSessionGames()
{
    VDSessionGamesCounter counter;
    {
        std::lock_guard lock(counterMutex);
        counter = sessionGamesCounter;
    }
    return counter ? counter() : std::pair<std::uint64_t, std::uint64_t>{0, 0};
}

// A folder the configuration manager could not make: a place nobody can create, so that the
// caller's reads and writes fail rather than land in the working folder.
std::filesystem::path folderOrUnavailable(const std::optional<std::string> &folder)
{
    return folder ? std::filesystem::path(*folder) : std::filesystem::path("/proc/self/orvelle-unavailable");
}

void openSupportPage()
{
    Platform::Error error;
    if (!Platform::Workspace::shared().openURL(VDEndpoints::current()->supportPage, false, &error))
        VDLog(VDLogLevelError, "Cannot open the support page: {}", error.localizedDescription());
}

void sendGameLoadFailureReport(const std::array<std::string, 3> &parameters)
{
    // The three texts are copied into the request by position before the task is queued, so the
    // task does not depend on the caller's array, which may be gone when the main thread gets to
    // it.
    Platform::Dictionary request{
        {std::string(VDXMLRPCMethodKey), std::string(VDXMLRPCMethodGameLoadFailureReport)},
        {std::string(VDXMLRPCParamsKey), Platform::Array{parameters[0], parameters[1], parameters[2]}}};
    // Records may be read on workers; the client is used on the main thread only.
    Platform::MainQueue::async([request = std::move(request)] {
        VDXMLRPCClient::sharedClient()->XMLRPCWithDictionary(request, nullptr, nullptr);
    });
}

// The library side of the shared download manager, forwarded to the library manager once
// it has set itself; before that a result has nowhere to go but the log.
class VDDeferredDownloadLibrary final : public Downloads::DownloadLibrary {
  public:
    // May be called before or after the download manager is created, and again later to replace
    // the library. Setting a null pointer brings back the state in which calls are only logged.
    void set(std::shared_ptr<Downloads::DownloadLibrary> library)
    {
        std::lock_guard lock(mutex_);
        library_ = std::move(library);
    }
    void downloadComplete(const std::shared_ptr<Downloads::DownloadableGame> &game) override
    {
        if (auto library = current("downloadComplete", game))
            library->downloadComplete(game);
    }
    void downloadKill(const std::shared_ptr<Downloads::DownloadableGame> &game) override
    {
        if (auto library = current("downloadKill", game))
            library->downloadKill(game);
    }
    void removeGame(const std::shared_ptr<Downloads::DownloadableGame> &game) override
    {
        if (auto library = current("removeGame", game))
            library->removeGame(game);
    }
    void requestLoginToQueue(const std::shared_ptr<Downloads::DownloadableGame> &game) override
    {
        if (auto library = current("requestLoginToQueue", game))
            library->requestLoginToQueue(game);
    }

  private:
    // Returns a shared pointer rather than calling the library under the lock. The forwarded call
    // can therefore come back into set without a deadlock, and the library stays alive for the
    // length of the call even if another thread replaces it. With no library the call is logged
    // and dropped, not kept for later; a null game is logged with an empty title.
    std::shared_ptr<Downloads::DownloadLibrary> current(const char *call,
                                                        const std::shared_ptr<Downloads::DownloadableGame> &game)
    {
        std::lock_guard lock(mutex_);
        if (!library_)
            VDLog(VDLogLevelWarning, "No library for the download manager's {} [{}]", call,
                  VDOutside(game ? game->title() : std::string()));
        return library_;
    }

    std::mutex mutex_;
    std::shared_ptr<Downloads::DownloadLibrary> library_;
};

std::shared_ptr<VDDeferredDownloadLibrary> deferredDownloadLibrary()
{
    // The one instance that both the download manager's context and VDSetDownloadLibrary use. The
    // manager keeps this object for good, and only the library behind it changes.
    static auto library = std::make_shared<VDDeferredDownloadLibrary>();
    return library;
}

std::mutex userAgentUpdaterMutex;
std::function<void()> userAgentUpdater;

void updateLongUserAgent()
{
    // Same pattern as the games counter: copy under the lock, call outside it. Without an updater
    // the call does nothing.
    std::function<void()> update;
    {
        std::lock_guard lock(userAgentUpdaterMutex);
        update = userAgentUpdater;
    }
    if (update)
        update();
}

// The facts of a launched game the launch report sends; the record has them all.
VDPlayedGame playedGame(const VDInstallGame &game)
{
    VDPlayedGame played;
    played.productID = game.productID();
    played.bundleID = game.bundleID();
    played.isDemoReady = game.status() == "VDStatusDemoReady";
    played.isGameReady = game.isGameReady();
    played.isTaggedWithLocal = game.isLocalGame();
    // The last three facts exist only on VDGame. Another kind of VDInstallGame leaves them at the
    // defaults of VDPlayedGame.
    if (const auto *record = dynamic_cast<const VDGame *>(&game)) {
        played.localCloudLinkedProductID = record->localCloudLinkedProductID();
        played.isStaticNoDownloadExternalServiceAppType = record->isStaticNoDownloadExternalServiceAppType();
        played.isLinkedLocal = record->isLinkedLocal();
    }
    return played;
}

// The record as the managers hold it; nullptr for a record no shared pointer owns.
std::shared_ptr<VDGame> heldRecord(const VDGame &game)
{
    // weak_from_this gives an empty pointer for a record that no shared pointer owns, where
    // shared_from_this would throw. The const is cast away because the managers take a pointer to
    // a mutable record.
    return std::const_pointer_cast<VDGame>(game.weak_from_this().lock());
}

} // namespace

void VDSetDownloadLibrary(std::shared_ptr<Downloads::DownloadLibrary> library)
{
    deferredDownloadLibrary()->set(std::move(library));
}

void VDSetLongUserAgentUpdater(std::function<void()> update)
{
    std::lock_guard lock(userAgentUpdaterMutex);
    userAgentUpdater = std::move(update);
}

void VDSetSessionGamesCounter(VDSessionGamesCounter counter)
{
    std::lock_guard lock(counterMutex);
    sessionGamesCounter = std::move(counter);
}

// Comes first in the wiring, since later steps read the endpoint table and may show alerts. The
// guard is a plain flag without a lock, so this and the other wiring steps belong on one thread;
// it is set before the work, so a nested call returns at once.
void VDWireFoundationServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    // The alert texts name the store's site, so the site comes from the endpoint table first.
    VDEndpoints::build();
    VDSetStoreSite(VDStoreDefaultSiteName, VDEndpoints::current()->storeBase);
    VDLoadAlertStrings();
    VDGCDUtilsInitialize();
    VDLogPictureRefusals();

    FoundationAlerts::setShared(std::make_shared<VDFacilityFoundationAlerts>());
    NSImageEx::setDamagedAppAlertHandler(&VDShowDamagedAppAlert);
    VDSetDamagedAppActions({&openSupportPage, [] { VDQuitApplication(EXIT_SUCCESS); }});

    // Without a display there is nothing to attach the font to, and the step is skipped.
    if (auto display = Gdk::Display::get_default())
        Swizzle::installAppFont(display);
}

// Builds a fresh table at each call and installs nothing, so a caller can take the wired services
// and change some of them. None of the managers named in the closures needs to exist yet when this
// runs.
VDGameServices VDWiredGameServices()
{
    VDGameServices services;
    services.productsDirectory = [] {
        return folderOrUnavailable(VDConfigurationManager::sharedManager().productsDirectory());
    };
    services.ownFolders = [] {
        std::vector<std::filesystem::path> folders;
        auto &configuration = VDConfigurationManager::sharedManager();
        // A folder that is unset or empty is left out, so the list has two entries at most and may
        // have none.
        for (const auto &folder :
             {configuration.installDirURL(), configuration.applicationSupportDomainDirectory()})
            if (folder && !folder->empty())
                folders.emplace_back(*folder);
        return folders;
    };
    services.bookmarks = std::make_shared<VDPlatformFileBookmarks>(
        [] { return VDConfigurationManager::sharedManager().installDirURL(); });
    // The flag is read with an atomic load at each call, so the answer follows the network state
    // and may be asked for on a worker.
    services.isNetworkOnline = [] { return VDNetworkOnline.load(); };
    // No user manager and a user who is not logged in give the same answer, nullopt, so callers
    // need only one test for "nobody signed in".
    services.signedInUserID = []() -> std::optional<std::string> {
        const VDUserManager *user = VDUserManager::sharedManager();
        if (!user || !user->isLoggedIn())
            return std::nullopt;
        return user->userID();
    };
    services.localizedString = [](const std::string &table, const std::string &key) {
        // An empty table name selects the default table through the overload with one argument.
        return table.empty() ? Platform::localizedString(key) : Platform::localizedString(key, table);
    };
    services.showCriticalModal = [](const std::string &title, const std::string &message) {
        Extensions::showCriticalModalWithTitle(title, message, {}, {}, nullptr);
    };
    services.sendGameLoadFailureReport = &sendGameLoadFailureReport;

    // The library, download and install managers, looked up at each call.
    services.generateGUID = [] {
        auto *library = VDGameManager::sharedManager();
        return library ? library->generateGUID() : std::string(); // empty: a random UUID
    };
    services.deliverNotification = [](const std::string &text, const std::shared_ptr<VDGame> &game,
                                      const std::string &prefKey) {
        if (auto *library = VDGameManager::sharedManager())
            library->deliverNotification(text, game, prefKey);
    };
    services.hackSetHasDLCForPID = [](const std::string &parentPID) {
        if (auto *list = VDGameArrayController::sharedController())
            list->hackSetHasDLCForPID(parentPID);
    };
    services.isDownloadQueueActive = [] {
        auto manager = Downloads::VDDownloadManager::sharedManager();
        return manager && manager->isQueueActive();
    };
    // The queue is asked about the shared record, not the reference passed in. A record that no
    // shared pointer owns counts as not queued, and so does every record while there is no
    // download manager.
    services.downloadManagerHasQueuedGame = [](const VDGame &game) {
        auto manager = Downloads::VDDownloadManager::sharedManager();
        auto record = heldRecord(game);
        return manager && record && manager->hasQueuedGame(record);
    };
    services.installManagerHasQueuedGame = [](const VDGame &game) {
        auto record = heldRecord(game);
        return record && VDInstallManager::sharedManager()->hasQueuedGame(record);
    };
    return services;
}

void VDWireGameServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    VDGameServices::install(VDWiredGameServices());
}

// Ties the user's session to the crash report and the wishlist check through closures. The
// wishlist check is fetched inside them, so building this configuration does not start or even
// create it.
VDUserManager::Configuration VDWiredUserManagerConfiguration()
{
    VDUserManager::Configuration configuration;
    // The account name comes base64-encoded; the crash report carries it as text.
    configuration.setCrashReportUser = [](const std::optional<std::string> &userID,
                                          const std::optional<std::string> &name64) {
        VDSetCrashReportUser(userID, name64 ? CStrings::stringWithBase64String(*name64) : std::nullopt);
    };
    configuration.startWishlistTimer = [] { VDWishlistSaleCheck::shared()->start(); };
    configuration.cancelWishlistTimer = [] { VDWishlistSaleCheck::shared()->cancel(); };
    return configuration;
}

void VDWireServerServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    // The table is built here as well, so this step does not rely on VDWireFoundationServices
    // having run.
    VDEndpoints::build();
    VDXMLRPCClient::Configuration client;
    client.alerts = VDAlertFacilitySink();
    // Must happen before anything sends a request: sendGameLoadFailureReport, for one, uses the
    // shared client without testing it for null.
    VDXMLRPCClient::setSharedClient(VDXMLRPCClient::create(std::move(client)));

    // Functions are handed over instead of paths, so the folders are looked up when the provider
    // is used. A folder that could not be made turns into the path that cannot be written.
    VDIdentityFolders::setProvider(
        {[] { return folderOrUnavailable(VDConfigurationManager::sharedManager().metricsDirectory()); },
         [] {
             return folderOrUnavailable(
                 VDConfigurationManager::sharedManager().applicationSupportHiddenDirectory());
         }});

    VDUserSession::Configuration session;
    // This goes through the replaceable counter, so the session can be configured before a library
    // exists. Until VDWireLibrarySeams has set a counter the session is told 0 and 0.
    session.sessionGamesCount = &countSessionGames;
    session.scheduler = VDWakeWindowScheduler();
    VDUserSession::configure(std::move(session));
}

void VDWireInstallServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    VDInstallFolders::setCurrent(std::make_shared<VDConfigurationInstallFolders>());
    VDInstallAlertSink::setCurrent(std::make_shared<VDFacilityInstallAlerts>());
    // Application roots stay unset on purpose: the launcher then asks for the install
    // folder, ~/Applications and the system applications folder at every search, so a moved
    // install folder is searched at once.
    // The launcher's second step opens as the desktop would: an instance already running
    // is taken (and brought forward) unless a new one is asked for.
    NSWorkspaceEx::setOpenStep([](const std::string &bundlePath,
                                  const NSWorkspaceEx::OpenConfiguration &configuration,
                                  NSWorkspaceEx::OpenCompletion completion) {
        // The three flags fill the platform's options by position, in the order activates,
        // createsNewInstance, hides; swapping two would still compile. The completion is moved on,
        // so the workspace is the one to call it.
        Platform::Workspace::shared().openApplication(
            bundlePath, configuration.arguments,
            {configuration.activates, configuration.createsNewInstance, configuration.hides},
            std::move(completion));
    });
}

Downloads::DownloadOperationContext VDWiredDownloadOperationContext()
{
    // The client, the transport and the test server redirect are shared by every context this
    // function returns, while the details, alerts and folders are made anew for each. The store
    // host is read from the endpoint table on the first call only, so the table must be built
    // before that call, and a later change of host would not reach the transport.
    static const auto client = std::make_shared<Platform::HttpClient>();
    static const auto transport = std::make_shared<Downloads::VDDownloadTransport>(
        client, Downloads::VDDownloadRequestSerializer(VDEndpoints::current()->storeHost, &VDSetUserAgentHeader));
    // Read once per process, and only once a developer has turned VDDebugLocalTestServer on.
    static const auto localTestServer =
        std::make_shared<Downloads::VDLocalTestServerRedirect>(Downloads::VDLocalTestServerBaseURL, client);
    Downloads::DownloadOperationContext context;
    context.environment.transport = transport;
    context.details = std::make_shared<VDXMLRPCDownloadDetails>();
    context.alerts = std::make_shared<VDFacilityDownloadAlerts>();
    context.folders = std::make_shared<VDConfigurationDownloadFolders>();
    context.terminate = [](int status) { VDQuitApplication(status); };
    context.localTestServer = localTestServer;
    return context;
}

VDSteamDownloader::Services VDWiredSteamServices()
{
    VDSteamDownloader::Services services;
    services.makeDownload = [](const std::string &url, const std::string &saveFolder, const std::string &traceTitle,
                               std::weak_ptr<VDSteamDownloader> launcher) -> std::shared_ptr<VDSteamDownloadFile> {
        // Only the environment of a full context is used. It brings the shared transport along, so
        // the installer's download goes through the same HTTP client as the games.
        auto environment = VDWiredDownloadOperationContext().environment;
        // The installer's download slows on battery like the games'.
        environment.isRunningOnBatteryPower = [] {
            // Asked again at each call, so a change of power source during the download is
            // noticed. Without a download manager the answer is false and the download is not
            // slowed.
            auto manager = Downloads::VDDownloadManager::sharedManager();
            return manager && manager->isRunningOnBatteryPower();
        };
        return VDSteamDownload::create(url, saveFolder, traceTitle, std::move(launcher), std::move(environment));
    };
    services.reportGameLaunch = [](const std::shared_ptr<VDInstallGame> &game) {
        if (game)
            VDReportGameLaunch(playedGame(*game));
    };
    // The launcher appends its own "/dl/..." paths; the table's base ends with "/".
    services.storeBase = VDEndpoints::current()->storeBase;
    // Takes off one trailing slash, so that joining the parts does not double it: a base ending in
    // "/shop/" becomes "/shop", and adding "/dl/x" gives "/shop/dl/x". A base without a trailing
    // slash, or an empty one, is left as it is.
    if (!services.storeBase.empty() && services.storeBase.back() == '/')
        services.storeBase.pop_back();
    return services;
}

std::shared_ptr<VDSteamDownloader> VDWiredSteamLauncher()
{
    // Lives for the process: its sheet is a window, which must not outlast the toolkit.
    static const auto *launcher = new std::shared_ptr<VDSteamDownloader>([] {
        // The sheet comes first because the launcher needs it among its services; its cancel
        // handler can only be set afterwards, once there is a launcher to cancel. The main window
        // is looked up when the sheet asks for it, so it need not exist yet.
        auto sheet = std::make_shared<VDSteamDownloadSheet>([] { return VDMainWindow(); });
        auto services = VDWiredSteamServices();
        services.sheet = sheet;
        auto made = VDSteamDownloader::create(std::move(services));
        // The launcher's services hold the sheet, so a shared pointer back to the launcher in the
        // handler would form a cycle. The weak one avoids that, and a cancel that comes after the
        // launcher has gone does nothing.
        sheet->setCancelHandler([weak = std::weak_ptr<VDSteamDownloader>(made)] {
            if (auto steam = weak.lock())
                steam->onActionSteamDownloadCancel(true);
        });
        return made;
    }());
    return *launcher;
}

void VDWireDownloadServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    Downloads::DownloadManagerContext context;
    context.operations = VDWiredDownloadOperationContext();
    context.library = deferredDownloadLibrary();
    // Measured at each call, on the volume that holds the home folder, so the figure follows the
    // disk as it fills.
    context.homeFreeBytes = [] {
        return Platform::Volumes::freeBytes(Platform::StandardFolders::home().string());
    };
    context.homeVolumeName = [] { return Platform::Volumes::displayName(Platform::StandardFolders::home().string()); };
    context.updateLongUserAgent = &updateLongUserAgent;
    auto manager = Downloads::VDDownloadManager::create(std::move(context));
    Downloads::VDDownloadManager::setSharedManager(manager);
    manager->watchPowerSource();
}

// Builds the game list, the seam over it and the manager, in that order, since each uses the one
// before. The manager's context holds plain pointers: the seams, player and notifications are
// statics and outlive it, but the list seam belongs to the returned struct. The caller must
// therefore keep the parts together for as long as the manager is in use.
VDWiredLibrary VDMakeWiredLibrary(const std::function<void(VDGameManagerContext &)> &adjust)
{
    static VDDownloadManagerLibrarySeam downloads;
    static VDInstallManagerLibrarySeam installs;
    static VDPlayOperationPlayer player;
    static Platform::GioUserNotifications notifications;

    VDWiredLibrary library;
    VDGameArrayController::Services listServices;
    // The list is built before the manager, so the question goes through the shared manager at the
    // time of the call. Until there is one, or for a record without a shared owner, the game is
    // not an account purchase.
    listServices.isAccountPurchase = [](const VDGame &game) {
        auto *manager = VDGameManager::sharedManager();
        auto record = heldRecord(game);
        return manager && record && manager->isAccountPurchase(record);
    };
    library.list = std::make_unique<VDGameArrayController>(std::move(listServices));
    library.list->awakeFromNib();
    // The seam refers to the list object itself, not to the unique pointer. Returning or moving
    // the struct leaves that object where it is, so the reference stays valid.
    library.listSeam = std::make_unique<VDGameListLibrarySeam>(*library.list);

    VDGameManagerContext context;
    context.gameController = library.listSeam.get();
    context.downloads = &downloads;
    context.installs = &installs;
    context.player = &player;
    context.notifications = &notifications;
    context.appChooser = &VDWiredAppChooser();
    // Turns a member function of the configuration manager into a closure that calls it afresh
    // each time. The context thus holds no fixed paths, and a folder changed in the preferences is
    // used from the next call on.
    auto folder = [](std::optional<std::string> (VDConfigurationManager::*member)()) {
        return [member] { return (VDConfigurationManager::sharedManager().*member)(); };
    };
    context.folders.productsDirectory = folder(&VDConfigurationManager::productsDirectory);
    context.folders.productsPack = [] { return std::optional(VDProductsPackFile()); };
    context.folders.boxshotsDirectory = folder(&VDConfigurationManager::boxshotsDirectory);
    context.folders.gamesDownloadDirectory = folder(&VDConfigurationManager::gamesDownloadDirectory);
    context.folders.demosDownloadDirectory = folder(&VDConfigurationManager::demosDownloadDirectory);
    context.folders.gamesInstallDirectory = folder(&VDConfigurationManager::gamesInstallDirectory);
    context.folders.demosInstallDirectory = folder(&VDConfigurationManager::demosInstallDirectory);
    context.alerts = VDFacilityLibraryAlerts();
    context.isApplicationRunning = [](const std::string &bundleID) {
        return Platform::Workspace::shared().isApplicationRunning(bundleID, false) != 0;
    };
    context.applicationsWithBundleIdentifier = [](const std::string &bundleID) {
        // The registry is made for each search from the current application roots, so a changed
        // install folder is covered without new wiring.
        return Platform::AppRegistry(NSWorkspaceEx::applicationRoots()).bundlePathsForIdentifier(bundleID);
    };
    // The wider search: anywhere in the home folder, a few levels down.
    context.searchApplicationsWithBundleIdentifier = [](const std::string &bundleID) {
        return Platform::AppRegistry({Platform::StandardFolders::home().string()}, 4).bundlePathsForIdentifier(bundleID);
    };
    // The launcher and its sheet are created by the first game that needs them, not by this
    // registration.
    VDSetSteamKeyPlayer([](const std::shared_ptr<VDGame> &game) { VDWiredSteamLauncher()->launchOrDownloadSteam(game); });
    // Runs after the defaults are filled in and before the context is moved into the manager, so
    // the caller can replace any entry of it. The list's own services are already fixed by then.
    // An empty function leaves the context as wired.
    if (adjust)
        adjust(context);
    library.manager = std::make_unique<VDGameManager>(std::move(context));
    library.manager->awakeFromNib();
    return library;
}

VDAppChooser &VDWiredAppChooser()
{
    // A static, because the library's context keeps its address; the install manager's panel uses
    // the same one.
    static VDFileChooserAppChooser chooser;
    return chooser;
}

void VDWireLibrarySeams()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;

    // Registered, so a choice in the preferences still wins.
    VDRegisteredDefaults::registerTable();

    // Replaces what the deferred library forwards to. The order relative to VDWireDownloadServices
    // does not matter, as both reach the same deferred object.
    VDSetDownloadLibrary(std::make_shared<VDLibraryDownloadSide>());
    VDInstallManager::setSharedGameManager(std::make_shared<VDLibraryInstallSide>());
    // A self-installer's find step asks through the same chooser as "Change App...".
    VDInstallManager::sharedManager()->setPanelPresenter(
        [](const VDInstallManager::LocatePanel &panel, std::function<bool(const std::string &)> shouldEnable,
           std::function<void(std::optional<std::string>)> done) {
            // The panel's fields are passed by position: title, message, prompt, start folder,
            // then the test that decides which entries can be chosen. The result goes straight to
            // done.
            VDWiredAppChooser().chooseApp({panel.title, panel.message, panel.prompt, panel.startFolder,
                                         std::move(shouldEnable)},
                                        std::move(done));
        });
    VDSetSessionGamesCounter([] {
        std::pair<std::uint64_t, std::uint64_t> counts{0, 0};
        // The library lives on the main thread; from elsewhere it is not counted.
        if (auto *library = VDGameManager::sharedManager(); library && Platform::MainQueue::isMainThread())
            library->sessionGamesCount(&counts.first, &counts.second);
        return counts;
    });
    // A new install folder is stored from install and removal workers too; the game list
    // belongs to the main thread, so the records are asked there.
    VDConfigurationManager::setGameBookmarkUpdater([] {
        // Captures nothing, so it can be queued as it is. The library is looked up when the task
        // runs, not when it is queued; if there is none at that moment, the update is skipped.
        auto update = [] {
            if (auto *library = VDGameManager::sharedManager())
                library->updateBookmarks();
        };
        if (Platform::MainQueue::isMainThread())
            update();
        else
            Platform::MainQueue::async(update);
    });
}

// Foundation goes first, because the download step reads the store host from the endpoint table
// and keeps it. The library seams go last and put the real counter and library sides in place of
// the empty ones that the earlier steps work with. Calling this again does nothing, as each step
// has its own guard. No library is made here: that is left to VDMakeWiredLibrary, and until then
// the closures that look for one find none.
void VDWireAllServices()
{
    VDWireFoundationServices();
    VDWireGameServices();
    VDWireServerServices();
    VDWireInstallServices();
    VDWireDownloadServices();
    VDWireLibrarySeams();
}
