// Closing the main window in the real window, as a person does: the window manager's close
// (the title bar's ×), Ctrl+W and Alt+F4 are the user's Quit. With a download running each
// asks first; Cancel keeps the window shown and whole, Quit ends the client. A main window
// hidden and brought back by a second start works as before. In Preferences and Help, pages
// of the window a person visits on the way, Ctrl+W goes back to the page they came from, the
// keyboard back where it was.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtk/gtk.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class CloseWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    static std::size_t runningDownloads()
    {
        auto downloads = Downloads::VDDownloadManager::sharedManager();
        return downloads ? downloads->activeDownloadsCount() : 0;
    }

    // Answers the quit question on screen by a click on its button.
    static bool answer(int response)
    {
        auto *alert = visibleAlert();
        auto *button = alert ? alert->get_widget_for_response(response) : nullptr;
        return button && OrvelleTest::WindowDriver(*alert).click(*button);
    }

    // The quit question comes, and Cancel leaves the window shown, its menus working.
    void askedThenCancelled(OrvelleApplication &app, VDUIController &controller)
    {
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience))
            << "no quit question";
        EXPECT_EQ(visibleAlert()->property_text().get_value(), "Are you sure you want to quit?");
        ASSERT_TRUE(answer(1000)); // Cancel
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        runMainLoopFor(0.5);
        EXPECT_FALSE(app.delegate()->quitWarningsDisplayed());
        EXPECT_TRUE(controller.mainWindow().get_visible());
        EXPECT_TRUE(controller.mainMenu()->isEnabled("about"));
        EXPECT_GT(runningDownloads(), 0u);
    }

    // The keyboard is the main window's: a click on its search field.
    void focusMainWindow(VDUIController &controller, OrvelleTest::WindowDriver &driver)
    {
        ASSERT_TRUE(driver.click(controller.layout().searchTextField));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller.mainWindow().is_active(); }, patience));
    }

    // A download held running, so that quitting asks first.
    void startHeldDownload(VDUIController &controller, OrvelleTest::WindowDriver &driver)
    {
        ASSERT_TRUE(waitForPage(controller, "/"));
        ASSERT_TRUE(driver.clickElement(controller.storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(controller, "/product/"));
        ASSERT_TRUE(driver.clickElement(controller.storeView(), "#get-demo"));
        ASSERT_TRUE(runMainLoopUntil([] { return runningDownloads() > 0; }, patience));
    }

    OrvelleTest::HeldDemoDownload held{downloads};

    void SetUp() override
    {
        MainWindowFixture::SetUp();
        held.holdBack();
    }
};

TEST_F(CloseWindowTest, TheWindowManagersCloseCtrlWAndAltF4AreTheUsersQuit)
{
    bool quitAsked = false;
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        startHeldDownload(*controller, driver);
        ASSERT_FALSE(HasFatalFailure());

        // The title bar's ×: the window manager asks the window to close.
        ASSERT_TRUE(driver.closeByWindowManager());
        askedThenCancelled(app, *controller);
        ASSERT_FALSE(HasFatalFailure());

        // Ctrl+W in the main window.
        focusMainWindow(*controller, driver);
        ASSERT_TRUE(driver.key("ctrl+w"));
        askedThenCancelled(app, *controller);
        ASSERT_FALSE(HasFatalFailure());

        // Alt+F4, and this time Quit: the window goes and the client ends.
        focusMainWindow(*controller, driver);
        ASSERT_TRUE(driver.key("alt+F4"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience)) << "no quit question";
        quitAsked = true;
        ASSERT_TRUE(answer(1001)); // Quit
        ASSERT_TRUE(runMainLoopUntil([&] { return !controller->mainWindow().get_visible(); }, patience));
    });
    EXPECT_TRUE(quitAsked);
    EXPECT_EQ(status, 0);
}

TEST_F(CloseWindowTest, AMainWindowBroughtBackByASecondStartWorksAsBefore)
{
    held.finish();
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        Gtk::Window &window = controller->mainWindow();
        auto &menu = *controller->mainMenu();
        ASSERT_TRUE(menu.isEnabled("about"));

        // Hidden (as a desktop's "hide" does), then a second start of the program brings it
        // back: the running copy is activated.
        window.set_visible(false);
        ASSERT_TRUE(runMainLoopUntil([&] { return !window.get_mapped(); }, patience));
        runMainLoopFor(0.5);
        app.activate();
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.get_width() > 0; }, patience));
        runMainLoopFor(0.5);
        for (const char *name : {"about", "preferences", "reload", "sign-in", "quit", "close-window"})
            EXPECT_TRUE(menu.isEnabled(name)) << name;

        // The menus open to the pointer, and the keys still reach the window.
        OrvelleTest::WindowDriver driver(window);
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));
        ASSERT_TRUE(driver.key("ctrl+comma"));
        EXPECT_TRUE(
            runMainLoopUntil([&] { return controller->currentView() == VDMainViewPreferences; }, patience));
        // And Ctrl+Q quits.
        ASSERT_TRUE(driver.key("ctrl+q"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }, patience));
    });
    EXPECT_EQ(status, 0);
}

TEST_F(CloseWindowTest, CtrlWInPreferencesOrHelpGoesBackToThePageTheyCameFrom)
{
    held.finish();
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        Gtk::Window &window = controller->mainWindow();
        auto *sidebar = controller->sidebar();
        OrvelleTest::WindowDriver driver(window);
        const auto press = [&](const char *keys) {
            return runMainLoopUntil([&] { return window.is_active(); }, patience) && driver.key(keys);
        };
        const auto backWithCtrlW = [&](const std::function<bool()> &back) {
            ASSERT_TRUE(press("ctrl+w"));
            EXPECT_TRUE(runMainLoopUntil(back, patience)) << "view " << controller->currentView();
            runMainLoopFor(0.5);
            EXPECT_TRUE(window.get_visible());
            EXPECT_EQ(visibleAlert(), nullptr);
        };
        // The keyboard is on the widget (or inside it).
        const auto keyboardOn = [&](Gtk::Widget *widget) {
            auto *focus = window.get_focus();
            return widget && focus && (focus == widget || focus->is_ancestor(*widget) || widget->is_ancestor(*focus));
        };

        // A product page, then Preferences (Ctrl+,): Ctrl+W shows the product page again, under
        // the store's section of the sidebar.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        const std::string product = controller->storeView().url();
        const auto section = sidebar->tree().selectedParentIndex();
        ASSERT_TRUE(runMainLoopUntil([&] { return keyboardOn(&controller->storeView().widget()); }, patience));
        ASSERT_TRUE(press("ctrl+comma"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewPreferences; }, patience));
        backWithCtrlW([&] {
            return controller->currentView() == VDMainViewStore && controller->storeView().url() == product &&
                   sidebar->tree().selectedParentIndex() == section;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return keyboardOn(&controller->storeView().widget()); }, patience));
        savePNG(*controller, "close-window-back-from-preferences.png");

        // All Games, then Help (F1), then Preferences: Ctrl+W goes back to the list, its row chosen.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt, patience));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        ASSERT_TRUE(press("F1"));
        ASSERT_TRUE(waitForPage(*controller, "/support/store/"));
        savePNG(*controller, "close-window-help.png");
        const auto allGames = [&] {
            auto *row = sidebar->rowWidget(1, 1);
            return controller->currentView() == VDMainViewMyGames && controller->currentTag() == "all" && row &&
                   row->has_css_class("sb-selected");
        };
        // The row's click gave it the keyboard; it has the keyboard again after each way back.
        const auto keyboardOnAllGames = [&] { return keyboardOn(sidebar->rowWidget(1, 1)); };
        backWithCtrlW(allGames);
        EXPECT_TRUE(runMainLoopUntil(keyboardOnAllGames, patience));
        ASSERT_TRUE(press("F1"));
        ASSERT_TRUE(waitForPage(*controller, "/support/store/"));
        ASSERT_TRUE(press("ctrl+comma"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewPreferences; }, patience));
        backWithCtrlW(allGames);
        EXPECT_TRUE(runMainLoopUntil(keyboardOnAllGames, patience));
        savePNG(*controller, "close-window-back-from-help.png");

        // Elsewhere Ctrl+W is still the window's close: the user's Quit.
        ASSERT_TRUE(press("ctrl+w"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }, patience));
    });
    EXPECT_EQ(status, 0);
}

} // namespace
