// The main window's own chrome in the real window: the staging mark of the test server, the
// debug tools' page-source window (opened over the main window) under Close Window, and a
// resize that ends the sidebar's running fade at once.

#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDHTMLSourceWindow.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/X11Desktop.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

// Runs the whole application once per test and checks the main window from inside the callback
// given to runApplication. Each test first stores a user default, because the setting has to be in
// place when the application starts, then waits for the window before touching any of its parts.
// The defaults are shared by the whole process, so TearDown removes every key these tests set,
// whichever test ran, and the next test starts without them.
class WindowChromeTest : public OrvelleTest::MainWindowFixture {
  protected:
    void TearDown() override
    {
        for (const char *key : {VDDebugUseTestServer, "VDDebugShowDebugMenu", "SidebarAnimations"})
            Platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        MainWindowFixture::TearDown();
    }
};

} // namespace

TEST_F(WindowChromeTest, TheStagingMarkShowsWithTheTestServer)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, VDDebugUseTestServer);
    // A failed ASSERT in this callback leaves only the callback, so the status check after it
    // still runs.
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto &mark = controller->layout().titlebarZephelTag;
        EXPECT_TRUE(mark.get_visible());
        // Visible is only the widget's own flag; mapped also needs its parents and the window to
        // be on screen, which may take some turns of the main loop.
        EXPECT_TRUE(runMainLoopUntil([&] { return mark.get_mapped(); }, patience));
        savePNG(*controller, "titlebar-staging-mark.png");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(WindowChromeTest, ThePageSourceWindowShowsTheStorePageAndCloseWindowHidesIt)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, "VDDebugShowDebugMenu");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        EXPECT_FALSE(controller->layout().titlebarZephelTag.get_visible()); // the store's own server
        // The controller has no source window until the menu item is chosen, so the wait below
        // tests the pointer before asking whether the window is mapped.
        EXPECT_EQ(controller->htmlSourceWindow(), nullptr);
        auto &mainWindow = controller->mainWindow();
        OrvelleTest::WindowDriver mainDriver(mainWindow);
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(mainDriver, controller->mainMenu()->bar(), "Debug",
                                                   "View HTML Source"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return controller->htmlSourceWindow() && controller->htmlSourceWindow()->get_mapped(); },
            patience));
        VDHTMLSourceWindow &source = *controller->htmlSourceWindow();
        // It opens over the main window, never in the screen's corner.
        EXPECT_EQ(source.get_transient_for(), &mainWindow);
        // Gives the centre of the window's frame in whole pixels: a frame at x 300 that is 601
        // wide has its middle at 600. Halving drops the odd half pixel, which the tolerance of 2
        // below absorbs.
        const auto middle = [](Gtk::Window &window) {
            const auto frame = Platform::X11Desktop::frame(window);
            return frame ? std::make_pair(frame->x + frame->width / 2, frame->y + frame->height / 2)
                         : std::make_pair(-1, -1);
        };
        // Both frames are read afresh on each turn, since a window can be mapped before it has
        // reached its final place.
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                const auto mine = middle(source), theirs = middle(mainWindow);
                return std::abs(mine.first - theirs.first) <= 2 && std::abs(mine.second - theirs.second) <= 2;
            },
            10))
            << middle(source).first << "," << middle(source).second << " over " << middle(mainWindow).first
            << "," << middle(mainWindow).second;
        // Searching backwards from position 0 can match only at the very start, so 0 means the
        // text begins with the tag; a later match would give npos.
        EXPECT_EQ(source.text().rfind("<html", 0), 0u) << source.text().substr(0, 80);
        EXPECT_NE(source.text().find("</body>"), std::string::npos);
        EXPECT_TRUE(source.htmlSourceView().get_monospace());
        EXPECT_EQ(source.get_title().raw(), controller->storeView().url());

        // Close Window, from the keyboard, hides it while it is the active window.
        ASSERT_TRUE(runMainLoopUntil([&] { return source.is_active(); }, patience));
        OrvelleTest::WindowDriver driver(source);
        ASSERT_TRUE(driver.key("ctrl+w"));
        // The window is hidden, not destroyed, so the reference taken above can still be read
        // here.
        EXPECT_TRUE(runMainLoopUntil([&] { return !source.get_visible(); }, patience));
        EXPECT_TRUE(controller->mainWindow().get_visible());
    });
    EXPECT_EQ(status, 0);
}

TEST_F(WindowChromeTest, ResizingTheWindowEndsTheSidebarsFadeAtOnce)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, "SidebarAnimations");
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *sidebar = controller->sidebar();
        ASSERT_NE(sidebar, nullptr);
        sidebar->activate(2, std::nullopt);
        // No main loop turn comes between the activation and this check, so the fade has had no
        // frame in which to finish.
        ASSERT_TRUE(VDSidebarAnimating);
        // The window manager resizes the window: the size change arrives before the fade's
        // next frame, and the rows stand whole at once.
        auto &window = controller->mainWindow();
        // Both sides shrink, say from 1000 x 700 to 960 x 670, so the request differs from the
        // present size.
        window.set_default_size(window.get_width() - 40, window.get_height() - 30);
        // Checked before the main loop runs again: the fade must end within the resize call
        // itself, not at a later frame.
        EXPECT_FALSE(VDSidebarAnimating);
        // Gives any frame still queued from the fade the chance to run, so the opacity below is
        // the settled one.
        OrvelleTest::runMainLoopFor(0.05);
        auto *row = sidebar->rowWidget(2, 1);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->get_opacity(), 1.0);
    });
    EXPECT_EQ(status, 0);
}
