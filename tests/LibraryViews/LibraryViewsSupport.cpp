#include "tests/LibraryViews/LibraryViewsSupport.hpp"

#include "tests/PlatformUI/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <cstdlib>

namespace LibraryViewsTest {

namespace {

std::string quoted(const std::string &text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

} // namespace

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

bool clickWidget(Gtk::Window &window, Gtk::Widget &widget, int clicks)
{
    double x = 0;
    double y = 0;
    if (!widget.translate_coordinates(window, widget.get_width() / 2.0, widget.get_height() / 2.0, x, y))
        return false;
    // The window's own frame (client-side shadow) lies around the content.
    double frameX = 0;
    double frameY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &frameX, &frameY);
    const std::string command = "xdotool search --sync --name " + quoted(window.get_title()) +
                                " mousemove --window %1 " + std::to_string(int(x + frameX)) + " " +
                                std::to_string(int(y + frameY)) + " sleep 0.2 click --repeat " +
                                std::to_string(clicks) + " --delay 80 1";
    const bool sent = std::system(command.c_str()) == 0;
    OrvelleTest::runMainLoopFor(0.3);
    return sent;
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
        extras.push_back({popover, float(x - popover->get_width() / 2.0), float(y)});
    }
    return PlatformUITest::saveScreenshot(window, extras, name);
}

} // namespace LibraryViewsTest
