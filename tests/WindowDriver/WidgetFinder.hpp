#pragma once
// Widgets found the way a person finds them on screen: by what they say.

#include <string>

namespace Gtk {
class Button;
class Widget;
} // namespace Gtk

namespace OrvelleTest {

// The first button under `root` labelled so (a sheet's Close, an alert's Not Now); nullptr
// when there is none.
Gtk::Button *buttonLabelled(Gtk::Widget &root, const std::string &label);

} // namespace OrvelleTest
