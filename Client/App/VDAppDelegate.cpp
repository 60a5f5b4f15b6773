#include "Client/App/VDAppDelegate.hpp"

#include "Client/App/OrvelleApplication.hpp"
#include "Client/App/VDHardwareSpecs.hpp"
#include "Client/App/VDMenuHooksWiring.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/App/VDURLEventQueue.hpp"
#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Foundation/VDSleepWakeObserver.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDArchiveFolderPackWriter.hpp"
#include "Client/Library/VDArchiveFolderReadAhead.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"
#include "Client/MainWindow/VDClientBridge.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDCookieBackup.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDHelpTexts.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Client/Shell/VDStoreWebView.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/FreedMemory.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/Web/WebKitCookieStore.hpp"
#include "Platform/Web/WebNetworkSession.hpp"

#include <gtkmm/application.h>
#include <utility>

namespace {

VDAppDelegate *sharedDelegate = nullptr;

constexpr const char *kUpdateRelaunchingMarker = "UpdateRelaunchingMarker";

} // namespace

VDAppDelegate *VDAppDelegate::shared()
{
    return sharedDelegate;
}

void VDAppDelegate::initialize()
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // The shared suite first, so that every setting read from here on sees it (the logging
    // switch below among them); adding it again changes nothing.
    defaults.addSuiteNamed(VDRegisteredDefaults::sharedSuiteName());
    static bool done = false;
    if (done)
        return;
    done = true;
    if (defaults.boolForKey(VDDebugEnableLogging))
        VDLogInitialize();
    // The private files' passphrases are settings: the user defaults may override them.
    ContainerPassphrases::setProvider([](std::string_view key) {
        return Platform::UserDefaults::standardUserDefaults().stringForKey(std::string(key));
    });
    // Alert texts, timers and the endpoint table come with the foundation's wiring.
    VDWireFoundationServices();
    VDLoadHelpTexts();
    // The library's sheets show their help through the application's help popovers.
    VDSheetWindow::setHelpPresenter([](Gtk::ToggleButton &button, int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < VDHelpTexts().size())
            VDHelpController::sharedController().showHelpForButton(button, VDHelpTexts()[index],
                                                                   Gtk::PositionType::LEFT);
    });
}

VDAppDelegate::VDAppDelegate(Gtk::Application &application, Options options)
    : application_(application), options_(std::move(options)), hardwareSpecs_(VDSharedHardwareSpecs())
{
    sharedDelegate = this;
}

VDAppDelegate::~VDAppDelegate()
{
    *alive_ = false;
    // A link still waiting for the launch would otherwise reach a library that is gone.
    VDURLEventQueue::shared().cancelAll();
    releaseApplication();
    VDSetCriticalWorkAnswer(nullptr);
    uiController_.reset();
    xStartupController_.reset();
    VDSetWebView(nullptr);
    // The periodic update check ends with the application, not later on a worker.
    VDUpdaterController::setSharedController(nullptr);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

void VDAppDelegate::prepareForProcessEnd()
{
    *alive_ = false;
    VDURLEventQueue::shared().cancelAll();
    releaseApplication();
    VDSetCriticalWorkAnswer(nullptr);
    libraryReadAhead_.reset();
    VDUpdaterController::setSharedController(nullptr);
    if (auto *library = VDGameManager::sharedManager())
        library->stopLoading();
}

bool VDAppDelegate::mayLeaveToProcessEnd() const
{
    // A load under way is stopped first (prepareForProcessEnd); one that never began leaves
    // the library's setup half done, which the whole way takes apart.
    const auto *library = VDGameManager::sharedManager();
    return library && (library->isLoadGameDataComplete() || library->isLoadingGameData());
}

void VDAppDelegate::init()
{
    auto &centre = Platform::NotificationCenter::defaultCenter();
    eulaObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDEULAClosedNotification,
                                   [this](const Platform::Notification &) { applicationDidFinishEULA(); }));
    xStartupObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDXStartupCompleteNotification, [this](const Platform::Notification &) {
            // Out of the web view's signal that completed the connection.
            auto weak = std::weak_ptr<bool>(alive_);
            Platform::MainQueue::async([this, weak] {
                if (auto alive = weak.lock(); alive && *alive)
                    applicationDidFinishXStartup();
            });
        }));
}

void VDAppDelegate::applicationWillFinishLaunching(const std::vector<std::string> &arguments)
{
    VDLog(VDLogLevelInfo, "Orvelle {} is launching…", VDClientVersion);
    if (const auto bundle = Platform::Bundle::mainBundle()) {
        VDLog(VDLogLevelInfo, "{}", bundle->stringForKey("NSHumanReadableCopyright").value_or(""));
        VDLog(VDLogLevelInfo, "{}", bundle->path());
    }
    for (const auto &argument : arguments) {
        if (argument == "-launchedFromUpdater") {
            VDLog(VDLogLevelInfo, "Parent process is the updater");
            parentProcessIsUpdater_ = true;
            break;
        }
    }
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(kUpdateRelaunchingMarker)) {
        if (!parentProcessIsUpdater_) {
            VDLog(VDLogLevelInfo, "Parent process is the updater");
            parentProcessIsUpdater_ = true;
        }
        defaults.setBool(false, kUpdateRelaunchingMarker);
    }
}

void VDAppDelegate::applicationDidFinishLaunching()
{
    // The application has no window of its own until the main window: held until then.
    if (!holdingApplication_) {
        application_.hold();
        holdingApplication_ = true;
    }
    // Continues through the reset question to the defaults, crash reports and Rosetta.
    checkRunningSingleInstance();
}

void VDAppDelegate::checkForRosetta2(bool)
{
    applicationDidFinishRosetta2();
}

void VDAppDelegate::applicationDidFinishRosetta2()
{
    updateHardwareSpecs(false);
    initCookiePolicy();
    checkIncompatibleSoftware();
    showEULA();
}

void VDAppDelegate::initCookiePolicy()
{
    // Cookies only from the main document's site, in the store view's own session. The
    // client's own requests have no document; libcurl keeps only the cookies the answering
    // host may set for itself, which is the same rule.
    const auto configuration = VDStoreWebViewConfiguration();
    Platform::readCookieAcceptPolicy(configuration, [configuration](int before) {
        Platform::setCookieAcceptPolicy(configuration, 2);
        Platform::readCookieAcceptPolicy(configuration, [before](int after) {
            if (before == after)
                VDLog(VDLogLevelInfo, "CookP: {}", before);
            else
                VDLog(VDLogLevelInfo, "CookP: {} -> {}", before, after);
        });
    });
}

void VDAppDelegate::applicationDidFinishEULA()
{
    // Agreement windows opened later from the menu do not re-enter the chain.
    eulaObserver_.reset();
    // Continues with the launch-time update check.
    moveToApplicationsFolderIfNecessary();
}

void VDAppDelegate::applicationDidFinishUpdater()
{
    // The updater may report the end of its check more than once.
    if (updaterOnce_.exchange(1) != 0)
        return;
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::MainQueue::async([this, weak] {
        if (auto alive = weak.lock(); !alive || !*alive)
            return;
        initInstallDirectory();
        initURLCache();
        initWebView();
    });
}

void VDAppDelegate::initInstallDirectory()
{
    auto &folders = VDConfigurationManager::sharedManager();
    if (!folders.createFolders()) {
        VDLog(VDLogLevelError, "Can't write to any download folders!");
        Extensions::showCriticalModalWithTitle(
            Platform::localizedString("A critical error occurred while trying to create the download folder.",
                                      "VDAlerts"),
            Platform::localizedString(
                "Orvelle cannot continue and must shut down. If the problem persists contact "
                "Customer Support.",
                "VDAlerts"),
            Platform::localizedString("Quit", "VDAlerts"), {}, [](std::int64_t) { VDQuitApplication(0); });
        return;
    }
    // Volumes an earlier run left attached are removed once, by the instance that runs.
    VDInstallManager::stageVolumesBesideInstallFolder(Platform::DiskImage::shared());
    Platform::DiskImage::shared().clearLeftovers();
    VDInstallManager::recoverInterruptedInstalls();
    // The rest of the client's services, now that their folders exist.
    VDWireAllServices();
    if (const auto products = folders.productsDirectory())
        libraryReadAhead_ = std::make_shared<VDArchiveFolderReadAhead>(*products, VDProductsPackFile());
}

void VDAppDelegate::initURLCache()
{
    // The client's own requests are XML-RPC posts and box shots, which the image cache keeps.
    VDLog(VDLogLevelDebug, "No shared URL cache to set up");
}

void VDAppDelegate::initWebView()
{
    auto view = std::make_unique<Platform::WebView>(VDStoreWebViewConfiguration());
    Platform::WebView *created = view.get();
    VDSetWebView(std::move(view));
    // Script messages reach the main window's controller, which knows the sending view.
    created->addScriptMessageHandler(VDClientBridgeName, [created](const std::string &json) {
        if (auto *controller = VDUIController::sharedController())
            controller->didReceiveScriptMessage(json, *created);
        else
            VDLog(VDLogLevelInfo, "Bridge message before the main window: {}", VDOutside(json));
    });
    auto store =
        std::make_shared<Platform::WebKitCookieStore>(Platform::WebKitCookieStore::forWebView(*created));
    auto weak = std::weak_ptr<bool>(alive_);
    VDCookieBackup::shared().restoreAutologinForConfiguration(store.get(), [this, weak, store, created] {
        if (auto alive = weak.lock(); !alive || !*alive)
            return;
        VDSetWebViewUserAgent(created->userAgent());
        // The specs the launch gathered before the agreement, as they stand.
        VDLongUserAgent::shared().update(VDWebViewUserAgent(), hardwareSpecsAsString());
        // Downloads refresh the specs the store is told of, from the store view's agent on.
        VDSetLongUserAgentUpdater([weak] {
            if (auto alive = weak.lock(); alive && *alive)
                if (auto *delegate = VDAppDelegate::shared())
                    delegate->updateLongUserAgent();
        });
        VDLog(VDLogLevelInfo, "WKWebView created");
        applicationDidFinishWebView();
    });
}

void VDAppDelegate::applicationDidFinishWebView()
{
    doXStartup();
}

void VDAppDelegate::doXStartup()
{
    const bool skip = Platform::UserDefaults::standardUserDefaults().boolForKey("VDDebugSkipXStartup");
    xStartupController_ =
        std::make_unique<VDXStartupWindowController>(*VDWebView(), skip, options_.startupTimeoutScale);
    xStartupController_->doXStartup();
    // The connection waits on the store's web process meanwhile, and so would the main
    // thread: the hidden main window is built in that pause instead of after it.
    Platform::MainQueue::asyncWhenIdle([this, weak = std::weak_ptr<bool>(alive_)] {
        if (auto alive = weak.lock(); alive && *alive && !launchChainComplete_)
            prepareMainWindow();
    });
}

void VDAppDelegate::applicationDidFinishXStartup()
{
    xStartupObserver_.reset();
    if (xStartupController_)
        xStartupController_->close();
    launchChainComplete_ = true;
    prepareMainWindow();
    uiController_->attachStoreView();
    if (auto startHelper = std::exchange(startHelperAtTheLatest_, nullptr))
        Platform::MainQueue::after(30, std::move(startHelper));
    releaseApplication();

    sleepWakeObserver_ = VDStartSleepWakeObserver();
}

void VDAppDelegate::prepareMainWindow()
{
    if (uiController_)
        return;
    VDUIController::Shell shell;
    shell.openInBrowser = options_.openInBrowser;
    shell.launchPageDrawSeconds = options_.launchPageDrawSeconds;
    shell.launchChainComplete = [this] { launchChainComplete_ = true; };
    shell.resumeAEEventQueue = [this] { resumeAEEventQueue(); };
    shell.parentProcessIsUpdater = [this] { return parentProcessIsUpdater_; };
    shell.updaterGoOnline = [this] { updaterGoOnline(); };
    shell.windowDidBecomeMain = [] { VDUpdaterController::sharedController().windowDidBecomeMain(); };
    shell.terminate = [](int status) { VDQuitApplication(status); };
    shell.quitWarningsDisplayed = [this] { return quitWarningsDisplayed_; };
    shell.setQuitWarningsDisplayed = [this](bool shown) { quitWarningsDisplayed_ = shown; };
    shell.makeLibrary = [this](const std::function<void(VDGameManagerContext &)> &adjust) {
        return VDMakeWiredLibrary([this, &adjust](VDGameManagerContext &context) {
            context.readAhead = std::move(libraryReadAhead_);
            if (adjust)
                adjust(context);
        });
    };
    shell.userManagerConfiguration = [] { return VDWiredUserManagerConfiguration(); };
    shell.showDownloads = [this] { VDShowDownloadsInSidebar(uiController_.get()); };
    // The helper is a program of its own starting up: it waits until the store's first page is
    // drawn rather than share the processor with it, and a page that never ends its load holds
    // it back half a minute at most.
    auto startHelperOnce = [this, weak = std::weak_ptr<bool>(alive_), started = std::make_shared<bool>(false)] {
        auto alive = weak.lock();
        if (*started || !alive || !*alive)
            return;
        *started = true;
        removeQuarantineAndStartHelper();
        // The launch's passing work freed some MiB of heap that glibc would keep resident.
        Platform::MainQueue::asyncWhenIdle([] { Platform::releaseFreedMemory(); });
    };
    shell.afterFirstPageShown = startHelperOnce;
    startHelperAtTheLatest_ = startHelperOnce;
    uiController_ = std::make_unique<VDUIController>(application_, *VDWebView(), std::move(shell));
    VDWireMenuHooks(*uiController_);
    // The menu's Quit is the application's quit request; its enabling follows the window's rule.
    uiController_->menuHooks.quit = [this] {
        if (auto *application = dynamic_cast<OrvelleApplication *>(&application_))
            application->requestQuit();
    };
    uiController_->menuHooks.criticalActivityInProgress = [controller = uiController_.get()] {
        return controller->criticalActivityInProgress(false);
    };
    // The updater and the preferences ask the main window's rule of what is critical work.
    VDSetCriticalWorkAnswer([controller = uiController_.get()](bool includeDownloads) {
        return controller->criticalActivityInProgress(includeDownloads);
    });
    uiController_->buildWindow();
    if (!launchChainComplete_)
        uiController_->prepareFirstFrame();
}

void VDAppDelegate::releaseApplication()
{
    if (holdingApplication_) {
        holdingApplication_ = false;
        application_.release();
    }
}

void VDAppDelegate::handleURLEvent(const std::string &url)
{
    VDURLEventQueue::shared().addURL(url);
}

void VDAppDelegate::resumeAEEventQueue()
{
    VDResumeAEEventQueue();
}
