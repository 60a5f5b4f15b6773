#pragma once

#include <filesystem>

namespace Gtk {
class Widget;
}

namespace OrvelleTest {

// Renders the widget as it is shown now into a PNG file (its folder is made); answers
// whether a picture was written. The widget must be realized and laid out (a shown window).
bool saveWidgetSnapshot(Gtk::Widget &widget, const std::filesystem::path &path);

} // namespace OrvelleTest
