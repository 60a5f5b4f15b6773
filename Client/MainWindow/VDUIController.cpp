#include "Client/MainWindow/VDUIController.hpp"

#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAboutWindow.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDHTMLSourceWindow.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDPDFWindowController.hpp"
#include "Client/Shell/VDPreferencesController.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "Platform/UI/WindowVisibility.hpp"

#include <algorithm>
#include <gdkmm/display.h>
#include <gdkmm/monitor.h>
#include <gtkmm/application.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <nlohmann/json.hpp>

namespace {

VDUIController *sharedInstance = nullptr;

constexpr const char *kWindowWidthKey = "VDMainWindowWidth";
constexpr const char *kWindowHeightKey = "VDMainWindowHeight";
constexpr const char *kWindowMaximizedKey = "VDMainWindowMaximized";
constexpr int kPreferredWidth = 1180;
constexpr int kPreferredHeight = 800;

} // namespace

VDUIController *VDUIController::sharedController()
{
    return sharedInstance;
}

VDUIController::VDUIController(Gtk::Application &application, Platform::WebView &storeView, Shell shell)
    : application_(application), storeView_(storeView), shell_(std::move(shell)),
      urlWhitelist_(VDURLWhitelist::seedEntries(VDEndpoints::current()->storeWebDomain)),
      inbox_(inboxDelegate())
{
    // The status table exists before any game view draws.
    VDGame::loadStatusImages();
    setUpQuit();
}

VDUIController::~VDUIController()
{
    *alive_ = false;
    windowVisibility_.reset();
    tearDownAccountToolbar();
    if (helperObserver_)
        Platform::DistributedNotifications::defaultCenter().removeObserver(helperObserver_);
    storeView_.setNavigationHandler(nullptr);
    storeView_.setResponseHandler(nullptr);
    storeView_.setLoadCommittedHandler(nullptr);
    storeView_.setLoadFinishedHandler(nullptr);
    storeView_.setLoadFailedHandler(nullptr);
    storeView_.setCreateHandler(nullptr);
    jsWindowController_.reset();
    htmlManualWindowController_.reset();
    if (VDMainWindow() == &window_)
        VDSetMainWindow(nullptr);
    // The window's content leaves it once, whole. Left in, it would be handed back to the
    // window when the sidebar's overlay goes, and every row the tables show would be made
    // again only to be thrown away.
    window_.unset_child();
    // The library views go before the library they show, the library before the user manager
    // it may ask about the account.
    sidebar_.reset();
    gameViewController_.reset();
    libraryWindows_.reset();
    library_.reset();
    userManager_.reset();
    application_.remove_window(window_);
    if (sharedInstance == this)
        sharedInstance = nullptr;
}

void VDUIController::observeNotifications()
{
    auto &centre = Platform::NotificationCenter::defaultCenter();
    auto weak = std::weak_ptr<bool>(alive_);
    // The reachability notes may come from any thread; the controller acts on the main one.
    auto onMain = [this, weak](void (VDUIController::*member)()) {
        return [this, weak, member](const Platform::Notification &) {
            Platform::MainQueue::async([this, weak, member] {
                if (auto alive = weak.lock(); alive && *alive)
                    (this->*member)();
            });
        };
    };
    observers_.emplace_back(centre, centre.addObserver(VDXMLRPCClientOfflineNotification,
                                                       onMain(&VDUIController::xmlrpcClientOffline)));
    observers_.emplace_back(centre, centre.addObserver(VDXMLRPCClientOnlineNotification,
                                                       onMain(&VDUIController::xmlrpcClientOnline)));
    observers_.emplace_back(
        centre, centre.addObserver("VDClientBridgeRequestURL", [this](const Platform::Notification &note) {
            if (const auto *url = std::any_cast<std::string>(&note.object))
                onOpenURL(*url);
        }));
    helperObserver_ = Platform::DistributedNotifications::defaultCenter().addObserver(
        "OVL.Helper", [this, weak](const std::string &, const std::string &) {
            if (auto alive = weak.lock(); alive && *alive)
                processExternalNotificationFiles(false);
        });
}

void VDUIController::noteUserActions()
{
    // Seen before any view takes it (the store page's included): a library still loading
    // steps aside until the frame that answers the click or key is drawn.
    auto input = Gtk::EventControllerLegacy::create();
    input->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    input->signal_event().connect(
        [](const Glib::RefPtr<const Gdk::Event> &event) {
            const auto type = event->get_event_type();
            if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::KEY_PRESS)
                Platform::UserMotion::noteAction();
            return false;
        },
        false);
    window_.add_controller(input);
}

void VDUIController::buildWindow()
{
    // Hidden until the launch result is applied.
    window_.set_title("Orvelle");
    application_.add_window(window_);
    // gtkmm lets go of an application's window when it is hidden: shown again (a second start,
    // the Window menu), it comes back to the application, or the application's accelerators
    // (Ctrl+Q, Ctrl+,...) would no longer reach it.
    window_.signal_show().connect([this] {
        if (!gtk_window_get_application(GTK_WINDOW(window_.gobj())))
            application_.add_window(window_);
    });
    // No dock brings a hidden main window back here: its close (the title bar's ×, Ctrl+W,
    // Alt+F4) is the user's Quit, questions included; answered Cancel, the window stays.
    window_.signal_close_request().connect(
        [this] {
            requestUserQuit();
            return true;
        },
        false);
    window_.setTitlebarWithView(layout_.titleBarView);
    buildMainMenu();
    window_.set_child(windowContent_);
    sizeWindowForLaunch();
    window_.property_is_active().signal_changed().connect(
        sigc::mem_fun(*this, &VDUIController::windowActiveChanged));
    const auto resized = sigc::mem_fun(*this, &VDUIController::windowWillResize);
    window_.property_default_width().signal_changed().connect(resized);
    window_.property_default_height().signal_changed().connect(resized);
    window_.property_maximized().signal_changed().connect(resized);
    window_.property_fullscreened().signal_changed().connect(resized);
    // The staging mark shows the test server at a glance.
    layout_.titlebarZephelTag.set_visible(
        Platform::UserDefaults::standardUserDefaults().boolForKey(VDDebugUseTestServer));
    window_.signal_hide().connect(sigc::mem_fun(*this, &VDUIController::saveWindowSize));
    windowVisibility_ = std::make_unique<Platform::WindowVisibility>(window_, [](bool shown) {
        if (auto client = VDXMLRPCClient::sharedClient())
            client->setWindowShown(shown);
    });
    noteUserActions();
    // GTK draws no title bar on a full-screen window: the bar (search field, account toolbar)
    // moves to the top of the content meanwhile, and back after. An empty bar holds its place:
    // a window left without a title bar is made anew by GTK, and after a minimise the new one
    // starts minimised.
    window_.property_fullscreened().signal_changed().connect([this] {
        auto &bar = layout_.titleBarView;
        const bool inContent = bar.get_parent() == &windowContent_;
        if (window_.is_fullscreen() && !inContent) {
            window_.set_titlebar(fullScreenTitlebarPlace_);
            windowContent_.prepend(bar);
        } else if (!window_.is_fullscreen() && inContent) {
            windowContent_.remove(bar);
            window_.set_titlebar(bar);
        }
    });
    // Noted while the window shows: a window manager may drop the state of a hidden window.
    window_.property_maximized().signal_changed().connect([this] {
        if (window_.get_mapped())
            Platform::UserDefaults::standardUserDefaults().setBool(window_.is_maximized(), kWindowMaximizedKey);
    });

    // The account: made and published before the launch result signs in from its headers.
    userManager_ = std::make_unique<VDUserManager>(shell_.userManagerConfiguration());
    userManager_->viewDidLoad();

    // The library, with this controller as its shell.
    VDLibraryWindows::Parts sheetParts;
    library_ = std::make_unique<VDWiredLibrary>(shell_.makeLibrary([&](VDGameManagerContext &context) {
        context.shell = this;
        sheetParts.installs = context.installs;
        sheetParts.alerts = context.alerts;
        sheetParts.appChooser = context.appChooser;
    }));
    sheetParts.mainWindow = &window_;
    sheetParts.manager = library_->manager.get();
    sheetParts.list = library_->listSeam.get();
    sheetParts.gameController = library_->list.get();
    libraryWindows_ = std::make_unique<VDLibraryWindows>(std::move(sheetParts));
    makeGameViewController();
    makeSidebarAndToolbar();
    setUpGlobalProgress();

    connectSearchField();
    connectTabOrder();
    layout_.webViewBack.signal_clicked().connect([this] { storeView_.goBack(); });
    layout_.webViewForward.signal_clicked().connect([this] { storeView_.goForward(); });
    layout_.homeButton.signal_clicked().connect(
        [this] { switchMainViewToWebWithURL(VDEndpoints::current()->storeBase); });
    // My Games is what the window holds until a main view is chosen.
    layout_.mainViewContainer.set_visible_child(VDMainWindowLayout::myGamesPageName);
}

void VDUIController::prepareFirstFrame()
{
    // Styled and measured at the size it will show at (its fonts loaded on the way), and its
    // surface and renderer made: showing it at the launch's end then only maps and draws.
    int width = 0, height = 0;
    window_.get_default_size(width, height);
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    window_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    window_.measure(Gtk::Orientation::VERTICAL, std::max(width, natural), minimum, natural, minimumBaseline,
                    naturalBaseline);
    gtk_widget_realize(GTK_WIDGET(window_.gobj()));
}

void VDUIController::attachStoreView()
{
    // Until here the application knows nothing of this controller: what arrives meanwhile
    // (helper notes, bridge messages, alerts) finds no main window, as before it was built.
    sharedInstance = this;
    VDSetMainWindow(&window_);
    // The store view joins the window only now: the connection's load in it is over.
    layout_.setStoreView(storeView_.widget());
    observeNotifications();
    connectStoreView();
    setUpPopUps();
    // Only a log line: asked of the web process once the first page is drawn, not ahead of it.
    webKitVersionLogPending_ = true;

    // The launch result is applied once this step has returned.
    auto weak = std::weak_ptr<bool>(alive_);
    Platform::MainQueue::async([this, weak] {
        if (auto alive = weak.lock(); alive && *alive)
            appLaunch();
    });
}

void VDUIController::logWebKitVersion()
{
    storeView_.evaluateJavaScript("navigator.userAgent", [](const std::optional<std::string> &json,
                                                            const std::optional<Platform::Error> &) {
        if (!json)
            return;
        const auto agent = nlohmann::json::parse(*json, nullptr, false);
        if (agent.is_string())
            VDLogWebKitVersion(agent.get<std::string>());
    });
}

void VDUIController::reviewForGame(const Game &game)
{
    if (auto *users = VDUserManager::sharedManager(); users && game)
        users->reviewForGame(game->productID());
}

void VDUIController::makeGameViewController()
{
    VDGameViewEnvironment environment;
    environment.gameList = VDGameArrayController::sharedController();
    environment.performAction = [](std::string_view selector, const VDGameViewEnvironment::Game &game) {
        if (auto *library = VDGameManager::sharedManager())
            library->performAction(selector, game);
    };
    environment.performDefaultAction = [](const VDGameViewEnvironment::Game &game) {
        if (auto *library = VDGameManager::sharedManager())
            library->performDefaultActionWithGame(game);
    };
    environment.playGame = [](const VDGameViewEnvironment::Game &game) {
        if (auto *library = VDGameManager::sharedManager())
            library->playGame(game);
    };
    environment.buyGame = [](const VDGameViewEnvironment::Game &game) {
        if (auto *library = VDGameManager::sharedManager())
            library->buyGame(game);
    };
    environment.reviewForGame = [this](const VDGameViewEnvironment::Game &game) { reviewForGame(game); };
    environment.showHelp = [](Gtk::Widget &anchor, const std::string &text) {
        VDHelpController::sharedController().showHelpForWidget(anchor, text, Gtk::PositionType::RIGHT);
    };
    environment.closeHelp = [](const Gtk::Widget &within) {
        VDHelpController::sharedController().closePopoversWithin(within);
    };
    environment.afterLibraryRecords = [](std::function<void(std::shared_ptr<void>)> request) {
        if (auto *library = VDGameManager::sharedManager())
            library->afterLoadedRecords(std::move(request));
        else
            request(nullptr);
    };
    environment.insertLocalGame = [](const std::string &path, const std::string &title, long index,
                                     bool reportErrors) {
        auto *library = VDGameManager::sharedManager();
        return library && library->insertLocalGame(path, title, "", index, reportErrors) != nullptr;
    };
    environment.isSignedIn = [] {
        auto *user = VDUserManager::sharedManager();
        return user && user->isLoggedIn();
    };
    environment.isOnline = [] { return VDNetworkOnline.load(); };
    environment.currentView = [this] { return currentView(); };
    gameViewController_ = std::make_unique<VDGameViewController>(std::move(environment));
    // My Games' table is made off screen once the first store page is drawn (or another view
    // shows): at a start it would otherwise take the main thread from the page.
    gameViewController_->holdTable();
    layout_.setMyGamesView(gameViewController_->rootWidget());
    gameViewController_->setRowHeight(static_cast<double>(
        Platform::UserDefaults::standardUserDefaults().integerForKey("MyGamesRowHeight")));
}

void VDUIController::sizeWindowForLaunch()
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // A window left maximised comes back so; its size is the one it had before.
    if (defaults.boolForKey(kWindowMaximizedKey))
        window_.maximize();
    const bool firstLaunch = !VDUserManager::boolValue(defaults.stringForKey("AppFirstLaunch"));
    const auto savedWidth = defaults.integerForKey(kWindowWidthKey);
    const auto savedHeight = defaults.integerForKey(kWindowHeightKey);
    if (!firstLaunch && savedWidth > 0 && savedHeight > 0) {
        window_.set_default_size(static_cast<int>(savedWidth), static_cast<int>(savedHeight));
        return;
    }
    int width = kPreferredWidth, height = kPreferredHeight;
    if (auto display = Gdk::Display::get_default()) {
        auto monitors = display->get_monitors();
        if (monitors && monitors->get_n_items() > 0) {
            auto monitor = std::dynamic_pointer_cast<Gdk::Monitor>(monitors->get_object(0));
            Gdk::Rectangle area;
            if (monitor) {
                monitor->get_geometry(area);
                width = std::min(width, area.get_width());
                height = std::min(height, area.get_height());
            }
        }
    }
    window_.set_default_size(width, height);
}

void VDUIController::saveWindowSize()
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // A maximised or full-screen window's size is the screen's, not the one to come back to.
    if (window_.is_maximized() || window_.is_fullscreen())
        return;
    if (window_.get_width() > 0 && window_.get_height() > 0) {
        defaults.setInteger(window_.get_width(), kWindowWidthKey);
        defaults.setInteger(window_.get_height(), kWindowHeightKey);
    }
}

void VDUIController::windowWillResize()
{
    if (sidebar_)
        sidebar_->stopAnimation();
    if (globalProgressController_)
        globalProgressController_->stopAnimation();
    VDHelpController::sharedController().closeAllPopovers();
}

void VDUIController::windowActiveChanged()
{
    updateTitlebarView();
    if (window_.is_active()) {
        if (shell_.windowDidBecomeMain)
            shell_.windowDidBecomeMain();
        if (auto *library = gameManager()) {
            library->updateCloudsAfterTimeHasPassed();
            library->updateDemoPricingAfterTimeHasPassed();
            library->updateSoftwareAfterTimeHasPassed();
            library->updateCPUDisabledAfterTimeHasPassed();
        }
        // The states saved when the window last went inactive; a window that becomes active
        // for the first time keeps what its pages set.
        const bool store = currentView_ == VDMainViewStore;
        if (navigationStatesSaved_ || !store) {
            layout_.webViewBack.set_sensitive(store && webViewBackSavedState_);
            layout_.webViewForward.set_sensitive(store && webViewForwardSavedState_);
        }
        navigationStatesSaved_ = false;
        Platform::NotificationCenter::defaultCenter().post("VDClearDockIconBadge", this);
    } else {
        webViewBackSavedState_ = layout_.webViewBack.get_sensitive();
        webViewForwardSavedState_ = layout_.webViewForward.get_sensitive();
        navigationStatesSaved_ = true;
        layout_.webViewBack.set_sensitive(false);
        layout_.webViewForward.set_sensitive(false);
    }
}

void VDUIController::updateTitlebarView()
{
    // An inactive window shows its backdrop look; its controls stay usable, as the desktop's
    // other programs' do.
    layout_.titleBarView.queue_draw();
}

VDGameManager *VDUIController::gameManager() const
{
    return library_ ? library_->manager.get() : nullptr;
}
