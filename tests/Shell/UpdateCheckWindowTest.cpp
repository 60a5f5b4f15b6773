// The answer to a Check for Updates the person chose from the menu (up to date, or why the
// check failed: here the build does not run from an installed copy) has nothing to ask:
// Escape, Ctrl+W and the window manager's close take it away as its OK does, and Ctrl+Q takes
// it away and quits.

#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Shell/VDUpdateCheckWindow.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/popovermenubar.h>
#include <gtkmm/window.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class UpdateCheckWindowTest : public OrvelleTest::MainWindowFixture {};

TEST_F(UpdateCheckWindowTest, EscapeCtrlWAndTheWindowManagersCloseCloseItAndCtrlQAlsoQuits)
{
    const std::vector<std::string> ways = {"Escape", "ctrl+w", "window manager", "ctrl+q"};
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &window = controller->mainWindow();
        OrvelleTest::WindowDriver driver(window);
        for (const auto &way : ways) {
            SCOPED_TRACE(way);
            ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));
            ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, controller->mainMenu()->bar(), "Orvelle",
                                                       "Check for Updates…"));
            Gtk::Window *answer = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    answer = VDUpdateCheckWindow::shownWindow();
                    return answer && answer->get_mapped() && answer->is_active();
                },
                patience));
            if (way == ways.front()) {
                runMainLoopFor(0.3);
                EXPECT_TRUE(OrvelleTest::WindowDriver(*answer).savePNG(outputPath("update-check-answer.png")));
            }
            if (way == "window manager")
                // The window manager then gives the keyboard back to the main window (here
                // GTK's own request for it carries an older time than the answer's and loses).
                ASSERT_TRUE(OrvelleTest::closeAsWindowManager(*answer) &&
                            runMainLoopUntil([] { return VDUpdateCheckWindow::shownWindow() == nullptr; }, 10) &&
                            OrvelleTest::focusAsWindowManager(window));
            else
                ASSERT_TRUE(OrvelleTest::WindowDriver(*answer).key(way));
            EXPECT_TRUE(runMainLoopUntil([] { return VDUpdateCheckWindow::shownWindow() == nullptr; }, 10));
            // Only Ctrl+Q goes on to quit.
            runMainLoopFor(0.5);
            EXPECT_EQ(window.get_visible(), way != "ctrl+q");
        }
    });
    EXPECT_EQ(status, 0);
}

} // namespace
