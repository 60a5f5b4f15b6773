/*
 * Clicks widgets through a WindowDriver made afresh for each call, and pictures a window together
 * with an open popover, whose place is worked out from its parent widget and not asked of the
 * popover.
 */
#include "tests/LibraryViews/LibraryViewsSupport.hpp"

#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <cstdlib>

namespace LibraryViewsTest {

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

bool clickWidget(Gtk::Window &window, Gtk::Widget &widget, int clicks)
{
    OrvelleTest::WindowDriver driver(window);
    return clicks == 2 ? driver.doubleClick(widget) : driver.click(widget);
}

std::filesystem::path saveWindow(Gtk::Window &window, const std::string &name, Gtk::Popover *popover)
{
    std::vector<PlatformUITest::PlacedWidget> extras;
    if (popover && popover->get_visible() && popover->get_parent()) {
        // The popover hangs below its button, centred on it.
        double x = 0;
        double y = 0;
        auto *parent = popover->get_parent();
        parent->translate_coordinates(window, parent->get_width() / 2.0, parent->get_height(), x, y);
        // With the parent's bottom middle at x = 200 and a popover 120 wide, its left edge goes to
        // 140.
        extras.push_back({popover, float(x - popover->get_width() / 2.0), float(y)});
    }
    return PlatformUITest::saveScreenshot(window, extras, name);
}

} // namespace LibraryViewsTest
