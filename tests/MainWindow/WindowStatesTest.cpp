// The main window through full screen (F11), minimise (Ctrl+M, brought back from the task bar)
// and maximise in any order, as the keys and the window manager take it there: it stays the
// one window on screen, never made anew (a window made anew after a minimise would come back
// minimised, and vanish), with its title bar in one place.

#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdk/x11/gdkx.h>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class WindowStatesTest : public OrvelleTest::MainWindowFixture {
  protected:
    static unsigned long xid(Gtk::Window &window)
    {
        GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        return surface && GDK_IS_X11_SURFACE(surface) ? gdk_x11_surface_get_xid(surface) : 0;
    }
    static bool minimized(Gtk::Window &window)
    {
        GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
        return surface && (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    }
};

TEST_F(WindowStatesTest, FullScreenMinimiseAndMaximiseInAnyOrderKeepOneVisibleWindow)
{
    enum Step { Minimise, FullScreen, Maximise };
    const std::vector<std::vector<Step>> orders = {
        {Minimise, FullScreen, FullScreen},
        {Maximise, FullScreen, Minimise, FullScreen, Maximise},
        {FullScreen, Minimise, FullScreen, Minimise},
    };
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto &window = controller->mainWindow();
        auto &bar = controller->layout().titleBarView;
        OrvelleTest::WindowDriver driver(window);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && window.is_active(); }, patience));
        const unsigned long made = xid(window);
        ASSERT_NE(made, 0u);
        int picture = 0;
        for (std::size_t o = 0; o < orders.size(); ++o) {
            bool fullScreen = false, maximised = false;
            // The states the window manager grants the window: full screen over maximised.
            const auto grantStates = [&] {
                return OrvelleTest::setStatesAsWindowManager(window, fullScreen  ? OrvelleTest::fullScreenState
                                                                     : maximised ? OrvelleTest::maximizedStates
                                                                                 : std::vector<std::string>{});
            };
            for (std::size_t s = 0; s < orders[o].size(); ++s) {
                SCOPED_TRACE("order " + std::to_string(o) + ", step " + std::to_string(s));
                switch (orders[o][s]) {
                case Minimise:
                    ASSERT_TRUE(driver.key("ctrl+m"));
                    ASSERT_TRUE(OrvelleTest::minimizeAsWindowManager(window));
                    ASSERT_TRUE(runMainLoopUntil([&] { return minimized(window); }, patience));
                    ASSERT_TRUE(OrvelleTest::restoreAsWindowManager(window));
                    ASSERT_TRUE(runMainLoopUntil([&] { return !minimized(window) && window.get_mapped(); }, patience));
                    // The window manager keeps the states it had granted.
                    ASSERT_TRUE(grantStates());
                    break;
                case FullScreen:
                    ASSERT_TRUE(driver.key("F11"));
                    fullScreen = !fullScreen;
                    ASSERT_TRUE(grantStates());
                    break;
                case Maximise:
                    maximised = !maximised;
                    ASSERT_TRUE(grantStates());
                    break;
                }
                ASSERT_TRUE(runMainLoopUntil(
                    [&] { return window.is_fullscreen() == fullScreen && (fullScreen || window.is_maximized() == maximised); },
                    patience));
                runMainLoopFor(0.3);
                // Still the window the person had, on screen, and no window manager would hide it.
                EXPECT_EQ(xid(window), made);
                EXPECT_TRUE(window.get_mapped());
                EXPECT_FALSE(minimized(window));
                EXPECT_FALSE(OrvelleTest::asksToStartMinimized(window));
                // The title bar's controls: in the content while full screen, the title bar after.
                EXPECT_TRUE(bar.get_mapped());
                auto *titlebar = window.get_titlebar();
                EXPECT_EQ(titlebar && (&bar == titlebar || bar.is_ancestor(*titlebar)), !fullScreen);
                savePNG(*controller, "window-states-" + std::to_string(++picture) + ".png");
            }
        }
    });
    EXPECT_EQ(status, 0);
}

} // namespace
