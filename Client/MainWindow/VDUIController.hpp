#pragma once
// The controller of the main window: the one window that shows the store's pages, My Games
// and the other main views. Made by the application delegate once the start-up connection
// has completed; it builds the window (hidden), makes the account's user manager and the
// library manager, becomes the store web view's navigation delegate and applies the launch
// result, which shows the window.
//
// One class over several files, one job each:
//   VDUIController.cpp                 creation, the window and its key and main changes
//   VDUIController+Launch.cpp          the launch result, going online and offline
//   VDUIController+StorePages.cpp      store page loading, navigation and response policy
//   VDUIController+ClientActions.cpp  client actions, the page script bridge, requests
//   VDUIController+Inbox.cpp           the helper's hand-off files
//   VDUIController+MainViews.cpp       the main view switch and the library's shell
//   VDUIController+Sidebar.cpp         the sidebar and the account toolbar
// Main thread only.

#include "Client/Library/VDLibraryShell.hpp"
#include "Client/MainWindow/VDClientActionDispatcher.hpp"
#include "Client/MainWindow/VDHelperInbox.hpp"
#include "Client/MainWindow/VDLaunchTransitions.hpp"
#include "Client/MainWindow/VDMainWindowLayout.hpp"
#include "Client/MainWindow/VDTitlebarWindow.hpp"
#include "Client/MainWindow/VDURLWhitelist.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Web/WebView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class VDGameManager;
class VDUserManager;
class VDGameViewController;
class VDSidebarController;
class VDAccountToolbar;
struct VDWiredLibrary;

// The main views (VDMainView).
enum VDMainView : int {
    VDMainViewNone = -1,
    VDMainViewStore = 0,
    VDMainViewMyGames = 1,
    VDMainViewPreferences = 2,
    VDMainViewDownloads = 3,
    VDMainViewSearchResults = 4,
};

class VDUIController final : public VDLibraryShell, private VDLaunchSteps {
  public:
    // What the controller asks of the application shell and of pieces other work provides.
    // Each may be left empty; the defaults log or do nothing.
    struct Shell {
        // The default browser (http and https only reach it).
        std::function<void(const std::string &url)> openInBrowser;
        std::function<void()> launchChainComplete;
        std::function<void()> resumeAEEventQueue;
        std::function<bool()> parentProcessIsUpdater;
        // The software updater's periodic checks.
        std::function<void()> updaterGoOnline;
        // The sidebar: builds its items, answers whether it selected My Games.
        std::function<bool(bool online)> createSidebarItemList;
        // The sidebar shows the downloads list (main view 3).
        std::function<void()> showDownloads;
        std::function<void(int status)> terminate;
    };

    VDUIController(Gtk::Application &application, Platform::WebView &storeView, Shell shell);
    ~VDUIController() override;
    VDUIController(const VDUIController &) = delete;
    VDUIController &operator=(const VDUIController &) = delete;

    // The one controller; nullptr before one was made.
    static VDUIController *sharedController();

    // Builds the window (hidden) and queues the launch result.
    void windowDidLoad();
    VDGameViewController *gameViewController() const { return gameViewController_.get(); }
    VDSidebarController *sidebar() const { return sidebar_.get(); }
    VDAccountToolbar *accountToolbar() const { return accountToolbar_.get(); }

    VDTitlebarWindow &mainWindow() { return window_; }
    VDMainWindowLayout &layout() { return layout_; }
    Platform::WebView &storeView() { return storeView_; }
    VDGameManager *gameManager() const;
    VDUserManager *userManager() const { return userManager_.get(); }
    const VDURLWhitelist &urlWhitelist() const { return urlWhitelist_; }
    bool launchChainComplete() const { return launchChainComplete_; }
    const std::optional<std::string> &currentTag() const { return currentTag_; }
    const std::optional<std::string> &webViewRequestedURLStr() const { return webViewRequestedURLStr_; }
    const std::optional<std::string> &webViewLoadedURLStr() const { return webViewLoadedURLStr_; }

    // ---- Launch result (online, offline) -------------------------------------------
    void appLaunch();
    void xmlrpcClientOffline();
    void xmlrpcClientOnline();

    // ---- Store pages ----------------------------------------------------------------
    // Whether the URL may show in the client; when not and asked to, it opens in the browser.
    bool whitelistCheck(const std::string &url, bool openInSafari);
    void switchToWebView();
    void updateWebView(const std::string &url, const std::optional<std::string> &sidebarCoordinates);
    void onOpenURL(const std::string &url);
    Platform::WebNavigationPolicy
    decidePolicyForNavigationAction(const Platform::WebNavigationAction &action);
    Platform::WebResponsePolicy decidePolicyForNavigationResponse(const Platform::WebResponse &response);
    void didCommitNavigation();
    void didFinishNavigation();
    void didFailNavigation(const Platform::Error &error);
    void spinnieThingieStartSpinnin();
    void spinnieThingieStopSpinnin();
    // The sidebar position a store page came from, for the sidebar to follow; set by it.
    std::function<void(const std::string &url, const std::optional<std::string> &coordinates)>
        sidebarFollowsPage;

    // ---- Client actions -------------------------------------------------------------
    void parseResponseHeadersClientAction(const VDResponseHeaders &headers);
    // A "macClientBridge" message from a view (the store view or a pop-up's).
    void didReceiveScriptMessage(const std::string &bodyJSON, const Platform::WebView &sender);

    // ---- Helper inbox ----------------------------------------------------------------
    bool processExternalNotificationFiles(bool showDownloads);

    // ---- Main views ------------------------------------------------------------------
    void switchMainView(int view, const std::optional<std::string> &url,
                        const std::optional<std::string> &tag);
    void switchMainViewToFilteredWithTag(const std::optional<std::string> &tag);

    // ---- The library's shell (VDLibraryShell) ------------------------------------------
    void showMeAlert(const std::string &title, const std::string &message, const Game &game,
                     bool showMeIsPrimary) override;
    void switchMainViewToWebWithURL(const std::optional<std::string> &url) override;
    void XAPIRequest(const std::string &action, const std::string &callback,
                     const std::string &parameter) override;
    void loadProductPage(const std::string &productID) override;
    void animateBoxshotWithName(const std::string &boxshot) override;
    void miniaturizeMainWindow() override;
    void reviewForGame(const Game &game) override;
    int currentView() const override { return currentView_; }
    void showGameInspector() override;
    void highlightMyGames() override;

  private:
    void makeGameViewController();
    // The sidebar in its slot and the account toolbar in the title bar, wired to this window.
    void makeSidebarAndToolbar();
    // VDLaunchSteps
    void setNetworkOnline(bool online) override;
    void setLaunchChainComplete() override;
    void removeMetricsCacheFiles() override;
    void loadUserSession() override;
    void signInFromLaunchHeaders() override;
    void loadGameData() override;
    void sendLaunchEvent(bool firstRun) override;
    bool isFirstRun() const override;
    void refreshWhitelist() override;
    bool createSidebarItems(bool online) override;
    bool processHelperInbox(bool showDownloads) override;
    bool hasRequestedStorePage() const override { return webViewRequestedURLStr_.has_value(); }
    void loadStoreHomePage() override;
    void bringMainWindowForward() override;
    void updaterGoOnline() override;
    void queryForOlderBuilds() override;
    void resumeURLEventQueue() override;
    void showOfflineAlert(const std::string &errorDescription) override;
    void hideStoreControlsForOffline() override;
    void showMyGamesAll() override;
    void showOfflineModeButton() override;
    void showUpdateRequiredAlert() override;

    void observeNotifications();
    void connectStoreView();
    void sizeWindowForLaunch();
    void saveWindowSize();
    void windowActiveChanged();
    void updateTitlebarView();
    void updateNavigationButtons();
    void storeDownloadResponse(const Platform::WebResponse &response);
    void syncCookies();
    void openInBrowser(const std::string &url);
    // Loads a client page with the long user agent; the view's own returns at its answer.
    void loadClientPage(const std::string &url);
    void endClientPageAgent(const std::string &url);
    VDClientActionDispatcher::Targets dispatcherTargets();
    VDHelperInbox::Delegate inboxDelegate();

    Gtk::Application &application_;
    Platform::WebView &storeView_;
    Shell shell_;
    VDTitlebarWindow window_;
    VDMainWindowLayout layout_;
    std::unique_ptr<VDUserManager> userManager_;
    std::unique_ptr<VDWiredLibrary> library_;
    std::unique_ptr<VDGameViewController> gameViewController_;
    std::shared_ptr<VDAccountToolbar> accountToolbar_;
    std::unique_ptr<VDSidebarController> sidebar_;
    VDURLWhitelist urlWhitelist_;
    VDLaunchTransitions transitions_{*this};
    VDHelperInbox inbox_;
    bool launchChainComplete_ = false;
    int currentView_ = VDMainViewNone;
    std::optional<std::string> currentTag_;
    std::optional<std::string> webViewRequestedURLStr_;
    std::optional<std::string> webViewLoadedURLStr_;
    bool webViewBackSavedState_ = false;
    bool webViewForwardSavedState_ = false;
    bool navigationStatesSaved_ = false;
    std::optional<std::string> clientPageURL_;
    std::vector<Platform::ScopedObserver> observers_;
    std::uint64_t helperObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
