// The main menu, the view switch and the search field in the real window, driven by pointer
// and keyboard through the X server: the menu's gates before and after the launch result,
// an open menu, the preferences as a main view, a typed store search reaching the stand-in
// escaped and once, the library search, About, row heights and Close Window; the View
// menu's list switches, the debug tools and the update window under Close Window.

#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDAboutWindow.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/Shell/VDUpdateSheet.hpp"
#include "Client/Shell/VDPreferencesController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"

#include <cstdint>
#include <gtk/gtk.h>
#include <optional>
#include <gtkmm/popovermenubar.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class MenusWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static bool key(const std::string &combination)
    {
        const bool sent = OrvelleTest::runWhileLooping({"xdotool", "key", combination}) == 0;
        runMainLoopFor(0.3);
        return sent;
    }
    // The open menu of the menu bar, if any.
    static GtkWidget *openPopover(GtkWidget *widget)
    {
        for (GtkWidget *child = gtk_widget_get_first_child(widget); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (GTK_IS_POPOVER(child) && gtk_widget_get_visible(child))
                return child;
            if (GtkWidget *found = openPopover(child))
                return found;
        }
        return nullptr;
    }
    std::vector<std::string> searchQueries() const
    {
        std::vector<std::string> queries;
        for (const auto &request : store.requestsTo("/search"))
            queries.push_back(request.query);
        return queries;
    }
};

TEST_F(MenusWindowTest, MenusSearchAndViewsInTheRealWindow)
{
    bool sawBeforeLaunch = false, enabledBeforeLaunch = false;
    const int status = runApplication([&](OrvelleApplication &app) {
        // Before the launch result every validated item is disabled.
        runMainLoopUntil(
            [&] {
                auto *controller = app.delegate() ? app.delegate()->uiController() : nullptr;
                if (controller && controller->mainMenu() && !controller->launchChainComplete()) {
                    sawBeforeLaunch = true;
                    for (const auto &name : controller->mainMenu()->itemNames())
                        if (name != "quit" && name != "minimize" && name != "close-window")
                            enabledBeforeLaunch =
                                enabledBeforeLaunch || controller->mainMenu()->isEnabled(name);
                }
                return controller != nullptr;
            },
            patience);
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &menu = *controller->mainMenu();
        // Online, signed out, in the store.
        EXPECT_TRUE(menu.isEnabled("about"));
        EXPECT_TRUE(menu.isEnabled("reload"));
        EXPECT_TRUE(menu.isEnabled("sign-in"));
        EXPECT_TRUE(menu.isEnabled("check-for-updates"));
        EXPECT_FALSE(menu.isEnabled("wishlist"));
        EXPECT_FALSE(menu.isEnabled("clear-finished-downloads"));
        EXPECT_EQ(menu.action("forum"), nullptr);
        EXPECT_EQ(app.get_accels_for_action("app.quit"), std::vector<Glib::ustring>{"<Control>q"});
        savePNG(*controller, "menus-view-store.png");
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // A menu opened by the pointer.
        auto *bar = controller->mainMenu()->bar().gobj();
        GtkWidget *storeTitle = gtk_widget_get_next_sibling(gtk_widget_get_first_child(GTK_WIDGET(bar)));
        ASSERT_NE(storeTitle, nullptr);
        ASSERT_TRUE(driver.click(*Glib::wrap(storeTitle)));
        ASSERT_TRUE(runMainLoopUntil([&] { return openPopover(GTK_WIDGET(bar)) != nullptr; }, patience));
        runMainLoopFor(0.5);
        savePNG(*controller, "menus-open-menu-window.png");
        EXPECT_TRUE(OrvelleTest::saveWidgetSnapshot(*Glib::wrap(openPopover(GTK_WIDGET(bar))),
                                                    outputPath("menus-open-menu.png")));
        key("Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return openPopover(GTK_WIDGET(bar)) == nullptr; }, patience));

        // A typed store search: one request after the pause, the text escaped.
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.type("Rock & Roll"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !searchQueries().empty(); }, patience));
        ASSERT_TRUE(waitForPage(*controller, "/search"));
        runMainLoopFor(1);
        EXPECT_EQ(searchQueries(), std::vector<std::string>{"q=Rock%20%26%20Roll"});
        savePNG(*controller, "menus-search-store.png");

        // Ctrl+, shows the preferences in the window; leaving them keeps the window's views.
        ASSERT_TRUE(key("ctrl+comma"));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentView() == VDMainViewPreferences; }, patience));
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "preferences");
        ASSERT_NE(controller->preferencesPane(), nullptr);
        EXPECT_FALSE(menu.isEnabled("reload"));
        savePNG(*controller, "menus-view-preferences.png");
        ASSERT_TRUE(driver.click(controller->layout().homeButton));
        ASSERT_TRUE(waitForPage(*controller, "/"));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);

        // A hidden main window (Ctrl+W is Quit now: CloseWindowTest): the window item's mark
        // follows, and the item brings it back.
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->mainWindow().is_active(); }, patience));
        controller->mainWindow().set_visible(false);
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->mainWindow().get_visible(); }, patience));
        bool checked = true;
        menu.action("main-window")->get_state(checked);
        EXPECT_FALSE(checked);
        ASSERT_TRUE(menu.activate("main-window"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return controller->mainWindow().get_mapped() && controller->mainWindow().get_width() > 0; },
            patience));
        runMainLoopFor(0.5);

        // The sidebar's My Games, then typing filters at once and shows the search results.
        auto *sidebar = controller->sidebar();
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        savePNG(*controller, "menus-view-mygames.png");
        // A sidebar switch (All Games) empties the field without leaving the view.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1, patience));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return sidebar->tree().selectedParentIndex() == VDCategorySectionMyGames; }, patience));
        EXPECT_TRUE(controller->layout().searchTextField.get_text().empty());
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(driver.type("M"));
        EXPECT_EQ(controller->currentView(), VDMainViewSearchResults);
        EXPECT_FALSE(controller->storeSearchPending());
        savePNG(*controller, "menus-view-search-results.png");
        // Emptying the field brings back the library view it was typed in.
        ASSERT_TRUE(key("BackSpace"));
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);
        controller->switchMainView(VDMainViewDownloads, std::nullopt, std::nullopt);
        savePNG(*controller, "menus-view-downloads.png");

        // Row heights: the chosen one is stored and marked.
        menu.action("row-height")->activate(Glib::Variant<int>::create(65));
        EXPECT_EQ(Platform::UserDefaults::standardUserDefaults().integerForKey("MyGamesRowHeight"), 65);
        int marked = 0;
        menu.action("row-height")->get_state(marked);
        EXPECT_EQ(marked, 65);

        // About shows the version and build.
        ASSERT_TRUE(menu.activate("about"));
        auto *about = controller->aboutWindow();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(
            runMainLoopUntil([&] { return about->get_visible() && about->get_width() > 0; }, patience));
        EXPECT_EQ(about->aboutVersion().get_text(), "Version " ORVELLE_VERSION_STRING);
        EXPECT_EQ(about->aboutBuild().get_text().substr(0, 6), "Build ");
        EXPECT_FALSE(about->aboutCopyright().get_text().empty());
        runMainLoopFor(0.5);
        EXPECT_TRUE(OrvelleTest::WindowDriver(*about).savePNG(outputPath("menus-about.png")));
        about->set_visible(false);
    });
    EXPECT_EQ(status, 0);
    if (sawBeforeLaunch) {
        EXPECT_FALSE(enabledBeforeLaunch);
    }
}

TEST_F(MenusWindowTest, DebugMenuGoesToATypedProductWhileTheMenusWait)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, "VDDebugShowDebugMenu");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &menu = *controller->mainMenu();
        ASSERT_TRUE(menu.activate("debug-go-to-product"));
        // The question is a sheet: every validated item waits for it.
        ASSERT_TRUE(runMainLoopUntil([&] { return !menu.isEnabled("about"); }, patience));
        EXPECT_FALSE(menu.isEnabled("debug-tester"));
        EXPECT_TRUE(menu.isEnabled("quit"));
        runMainLoopFor(0.5);
        // The typed text goes into the address escaped, as typed.
        ASSERT_TRUE(key("3"));
        ASSERT_TRUE(key("0"));
        ASSERT_TRUE(key("ampersand"));
        ASSERT_TRUE(key("x"));
        ASSERT_TRUE(key("Return"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        EXPECT_EQ(store.requestsTo("/product/").back().query, "pid=30%26x");
        EXPECT_TRUE(runMainLoopUntil([&] { return menu.isEnabled("about"); }, patience));
        savePNG(*controller, "menus-debug-product.png");
    });
    EXPECT_EQ(status, 0);
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VDDebugShowDebugMenu");
}

TEST_F(MenusWindowTest, ViewSwitchesDebugToolsAndCloseWindowReachTheirWindows)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, "VDDebugShowDebugMenu");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &menu = *controller->mainMenu();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->mainWindow().is_active(); }, patience));

        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // The back/forward dump lists the page shown.
        {
            FoundationIITest::LogCapture capture;
            ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, menu.bar(), "Debug", "Dump Back/Forward List"));
            const auto lines = capture.log->lines(VDLogLevelDebug);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back().rfind("0: ", 0), 0u) << lines.back();
        }
        VDLogInitialize(); // the application's own log again

        // The list switches wait for My Games; a switch flips its setting and its check mark.
        EXPECT_FALSE(menu.isEnabled("show-hidden-games"));
        controller->switchMainViewToFilteredWithTag(std::nullopt);
        ASSERT_TRUE(runMainLoopUntil([&] { return menu.isEnabled("show-hidden-games"); }, patience));
        const bool hidden = defaults.boolForKey("ShowHiddenGames");
        ASSERT_TRUE(menu.activate("show-hidden-games"));
        EXPECT_EQ(defaults.boolForKey("ShowHiddenGames"), !hidden);
        bool marked = hidden;
        menu.action("show-hidden-games")->get_state(marked);
        EXPECT_EQ(marked, !hidden);
        ASSERT_TRUE(menu.activate("show-hidden-games"));
        EXPECT_EQ(defaults.boolForKey("ShowHiddenGames"), hidden);

        // A density chosen outside the menu (the preferences) applies at once.
        ASSERT_NE(controller->gameViewController()->rowHeight(), 60);
        defaults.setInteger(60, "MyGamesRowHeight");
        EXPECT_TRUE(runMainLoopUntil([&] { return controller->gameViewController()->rowHeight() == 60; }, patience));
        defaults.removeObjectForKey("MyGamesRowHeight");

        // Inspect Game opens the library's game inspector.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, menu.bar(), "Debug", "Inspect Game"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *inspector = controller->libraryWindows()->inspector();
                return inspector && inspector->window().get_mapped();
            },
            patience));
        controller->libraryWindows()->inspector()->window().set_visible(false);

        // The alert walk-through starts, and stops on its second button.
        ASSERT_TRUE(menu.activate("debug-test-alert-strings"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        visibleAlert()->response(Gtk::ResponseType(1001));
        EXPECT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));

        // Close Window with the update window active answers it "Not Now".
        std::optional<std::int64_t> updateAnswer;
        VDUpdateSheet update;
        update.begin({"An update is available.", ""}, &controller->mainWindow(),
                     [&](std::int64_t answer) { updateAnswer = answer; });
        ASSERT_TRUE(runMainLoopUntil([&] { return update.is_active(); }, patience));
        ASSERT_TRUE(menu.activate("close-window"));
        EXPECT_TRUE(runMainLoopUntil([&] { return updateAnswer.has_value(); }, patience));
        EXPECT_EQ(updateAnswer, std::optional<std::int64_t>(1001));
        EXPECT_FALSE(update.get_visible());
        EXPECT_TRUE(controller->mainWindow().get_visible());
    });
    EXPECT_EQ(status, 0);
    defaults.removeObjectForKey("VDDebugShowDebugMenu");
}

} // namespace

namespace {

// Escape closes the notices and About, and the keys are the main window's again (no window
// manager hands them back here); it empties the search field; full screen keeps the title
// bar's controls.
TEST_F(MenusWindowTest, EscapeClosesAboutAndEmptiesTheSearchFullScreenKeepsTheTitleBarsControls)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &menu = *controller->mainMenu();
        auto &window = controller->mainWindow();
        auto &field = controller->layout().searchTextField;
        OrvelleTest::WindowDriver driver(window);

        // The notices' window carries the name the menu gives it.
        ASSERT_TRUE(menu.activate("third-party-notices"));
        Gtk::Window *notices = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (auto *toplevel : Gtk::Window::list_toplevels())
                    if (toplevel != &window && toplevel->get_visible() && toplevel->is_active())
                        notices = toplevel;
                return notices != nullptr;
            },
            patience));
        EXPECT_EQ(notices->get_title().raw(), menu.labelOf("third-party-notices"));
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));

        // About goes with Escape.
        ASSERT_TRUE(menu.activate("about"));
        auto *about = controller->aboutWindow();
        ASSERT_NE(about, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return about->get_visible() && about->is_active(); }, patience));
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !about->get_visible(); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));

        // Escape in the search field empties it; the store's results stay on screen.
        ASSERT_TRUE(driver.click(field));
        ASSERT_TRUE(driver.type("Ro"));
        ASSERT_EQ(field.get_text(), "Ro");
        ASSERT_TRUE(waitForPage(*controller, "/search"));
        ASSERT_TRUE(key("Escape"));
        EXPECT_TRUE(runMainLoopUntil([&] { return field.get_text().empty(); }, patience));
        runMainLoopFor(0.5);
        EXPECT_EQ(controller->currentView(), VDMainViewStore);

        // Typing in a library view reached without the sidebar (a "Show Me") shows the results
        // under My Games; text that matches nothing says so.
        controller->switchMainViewToFilteredWithTag(std::string("all"));
        auto *sidebar = controller->sidebar();
        ASSERT_NE(sidebar->tree().selectedParentIndex(), VDCategorySectionMyGames);
        ASSERT_TRUE(driver.click(field));
        ASSERT_TRUE(driver.type("zqx"));
        EXPECT_EQ(controller->currentView(), VDMainViewSearchResults);
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), VDCategorySectionMyGames);
        auto &overlay = controller->gameViewController()->overlayView();
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return overlay.get_visible() && overlay.text().find("No Results") != std::string::npos; },
            patience))
            << overlay.text();
        EXPECT_NE(overlay.text().find("zqx"), std::string::npos) << overlay.text();
        savePNG(*controller, "menus-search-no-results.png");
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text().empty(); }, patience));

        // F11 asks for full screen; granted, the search field and the account toolbar stay.
        auto *toolbar = controller->accountToolbar();
        ASSERT_NE(toolbar, nullptr);
        ASSERT_TRUE(field.get_mapped());
        ASSERT_TRUE(toolbar->rootWidget().get_mapped());
        ASSERT_TRUE(key("F11"));
        ASSERT_TRUE(OrvelleTest::setStatesAsWindowManager(window, OrvelleTest::fullScreenState));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_fullscreen(); }, patience));
        EXPECT_EQ(menu.labelOf("full-screen"), "Exit Full Screen");
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return field.get_mapped() && toolbar->rootWidget().get_mapped() && field.get_width() > 0; },
            patience));
        savePNG(*controller, "menus-full-screen.png");
        // The controls still work there.
        ASSERT_TRUE(driver.click(field));
        ASSERT_TRUE(driver.type("M"));
        EXPECT_EQ(field.get_text(), "M");
        ASSERT_TRUE(key("Escape"));
        ASSERT_TRUE(key("F11"));
        ASSERT_TRUE(OrvelleTest::setStatesAsWindowManager(window, {}));
        ASSERT_TRUE(runMainLoopUntil([&] { return !window.is_fullscreen(); }, patience));
        EXPECT_EQ(window.get_titlebar(), &controller->layout().titleBarView);
        EXPECT_TRUE(runMainLoopUntil([&] { return field.get_mapped(); }, patience));
    });
    EXPECT_EQ(status, 0);
}

TEST_F(MenusWindowTest, AMaximisedWindowComesBackMaximised)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "left maximised" : "left plain");
        // Left so by the user at the end of one run, as the window manager tells it...
        int status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            auto &window = controller->mainWindow();
            ASSERT_TRUE(OrvelleTest::setStatesAsWindowManager(
                window, maximised ? OrvelleTest::maximizedStates : std::vector<std::string>{}));
            ASSERT_TRUE(runMainLoopUntil([&] { return window.is_maximized() == maximised; }, patience));
            ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));
            ASSERT_TRUE(key("ctrl+q"));
            ASSERT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }, patience));
        });
        EXPECT_EQ(status, 0);
        // ...the window of the next run comes back so.
        status = runApplication([&](OrvelleApplication &app) {
            VDUIController *controller = waitForMainWindow(app);
            ASSERT_NE(controller, nullptr);
            EXPECT_EQ(controller->mainWindow().is_maximized(), maximised);
        });
        EXPECT_EQ(status, 0);
    }
    defaults.removeObjectForKey("VDMainWindowMaximized");
}

TEST_F(MenusWindowTest, LastOrderAsksForASignInFirstAndHelpSupportShowsTheSupportPage)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, "VDDebugShowDebugMenu");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &bar = controller->mainMenu()->bar();
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // Signed out, Last Order asks the store to sign in first, naming itself as the callback.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "Last Order"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto asked = store.requestsTo("/xapi.php");
                return !asked.empty() && asked.back().query.find("applaunch") == std::string::npos;
            },
            patience));
        const auto asked = store.requestsTo("/xapi.php").back().query;
        EXPECT_NE(asked.find("action=loginrequired"), std::string::npos) << asked;
        EXPECT_NE(asked.find("callback=VDDebugLastOrder"), std::string::npos) << asked;
        EXPECT_TRUE(store.requestsTo("/orders/last/").empty());

        // Signed in, it shows the last order.
        ASSERT_TRUE(waitForPage(*controller, "/xapi.php"));
        ASSERT_TRUE(signIn(*controller, driver));
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "Last Order"));
        ASSERT_TRUE(waitForPage(*controller, "/orders/last/"));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);

        // Help > Support: the live support page, with the sidebar on its row.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Help", "Support"));
        ASSERT_TRUE(waitForPage(*controller, "/support/live/"));
        const auto &support = *controller->sidebar()->tree().catChildSupport;
        const auto section = static_cast<std::size_t>(support.parentCategory.lock()->myIndex);
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto *row = controller->sidebar()->rowWidget(section, static_cast<std::size_t>(support.myIndex));
            return row && row->has_css_class("sb-selected");
        }));
        savePNG(*controller, "menus-help-support.png");
    });
    EXPECT_EQ(status, 0);
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VDDebugShowDebugMenu");
}

} // namespace
