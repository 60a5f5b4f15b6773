#pragma once
// GTK set-up and screenshots for the tests of this folder.

#include <filesystem>
#include <gtkmm.h>
#include <string>
#include <vector>

namespace PlatformUITest {

// Initialises GTK once per process; false without a display (the test then skips).
bool haveDisplay();

// Renders the window, with the dialog drawn centred on it as a sheet would sit, into
// <test output>/<name>.png; answers the file's path, or empty when rendering failed.
std::filesystem::path saveScreenshot(Gtk::Window &window, Gtk::Window *sheet, const std::string &name);

// Renders the window with other widgets (popovers, sheets) drawn at the given places.
struct PlacedWidget {
    Gtk::Widget *widget;
    float x;
    float y;
};
std::filesystem::path saveScreenshot(Gtk::Window &window, const std::vector<PlacedWidget> &extras,
                                     const std::string &name);

} // namespace PlatformUITest
