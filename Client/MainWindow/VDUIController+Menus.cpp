// The main menu: its model, the actions behind its items, and their enabling from one menu
// state recomputed whenever what it depends on changes.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAboutWindow.hpp"
#include "Client/MainWindow/VDHTMLSourceWindow.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDEULAWindowController.hpp"
#include "Client/Shell/VDPDFWindowController.hpp"
#include "Client/Shell/VDUpdateSheet.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/TransientWindow.hpp"
#include "Platform/UI/WindowRelease.hpp"

#include <glib.h>
#include <gtkmm/application.h>
#include <tuple>

namespace {

// The debug switch that adds the debug menu.
constexpr const char *VDDebugShowDebugMenu = "VDDebugShowDebugMenu";

// Copies GLib's null-terminated list of locale names, the preferred one first. buildMainMenu hands
// the copy to VDMenuTagListed, which decides with it whether an item appears.
std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    for (const char *const *name = g_get_language_names(); name && *name; ++name)
        languages.emplace_back(*name);
    return languages;
}

} // namespace

// Builds the menu bar, places it above the window's body and starts the watching that keeps it
// current. Items get their titles, shortcuts and actions here, but not their enabled state: that
// comes from validateMenuItem, which passes a fresh menuState to the menu after each change. Code
// that alters something menuState reads must therefore call validateMenuItem or post a
// notification that watchMenuState listens to.
void VDUIController::buildMainMenu()
{
    using Item = VDMainMenu::Item;
    using Scope = VDMainMenu::Scope;
    namespace Tag = VDMenuTag;
    mainMenu_ = std::make_unique<VDMainMenu>(window_, application_);
    auto &menu = *mainMenu_;
    const auto languages = preferredLanguages();
    // An item that is not listed for the person's languages is left out altogether, not greyed.
    // The test is made only while the menu is built.
    auto add = [&](const Glib::RefPtr<Gio::Menu> &section, Item item) {
        if (VDMenuTagListed(item.tag, languages))
            menu.addItem(section, std::move(item));
    };
    auto call = [this](void (VDUIController::*member)()) { return [this, member] { (this->*member)(); }; };
    auto text = [](const char *key) { return Platform::localizedString(key); };

    auto orvelle = menu.addMenu("Orvelle");
    auto about = menu.addSection(orvelle);
    add(about, {"about", text("About Orvelle"), Tag::Always, "", call(&VDUIController::onAboutAction)});
    add(about, {"check-for-updates", text("Check for Updates…"), Tag::CheckForUpdates, "",
                call(&VDUIController::onCheckForUpdate)});
    auto settings = menu.addSection(orvelle);
    add(settings, {"preferences", text("Preferences…"), Tag::Always, "<Control>comma",
                   call(&VDUIController::onPreferences), Scope::Application});
    auto quit = menu.addSection(orvelle);
    add(quit, {"quit", text("Quit Orvelle"), Tag::Always, "<Control>q", call(&VDUIController::requestUserQuit),
               Scope::Application, false});

    auto store = menu.addMenu(text("Store"));
    auto pages = menu.addSection(store);
    add(pages, {"reload", text("Reload Page"), Tag::ReloadStorePage, "<Control>r",
                call(&VDUIController::onReloadStorePage)});
    auto account = menu.addSection(store);
    add(account, {"sign-in", text("Sign In…"), Tag::SignIn, "", call(&VDUIController::onLogin)});
    add(account, {"account", text("Account"), Tag::SignedInAccount, "", call(&VDUIController::onAccount)});
    add(account, {"wishlist", text("Wishlist"), Tag::SignedInLists, "", call(&VDUIController::onWishlist)});
    add(account, {"reviews", text("My Reviews"), Tag::SignedInLists, "", call(&VDUIController::onReviews)});
    add(account, {"order-history", text("Order History"), Tag::SignedInOrders, "",
                  call(&VDUIController::onOrderHistory)});
    add(account, {"sync-account", text("Sync Account"), Tag::SignedInOrders, "",
                  call(&VDUIController::onSyncAccount)});
    add(account, {"sign-out", text("Sign Out"), Tag::SignedInAccount, "", call(&VDUIController::onLogout)});

    auto view = menu.addMenu(text("View"));
    auto games = menu.addSection(view);
    add(games, {"clear-finished-downloads", text("Clear Finished Downloads"), Tag::MyGamesItem, "",
                call(&VDUIController::onClearFinishedDownloads)});
    auto lists = menu.addSection(view);
    const std::tuple<const char *, const char *, int> listSwitches[] = {
        {"ShowCloudGames", "Show Cloud Games", Tag::CloudOrKeyOnly},
        {"ShowKeyOnlyGames", "Show Key-Only Games", Tag::CloudOrKeyOnly},
        {"ShowHiddenGames", "Show Hidden Games", Tag::HiddenOrIncompatible},
        {"ShowIncompatibleGames", "Show Incompatible Games", Tag::HiddenOrIncompatible}};
    for (const auto &[key, title, tag] : listSwitches) {
        // The two lambdas below run long after this loop, so each keeps its own copy of the key.
        const std::string setting = key;
        Item item{VDListSwitchActionName(setting), Platform::localizedString(title, "VDGameViewMenus"), tag, "",
                  [this, setting] { onToggleListSetting(setting); }};
        item.checkable = true;
        // Read from the settings each time it is asked, so the tick follows a change made
        // elsewhere, such as in the preferences.
        item.checkedWhen = [setting] { return Platform::UserDefaults::standardUserDefaults().boolForKey(setting); };
        add(lists, std::move(item));
    }
    menu.addRowHeightItems(menu.addSection(view), [this](int height) { onMyGamesRowHeight(height); });
    auto screen = menu.addSection(view);
    // The window itself is asked at each use instead of a flag kept here, because the window
    // manager can change the full-screen state as well.
    add(screen, {"full-screen", text("Enter Full Screen"), Tag::FullScreen, "F11", [this] {
                     if (window_.is_fullscreen())
                         window_.unfullscreen();
                     else
                         window_.fullscreen();
                 }});
    menu.setFullScreenItem("full-screen");

    auto windowMenu = menu.addMenu(text("Window"));
    auto windows = menu.addSection(windowMenu);
    add(windows, {"minimize", text("Minimize"), Tag::Always, "<Control>m", [this] { window_.minimize(); },
                  Scope::Window, false});
    // Application scope, since the window to be closed is often not the main one, and a window
    // action would not be reachable from there.
    add(windows, {"close-window", text("Close Window"), Tag::Always, "<Control>w",
                  call(&VDUIController::closeChildWindowView), Scope::Application, false});
    // Alt+F4 as well, for a desktop whose window manager leaves that key to the window.
    application_.set_accels_for_action(menu.detailedActionName("close-window"), {"<Control>w", "<Alt>F4"});
    add(menu.addSection(windowMenu), {"main-window", "Orvelle", Tag::MainWindowItem, "",
                                      call(&VDUIController::onMainWindow), Scope::Application, true, true});

    auto help = menu.addMenu(text("Help"));
    auto helpPages = menu.addSection(help);
    add(helpPages, {"help", text("Orvelle Help"), Tag::Help, "F1", call(&VDUIController::onOVLHelp)});
    add(helpPages, {"support", text("Support"), Tag::Support, "", call(&VDUIController::onOVLSupport)});
    add(helpPages, {"forum", text("Forum"), Tag::Forum, "", call(&VDUIController::onOVLForum)});
    auto feedback = menu.addSection(help);
    add(feedback,
        {"feedback", text("App Feedback…"), Tag::Feedback, "", call(&VDUIController::onOVLFeedback)});
    add(feedback, {"improve-translation", text("Improve Translation…"), Tag::ImproveTranslation, "",
                   call(&VDUIController::onOVLImproveTranslation)});
    add(feedback, {"release-notes", text("Release Notes"), Tag::Feedback, "",
                   call(&VDUIController::onShowReleaseNotes)});
    auto documents = menu.addSection(help);
    add(documents,
        {"license-agreement", text("License Agreement"), Tag::Always, "", call(&VDUIController::onShowEULA)});
    add(documents, {"third-party-notices", text("Third-Party Notices"), Tag::Always, "",
                    call(&VDUIController::onShowThirdParty)});

    // Looked at once: setting the switch later has no effect on a menu already built.
    if (Platform::UserDefaults::standardUserDefaults().boolForKey(VDDebugShowDebugMenu))
        addDebugMenu();

    windowContent_.append(menu.bar());
    windowContent_.append(layout_.body);
    layout_.body.set_vexpand(true);
    // The observers only report changes, so the first state has to be applied by the call that
    // follows.
    watchMenuState();
    validateMenuItem();
}

// Connects the events after which the menu may have to look different. Notifications take the way
// over the main queue, because they can be posted from other threads; the window's own property
// signals come on GTK's thread and validate directly.
void VDUIController::watchMenuState()
{
    auto &centre = Platform::NotificationCenter::defaultCenter();
    // An install or a verification starting or ending changes what the menu allows: the
    // install queue tells of each install (Finish Install and Reinstall included), the
    // download queue of each verification.
    for (const char *name : {VDUserLoginNotification, VDUserLogoutNotification,
                             Downloads::VDDownloadQueueNotification, VDInstallManager::VDInstallQueue}) {
        auto weak = std::weak_ptr<bool>(alive_);
        observers_.emplace_back(centre,
                                centre.addObserver(name, [this, weak](const Platform::Notification &) {
                                    // GTK may be used only on the main thread, so the poster's
                                    // thread just queues the work. The controller can be gone by
                                    // the time it runs, and then the weak alive_ stops it.
                                    Platform::MainQueue::async([this, weak] {
                                        if (auto alive = weak.lock(); alive && *alive)
                                            validateMenuItem();
                                    });
                                }));
    }
    // Settings changed anywhere (the preferences, another window) apply at once; the change
    // may come on any thread.
    observers_.emplace_back(
        centre, centre.addObserver(Platform::UserDefaults::didChangeNotification,
                                   [this, weak = std::weak_ptr<bool>(alive_)](const Platform::Notification &) {
                                       Platform::MainQueue::async([this, weak] {
                                           if (auto alive = weak.lock(); alive && *alive)
                                               userDefaultsChanged();
                                       });
                                   }));
    // Handled within the poster's own call, not queued: the sender is a bare pointer that says
    // which window closed, and it is compared while that window still exists.
    observers_.emplace_back(centre, centre.addObserver(VDEULAClosedNotification,
                                                       [this](const Platform::Notification &note) {
                                                           onEULAWindowClose(note.sender);
                                                       }));
    // A modal window over the main window takes its focus: the activity change covers it.
    window_.property_is_active().signal_changed().connect([this] { validateMenuItem(); });
    window_.property_fullscreened().signal_changed().connect([this] { validateMenuItem(); });
    window_.property_visible().signal_changed().connect([this] { validateMenuItem(); });
}

// Takes a snapshot of what the menu's enabling depends on and changes nothing itself. Missing
// parts count as a plain no: without a user manager nobody is signed in, and without a hook no
// critical activity is running.
VDMenuState VDUIController::menuState() const
{
    VDMenuState state;
    state.launchChainComplete = launchChainComplete_;
    // Only a visible modal window that belongs to the main window counts as a sheet. An alert over
    // the About window, for example, does not set the flag.
    for (auto *toplevel : Gtk::Window::list_toplevels())
        if (toplevel != &window_ && toplevel->get_visible() && toplevel->get_modal() &&
            toplevel->get_transient_for() == &window_)
            state.sheetAttached = true;
    state.online = VDNetworkOnline.load();
    state.signedIn = userManager_ && userManager_->isLoggedIn();
    state.currentView = currentView_;
    state.windowKey = window_.is_active();
    state.windowVisible = window_.get_visible();
    state.fullScreen = window_.is_fullscreen();
    state.criticalActivity = menuHooks.criticalActivityInProgress && menuHooks.criticalActivityInProgress();
    state.rowHeight = Platform::UserDefaults::standardUserDefaults().integerForKey("MyGamesRowHeight");
    return state;
}

void VDUIController::validateMenuItem()
{
    // Calls may come before buildMainMenu has run; they do nothing, and the menu gets its state
    // when it is built.
    if (mainMenu_)
        mainMenu_->apply(menuState());
}

void VDUIController::addClosableWindow(Gtk::Window &window, std::function<void()> close)
{
    // The window is not owned. closeChildWindowView asks it for its state on later calls, so it
    // must live as long as its entry here.
    closableWindows_.emplace_back(&window, std::move(close));
}

// ---- Store pages -----------------------------------------------------------------------

void VDUIController::onLogin()
{
    // With no user manager the person counts as signed out, and the login page is chosen for that.
    const bool signedIn = userManager_ && userManager_->isLoggedIn();
    switchMainViewToWebWithURL(VDStorePageURL(VDLoginPage(signedIn), VDEndpoints::current()->storeBase));
    // The form's first field takes the keys at once: the button or menu that asked keeps them
    // otherwise, and a person would have to click into the page before typing.
    storeView_.widget().grab_focus();
}

void VDUIController::onLogout()
{
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::SignOut, VDEndpoints::current()->storeBase));
}

void VDUIController::onWishlist()
{
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::Wishlist, VDEndpoints::current()->storeBase));
}

void VDUIController::onReviews()
{
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::Reviews, VDEndpoints::current()->storeBase));
}

void VDUIController::onOrderHistory()
{
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::OrderHistory, VDEndpoints::current()->storeBase));
}

void VDUIController::onAccount()
{
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::Account, VDEndpoints::current()->storeBase));
}

void VDUIController::onSyncAccount()
{
    if (auto *library = gameManager()) {
        // The person asked for this, so the plain updates are used and not the ones
        // startRefreshesForTag calls, which wait for time to pass.
        library->updateClouds();
        library->updateDemoPricing();
        library->updateSoftware();
        library->updateCPUDisabled();
    }
}

void VDUIController::onMainWindow()
{
    window_.present();
}

void VDUIController::onCheckForUpdate()
{
    VDUpdaterController::sharedController().userCheckForUpdate();
}

void VDUIController::onPreferences()
{
    // Opened as a visited page, so that Close Window can go back to the page before;
    // closeChildWindowView asks showingVisitedPage for this.
    visitFromMenu([this] {
        if (menuHooks.showPreferencesCategory)
            menuHooks.showPreferencesCategory();
        else
            switchMainView(VDMainViewPreferences, std::nullopt, std::nullopt);
    });
    // The shortcut also works from the application's other windows, so the main window has to be
    // brought to the front to show the page.
    window_.present();
}

void VDUIController::onReloadStorePage()
{
    storeView_.reload();
}

void VDUIController::onToggleListSetting(const std::string &key)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // The stored setting is the only record of the tick. It is flipped first, and the list's
    // filter and the menu are then worked out from it.
    defaults.setBool(!defaults.boolForKey(key), key);
    if (auto *list = VDGameArrayController::sharedController())
        list->rebuildFilterAndRearrangeObjects();
    validateMenuItem();
}

void VDUIController::onMyGamesRowHeight(int tag)
{
    // The menu's tag is the row height itself. If VDIsRowHeightTag accepts 48, then 48 is stored
    // and the list gets 48.0; a tag it does not accept changes nothing.
    if (!VDIsRowHeightTag(tag))
        return;
    Platform::UserDefaults::standardUserDefaults().setInteger(tag, "MyGamesRowHeight");
    if (gameViewController_)
        gameViewController_->setRowHeight(static_cast<double>(tag));
    validateMenuItem();
}

void VDUIController::userDefaultsChanged()
{
    const auto height = Platform::UserDefaults::standardUserDefaults().integerForKey("MyGamesRowHeight");
    // A stored height that is not positive is not applied, and a list that reports no height of
    // its own yet is left alone. The menu is brought up to date in either case.
    if (height > 0 && gameViewController_ && gameViewController_->rowHeight() > 0)
        gameViewController_->setRowHeight(static_cast<double>(height));
    validateMenuItem();
}

void VDUIController::onShowEULA()
{
    // Made on the first use and again after each close, because onEULAWindowClose empties the
    // pointer. While the window is open this only brings it forward.
    if (!eulaWindow_) {
        eulaWindow_ = std::make_unique<VDEULAWindowController>(VDEULAWindowController::Document::Agreement);
        // Windows of the application get the menu's accelerators (Close Window among them).
        eulaWindow_->set_application(window_.get_application());
        eulaWindow_->set_transient_for(window_);
    }
    eulaWindow_->present();
}

void VDUIController::onShowThirdParty()
{
    // Has its own pointer beside the agreement's, so both windows can be open at the same time and
    // each is dropped on its own close.
    if (!thirdPartyWindow_) {
        thirdPartyWindow_ = std::make_unique<VDEULAWindowController>(VDEULAWindowController::Document::ThirdParty);
        thirdPartyWindow_->set_application(window_.get_application());
        thirdPartyWindow_->set_transient_for(window_);
    }
    thirdPartyWindow_->present();
}

// ---- Help, feedback, About ---------------------------------------------------------------

void VDUIController::onOVLHelp()
{
    if (menuHooks.showHelp)
        visitFromMenu(menuHooks.showHelp);
    else
        VDLog(VDLogLevelInfo, "The help pages come with the sidebar");
}

void VDUIController::onOVLSupport()
{
    // The shell's hook goes first; without it the support page opens in the store view.
    // onOVLFeedback also comes here for its third button.
    if (menuHooks.showSupport)
        menuHooks.showSupport();
    else
        switchMainViewToWebWithURL(VDEndpoints::current()->supportPage);
}

void VDUIController::onOVLForum()
{
    if (menuHooks.showForum)
        menuHooks.showForum();
}

void VDUIController::onOVLFeedback()
{
    // The alert is answered later, perhaps after the controller has gone, so its handler checks a
    // weak alive_ before it touches any member.
    auto weak = std::weak_ptr<bool>(alive_);
    Extensions::showWithTitle(
        "How can we improve the Orvelle app?",
        "App Feedback is for suggestions on how to improve this application. If you’re having an issue with "
        "a particular Game, Purchase, the Store, etc, please contact Customer Support.",
        Platform::localizedString("App Feedback"), Platform::localizedString("Cancel", "VDAlerts"),
        Platform::localizedString("Customer Support"), {}, nullptr, Extensions::VDAlertStyleInformational,
        &window_, [this, weak](std::int64_t answer) {
            auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            // Answers count the buttons from 1000: App Feedback is 1000, Cancel 1001 and Customer
            // Support 1002. Cancel matches neither branch and nothing happens.
            if (answer == 1000) {
                // Must be set before the hook runs, since feedbackReportTargetURL reads it. A true
                // left over from onOVLImproveTranslation would otherwise turn this report into one
                // about the translation.
                translationFeedback_ = false;
                if (menuHooks.reportFeedback)
                    menuHooks.reportFeedback(false);
            } else if (answer == 1002) {
                onOVLSupport();
            }
        });
}

void VDUIController::onOVLImproveTranslation()
{
    // Stays true after the report, until onOVLFeedback clears it, so the address is still the
    // translation's whenever the report window asks for it.
    translationFeedback_ = true;
    if (menuHooks.reportFeedback)
        menuHooks.reportFeedback(true);
}

void VDUIController::onAboutAction()
{
    // Made once and kept, since Close Window and onShowReleaseNotes only hide it.
    if (!aboutWindow_) {
        aboutWindow_ = std::make_unique<VDAboutWindow>();
        aboutWindow_->set_application(window_.get_application());
    }
    aboutWindow_->showAbout(&window_);
}

void VDUIController::onShowReleaseNotes()
{
    // The notes open in the main window, which the About window would otherwise cover. It is
    // hidden and not destroyed, so onAboutAction can show it again.
    if (aboutWindow_)
        aboutWindow_->set_visible(false);
    switchMainViewToWebWithURL(VDStorePageURL(VDStorePage::ReleaseNotes, VDEndpoints::current()->storeBase));
}

void VDUIController::onClearFinishedDownloads()
{
    auto *list = VDGameArrayController::sharedController();
    if (!list)
        return;
    list->clearFinishedDownloads();
    // The finished entries are cleared in any view, but the filter is rebuilt only where the
    // downloads are what the list shows.
    if (currentView_ == VDMainViewDownloads)
        list->rebuildFilter();
}

// Closes the window that has the keyboard, at most one for each call. It first gathers the known
// windows, each paired with its own way of closing, and runs the action of the first one that is
// visible and active. If none of them is, any other active window of the application gets an
// ordinary close.
void VDUIController::closeChildWindowView()
{
    // The first listed window that is active, else the application's other active window.
    std::vector<std::pair<Gtk::Window *, std::function<void()>>> windows;
    // For windows that are kept for their next use: they are hidden, and the objects stay alive.
    auto hide = [](Gtk::Window *window) { return [window] { Platform::hideReturningKeyboard(*window); }; };
    // The main window's close is the user's Quit (its close request); in Preferences and
    // Help, pages visited on the way, it goes back to the page before instead.
    windows.emplace_back(&window_, [this] {
        if (showingVisitedPage())
            leaveVisitedPage();
        else
            window_.close();
    });
    // The actions from here on hold bare pointers. That is enough because the list lives only for
    // this call and the call ends after the first action that runs.
    if (jsWindowController_ && jsWindowController_->jsWindowController())
        windows.emplace_back(jsWindowController_->jsStandaloneWindow(),
                             [child = jsWindowController_->jsWindowController()] { child->closeJSWindow(); });
    if (pdfWindowController_)
        windows.emplace_back(&pdfWindowController_->window(),
                             [pdf = pdfWindowController_.get()] { pdf->closePDFWindow(); });
    if (htmlManualWindowController_)
        windows.emplace_back(&htmlManualWindowController_->window(),
                             [manual = htmlManualWindowController_.get()] { manual->closeJSWindow(); });
    if (aboutWindow_)
        windows.emplace_back(aboutWindow_.get(), hide(aboutWindow_.get()));
    // Closing them posts "VDEULAClosed", which drops them.
    for (Gtk::Window *agreement : {eulaWindow_.get(), thirdPartyWindow_.get()})
        if (agreement)
            windows.emplace_back(agreement, [agreement] { agreement->close(); });
    // The update window: closing it answers "Not Now", so the updater is not left waiting.
    for (auto *toplevel : Gtk::Window::list_toplevels())
        if (auto *update = dynamic_cast<VDUpdateSheet *>(toplevel))
            windows.emplace_back(update, [update] { update->onIgnore(); });
    // Later windows: the feedback report's.
    for (const auto &[window, close] : closableWindows_)
        windows.emplace_back(window, close);
    if (htmlSourceWindow_)
        windows.emplace_back(htmlSourceWindow_.get(), hide(htmlSourceWindow_.get()));
    if (libraryWindows_ && libraryWindows_->inspector())
        windows.emplace_back(&libraryWindows_->inspector()->window(),
                             hide(&libraryWindows_->inspector()->window()));
    // A window hidden while active may keep that mark (no window manager tells it otherwise).
    for (const auto &[window, close] : windows) {
        if (window && window->get_visible() && window->is_active()) {
            // The list is a local copy, so an action may change the members it was built from;
            // closing an agreement window empties its pointer. The return follows at once, as
            // other entries could by then point to windows that have gone.
            close();
            return;
        }
    }
    // Any other window of the application with the keyboard closes as its title bar's close
    // does: an alert answers its harmless button, a sheet cancels, a notice goes.
    for (auto *window : application_.get_windows())
        if (window != &window_ && window->get_visible() && window->is_active()) {
            // The main window is left out of this loop because its close means Quit, and its own
            // entry in the list above has already had its turn.
            window->close();
            return;
        }
}

// Takes the closed window out of its member, so the next onShowEULA or onShowThirdParty makes a
// new one, and puts off destroying it. The sender is used only as an address to compare and is
// never read through.
void VDUIController::onEULAWindowClose(const void *closedWindow)
{
    // The window is still inside its own close: it goes once this event and GTK's work for it
    // are over.
    // The window posts itself as a VDEULAWindowController.
    auto posted = [closedWindow](const std::unique_ptr<Gtk::Window> &window) {
        // The stored pointer is a Gtk::Window, whose address can differ from that of the whole
        // VDEULAWindowController that was posted, so it is cast before the two are compared. A
        // null sender matches nothing, which keeps an empty member from being taken for it.
        return closedWindow && closedWindow == static_cast<const void *>(dynamic_cast<VDEULAWindowController *>(window.get()));
    };
    std::unique_ptr<Gtk::Window> leaving;
    if (posted(eulaWindow_))
        leaving = std::move(eulaWindow_);
    else if (posted(thirdPartyWindow_))
        leaving = std::move(thirdPartyWindow_);
    // A sender that is neither window leaves both members untouched. Otherwise the ownership moves
    // into a shared pointer, which keeps the window alive until the pending work is done.
    if (leaving)
        Platform::releaseAfterPendingWork(std::shared_ptr<Gtk::Window>(std::move(leaving)));
}
