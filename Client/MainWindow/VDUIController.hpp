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
//   VDUIController+AccountToolbar.cpp  the account toolbar's wiring
//   VDUIController+Menus.cpp           the main menu, its actions and their enabling
//   VDUIController+Search.cpp          the title bar's search field
//   VDUIController+Debug.cpp           the debug menu
//   VDUIController+Quit.cpp            the quit decision, reopening, overlays
//   VDUIController+Progress.cpp        the global progress panel and the launcher icon
//   VDUIController+PopUps.cpp          pop-up web windows and game manuals
//   VDUIController+PageBack.cpp        Close Window in Preferences and Help: the page before
//   VDUIController+TabOrder.cpp        Tab round the search field, the sidebar and My Games
// Main thread only.

#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Library/VDWiredLibrary.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarItem.hpp"
#include "Client/MainWindow/VDClientActionDispatcher.hpp"
#include "Client/MainWindow/VDGlobalProgressController.hpp"
#include "Client/MainWindow/VDHelperInbox.hpp"
#include "Client/MainWindow/VDJSWindowController.hpp"
#include "Client/MainWindow/VDLaunchTransitions.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/MainWindow/VDMainWindowLayout.hpp"
#include "Client/MainWindow/VDQuitController.hpp"
#include "Client/MainWindow/VDSearchDebouncer.hpp"
#include "Client/MainWindow/VDTitlebarWindow.hpp"
#include "Client/MainWindow/VDURLWhitelist.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Web/WebView.hpp"

#include <functional>
#include <map>
#include <giomm/menumodel.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDGameManager;
class VDUserManager;
class VDGameViewController;
class VDSidebarController;
class VDAccountToolbar;
class VDLibraryWindows;
class VDAboutWindow;
class VDHTMLSourceWindow;
class VDPreferencesController;
class VDPDFWindowController;
namespace Platform {
class WindowVisibility;
}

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
        // The main window became the active window (a pending update offer shows then).
        std::function<void()> windowDidBecomeMain;
        // The sidebar: builds its items, answers whether it selected My Games.
        std::function<bool(bool online)> createSidebarItemList;
        // The sidebar shows the downloads list (main view 3).
        std::function<void()> showDownloads;
        std::function<void(int status)> terminate;
        // The application's "quit warnings displayed" flag (quit requests go through while set).
        std::function<bool()> quitWarningsDisplayed;
        std::function<void(bool shown)> setQuitWarningsDisplayed;
        // Required: the library and the account as the application wires them. `adjust` may
        // change the library manager's context before it is made.
        std::function<VDWiredLibrary(const std::function<void(VDGameManagerContext &)> &adjust)>
            makeLibrary;
        std::function<VDUserManager::Configuration()> userManagerConfiguration;
        // Launch work kept off the first store page's way (the helper's start): run once, after
        // the frame that shows that page, or as soon as another view or a failed load ends the
        // launch's wait.
        std::function<void()> afterFirstPageShown;
        // How long the launch's work waits for a loaded page to be drawn (one that draws
        // nothing); a test that watches the drawing lengthens it.
        double launchPageDrawSeconds = 1;
    };

    VDUIController(Gtk::Application &application, Platform::WebView &storeView, Shell shell);
    ~VDUIController() override;
    VDUIController(const VDUIController &) = delete;
    VDUIController &operator=(const VDUIController &) = delete;

    // The one controller; nullptr before one was made.
    static VDUIController *sharedController();
    // Removes the website data of the store view's own session; the cookies only when asked.
    static void clearAllWKWebKitData(bool includingCookies);

    // The window's making in two steps: the hidden window and its library, which may be made
    // while the start-up connection still uses the store view; then the controller made known
    // to the application, the store view taken over and the launch result queued.
    void buildWindow();
    void attachStoreView();
    // Styles, measures and realizes the hidden window, so that showing it has less to do.
    void prepareFirstFrame();
    VDGameViewController *gameViewController() const { return gameViewController_.get(); }
    VDSidebarController *sidebar() const { return sidebar_.get(); }
    VDAccountToolbar *accountToolbar() const { return accountToolbar_.get(); }
    // The library's sheets and the game inspector; nullptr before the window is built.
    VDLibraryWindows *libraryWindows() const { return libraryWindows_.get(); }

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
    // False when the page only waits for the store's return (the view stays as it was).
    bool updateWebView(const std::string &url, const std::optional<std::string> &sidebarCoordinates);
    // Asks the store view for the page, carrying its sidebar position.
    void loadStorePage(const std::string &url, const std::optional<std::string> &sidebarCoordinates);
    void onOpenURL(const std::string &url);
    Platform::WebNavigationPolicy
    decidePolicyForNavigationAction(const Platform::WebNavigationAction &action);
    Platform::WebResponsePolicy decidePolicyForNavigationResponse(const Platform::WebResponse &response);
    void didCommitNavigation();
    void didFinishNavigation();
    // The library's records and My Games' table wait for the first page or view the window shows.
    void releaseLaunchWork();
    // The longest the launch holds the library's records back for the first store page.
    static constexpr double launchRecordsHoldSeconds = 5;
    void releaseLaunchWorkOncePageDrawn();
    // Logs the web engine's version, read from the store view's navigator.
    void logWebKitVersion();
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
    void switchMainView(int view, const std::optional<std::string> &url,
                        const std::optional<std::string> &tag, const std::optional<std::string> &categoryName,
                        const std::optional<std::string> &sidebarCoordinates);
    void switchMainViewToFilteredWithTag(const std::optional<std::string> &tag);
    // The preferences page, made on first use; null before.
    VDPreferencesController *preferencesPane() const { return preferencesPane_.get(); }

    // ---- Main menu -------------------------------------------------------------------
    // What the menu asks of pieces other work provides; empty ones log or fall back.
    struct MenuHooks {
        // Ctrl+Q and the Quit item: the application's terminate request.
        std::function<void()> quit;
        // The sidebar's Preferences, Store Help, Support and Forum categories.
        std::function<void()> showPreferencesCategory;
        std::function<void()> showHelp;
        std::function<void()> showSupport;
        std::function<void()> showForum;
        // The feedback-report window, for app or translation feedback.
        std::function<void(bool translation)> reportFeedback;
        // Verifying or installing (running downloads don't count).
        std::function<bool()> criticalActivityInProgress;
        // The debug menu's helper and crash-report test items.
        std::function<void()> startHelper;
        std::function<void()> stopHelper;
        std::function<void()> testCrash;
    };
    MenuHooks menuHooks;
    VDMainMenu *mainMenu() const { return mainMenu_.get(); }
    VDAboutWindow *aboutWindow() const { return aboutWindow_.get(); }
    // The debug tools' page-source window, made on first use.
    VDHTMLSourceWindow *htmlSourceWindow() const { return htmlSourceWindow_.get(); }
    // Shows the store page's markup in the page-source window.
    void onDebugViewHTMLSource();
    // Windows Close Window may close after the main window and before About, in order.
    void addClosableWindow(Gtk::Window &window, std::function<void()> close);
    VDMenuState menuState() const;
    // Recomputes every item's enabling, check marks and titles.
    void validateMenuItem();
    void onLogin();
    void onLogout();
    void onWishlist();
    void onReviews();
    void onOrderHistory();
    void onAccount();
    void onSyncAccount();
    void onMainWindow();
    void onCheckForUpdate();
    void onPreferences();
    void onReloadStorePage();
    void onMyGamesRowHeight(int tag);
    // A View menu switch of what My Games lists: flips the setting and filters again.
    void onToggleListSetting(const std::string &key);
    // A setting changed: the My Games row height follows "MyGamesRowHeight", the menu its marks.
    void userDefaultsChanged();
    // Logs a web view's back/forward list, 20 entries either side of the current one; answers
    // the lines logged.
    std::vector<std::string> dumpBackForwardList(WebKitWebView *view);
    void onShowEULA();
    void onShowThirdParty();
    void onAboutAction();
    void onShowReleaseNotes();
    void onClearFinishedDownloads();
    void onOVLHelp();
    void onOVLSupport();
    void onOVLForum();
    void onOVLFeedback();
    void onOVLImproveTranslation();
    void closeChildWindowView();
    // Preferences, or the Store Help page, shown after another page: Close Window there goes
    // back to that page (a store page, a list of My Games), or with none, to My Games.
    bool showingVisitedPage() const;
    void leaveVisitedPage();
    // A "VDEULAClosed" of the menu's agreement or notices window drops that window.
    void onEULAWindowClose(const void *closedWindow);

    // ---- Debug menu (VDUIController+Debug.cpp), added with "VDDebugShowDebugMenu" on -------
    void onDebugLastOrder();
    void onDebugGoToPID();
    void onDebugXtester();
    void onDebugShowWebView();
    void onDebugShowWebInspector();
    void onDebugViewJSSheet();
    void onDebugViewJSWindow();
    void onDebugDumpBackForwardList();
    void onDebugEmptyWebCache();
    void onDebugClearAllWebDataExceptForCookies();
    void onDebugDumpCookies();
    void onDebugSuspendNetworkOperations();
    void onDebugResumeNetworkOperations();
    void onDebugStartHelperApp();
    void onDebugStopHelperApp();
    void onDebugSteamTest();
    void onDebugShowAllGames();
    void onDebugShowPurchases();
    void onDebugShowDemos();
    void onDebugShowLocals();
    void onDebugShowClouds();
    void onDebugShowDownloads();
    void onDebugShowDLC();
    void onDebugInspectGame();
    void onDebugToggleMyGamesCollection();
    void onDebugRebuildSidebar();
    void onDebugToggleDarkMode();
    void onDebugTestAlertStrings();
    void onDebugRaiseNSInvalidArgumentException();
    void onDebugCrashTheApp();

    // ---- Feedback report answers (VDUIController+Feedback.cpp) ---------------------------
    bool translationFeedback() const { return translationFeedback_; }
    // The report's target address and its custom parameters ("Games_plist").
    std::string feedbackReportTargetURL() const;
    std::map<std::string, std::string> feedbackReportCustomParameters() const;

    // ---- Banners (VDUIController+Notifications.cpp) ----------------------------------------
    // A clicked banner of a game: the window comes forward with My Games filtered to it.
    void didActivateGameNotification(const std::string &productID);

    // ---- Search field ------------------------------------------------------------------
    void searchTextChanged();
    void searchActivated();
    void initiateSearch();
    void performStoreSearch();
    void clearSearchTextField();
    // The search of the game list is emptied: the list shown before typing comes back.
    void endLibrarySearch();
    // Ctrl+F and "/": the keyboard's way into the field; false when the field is away.
    bool focusSearchField();
    bool storeSearchPending() const { return searchDebounce_.pending(); }
    // The search field's clear icon (it calls clearSearchTextField); null when GTK has none.
    Gtk::Widget *searchClearIcon() const { return searchClearIcon_; }

    // ---- Quitting (VDUIController+Quit.cpp) ---------------------------------------------
    // YES while a verification or installation runs; with includeDownloads also a download.
    bool criticalActivityInProgress(bool includeDownloads) const;
    // The quit decision (at most one warning); onQuit is the Quit menu item's action.
    void handleQuit();
    void onQuit();
    void doQuit();
    // The user's Quit, as the menu item and its keys ask it (the quit question included).
    void requestUserQuit();
    void closeOverlay(const std::string &selector);

    // The panel of the running downloads under the sidebar; made with the window.
    VDGlobalProgressController *globalProgressController() const { return globalProgressController_.get(); }

    // ---- Pop-up web windows and manuals (VDUIController+PopUps.cpp) ----------------------
    // The sheet of the store's latest window.open; nullptr before the first.
    VDJSWindowController *jsWindowController() const { return jsWindowController_.get(); }
    VDJSWindowController *htmlManualWindowController() const { return htmlManualWindowController_.get(); }
    // A ".pdf" address (any case) opens in the PDF window, others in the HTML manual window.
    void showManualWindowForURL(const std::string &url, const std::string &windowTitle);
    void showManualWindowForGame(const Game &game) override;
    VDPDFWindowController *pdfWindowController() const { return pdfWindowController_.get(); }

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
    void showAddLocalWindow(const Game &cloudGame) override;
    void showRemovePanelForGame(const Game &game) override;
    void showLinkPanelForLocalGame(const Game &localGame) override;

  private:
    void makeGameViewController();
    // The sidebar in its slot and the account toolbar in the title bar, wired to this window.
    void makeSidebarAndToolbar();
    void makeAccountToolbar();
    Glib::RefPtr<Gio::MenuModel> makeAccountMenu() const;
    // Takes the toolbar out of the title bar and the user manager before the window goes.
    void tearDownAccountToolbar();
    void buildMainMenu();
    void addDebugMenu();
    // The debug menu's filters of the game list: fill with the tag, show My Games untagged.
    void debugShowGamesWithTag(const std::string &tag);
    void connectSearchField();
    // Tab and Shift+Tab go round the search field, the sidebar's chosen row and My Games' row.
    void connectTabOrder();
    bool tabFromPlace(bool backwards);
    bool focusSidebarRow();
    bool focusGameRow(Gtk::Widget &list);
    // The My Games row of a list (the downloads' row for view 3, a category's by its tag), and
    // the one whose list the window shows now when the sidebar has it chosen.
    std::optional<std::size_t> myGamesRowFor(int view, const std::optional<std::string> &tag) const;
    std::optional<std::size_t> myGamesRowShowing() const;
    void focusSearchFromKeyboard();
    void watchMenuState();
    void showPreferencesView();
    void startRefreshesForTag(const std::string &tag);
    void applySearchFieldLook(int view);
    // Preferences and the Store Help page are visited on the way; the switch to one from
    // another page notes the page it leaves.
    bool isHelpPage(const std::optional<std::string> &url) const;
    void notePageLeft(int view, const std::optional<std::string> &url);
    // Shows Preferences or Help as the menu or its keys ask, noting first the sidebar row the
    // keyboard is on: the switch folds its section before it notes the page it leaves.
    void visitFromMenu(const std::function<void()> &show);
    // Notes the sidebar's chosen section and row while another page than those shows: a
    // sidebar row has moved its selection before its switch comes.
    void noteSidebarSpot();
    // VDLaunchSteps
    void setNetworkOnline(bool online) override;
    void setLaunchChainComplete() override;
    void removeMetricsCacheFiles() override;
    void loadUserSession() override;
    void signInFromLaunchHeaders() override;
    void loadGameData(std::function<void()> loaded) override;
    void sendLaunchEvent(bool firstRun) override;
    bool isFirstRun() const override;
    void refreshWhitelist() override;
    bool createSidebarItems(bool online) override;
    bool processHelperInbox(bool showDownloads) override;
    bool helperInboxHoldsWork() const override;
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
    void setUpQuit();
    void setUpGlobalProgress();
    void setUpPopUps();
    VDJSWindowController::Environment jsWindowEnvironment();
    void connectStoreView();
    void sizeWindowForLaunch();
    void saveWindowSize();
    void windowActiveChanged();
    // Clicks and keys in the window hold background work back for a moment.
    void noteUserActions();
    // The window is being resized, maximised or made full screen: running animations end at
    // once and help popovers close.
    void windowWillResize();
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
    std::unique_ptr<VDLibraryWindows> libraryWindows_;
    VDURLWhitelist urlWhitelist_;
    VDLaunchTransitions transitions_{*this};
    VDHelperInbox inbox_;
    std::unique_ptr<VDQuitController> quitController_;
    std::unique_ptr<VDGlobalProgressController> globalProgressController_;
    std::unique_ptr<VDPDFWindowController> pdfWindowController_;
    std::unique_ptr<VDJSWindowController> jsWindowController_;
    std::unique_ptr<VDJSWindowController> htmlManualWindowController_;
    // Tells the store client whether the window is on the screen: it asks the store nothing
    // while it is not.
    std::unique_ptr<Platform::WindowVisibility> windowVisibility_;
    bool launchChainComplete_ = false;
    int currentView_ = VDMainViewNone;
    std::optional<std::string> currentTag_;
    std::optional<std::string> webViewRequestedURLStr_;
    std::optional<std::string> webViewLoadedURLStr_;
    struct StorePageRequest {
        std::string url;
        std::optional<std::string> sidebarCoordinates;
    };
    std::optional<StorePageRequest> lastStorePageRequest_;
    // The store page asked for that could not come, the store being gone: it loads, on the
    // store's view, once the store answers again, unless another view was chosen meanwhile.
    std::optional<StorePageRequest> pageForStoresReturn_;
    bool webViewBackSavedState_ = false;
    bool webViewForwardSavedState_ = false;
    bool navigationStatesSaved_ = false;
    std::optional<std::string> clientPageURL_;
    // Set once the client page's own navigation begins: an earlier page may still report its
    // finish after the client page was asked for.
    bool clientPageUnderway_ = false;
    std::vector<Platform::ScopedObserver> observers_;
    std::uint64_t helperObserver_ = 0;
    // The web engine's version is logged with the launch's other work held for the first page.
    bool webKitVersionLogPending_ = false;
    std::unique_ptr<VDMainMenu> mainMenu_;
    Gtk::Box windowContent_{Gtk::Orientation::VERTICAL};
    // The window's title bar while the real one sits in the full-screen content.
    Gtk::Box fullScreenTitlebarPlace_;
    std::unique_ptr<VDPreferencesController> preferencesPane_;
    std::unique_ptr<VDAboutWindow> aboutWindow_;
    std::unique_ptr<VDHTMLSourceWindow> htmlSourceWindow_;
    std::unique_ptr<Gtk::Window> eulaWindow_, thirdPartyWindow_;
    std::vector<std::pair<Gtk::Window *, std::function<void()>>> closableWindows_;
    // The page Preferences or Help was opened from.
    struct PageBeforeVisit {
        int view = VDMainViewNone;
        std::optional<std::string> tag;
        std::optional<std::string> categoryName;
        std::optional<std::string> storeURL;
        std::optional<std::pair<std::size_t, std::size_t>> sidebarSpot;
        // The sidebar row the keyboard was on, also one only moved to with the arrow keys.
        std::optional<VDSidebarRowPlace> keyboardRow;
    };
    std::optional<PageBeforeVisit> pageBeforeVisit_;
    // Shows that page again, its sidebar row chosen.
    void goBackTo(const std::optional<PageBeforeVisit> &before);
    std::optional<VDSidebarRowPlace> keyboardRowBeforeVisit_;
    std::optional<std::pair<std::size_t, std::size_t>> sidebarSpot_;
    VDSearchDebouncer searchDebounce_;
    // What the library view showed when typing began, for an emptied search to bring back:
    // the view, the chosen games and the My Games row it was reached by, if any.
    struct ListBeforeSearch {
        using Games = std::vector<std::shared_ptr<VDGame>>;
        int view = VDMainViewMyGames;
        Games selection;
        std::optional<std::size_t> sidebarRow;
    };
    std::optional<ListBeforeSearch> listBeforeSearch_;
    bool translationFeedback_ = false;
    bool clearingSearch_ = false;
    Gtk::Widget *searchClearIcon_ = nullptr;
    std::shared_ptr<Gtk::Window> goToProductDialog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
