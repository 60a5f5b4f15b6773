#pragma once
// Menus chosen as a person chooses them: a click on the menu bar's title or on a menu
// button opens the menu, a click on the item's label chooses it.

#include <string>
#include <vector>

namespace Gtk {
class MenuButton;
class PopoverMenuBar;
class Widget;
} // namespace Gtk

namespace OrvelleTest {

class WindowDriver;

// Opens the menu bar's menu of that title with a click on its title; false when there is no
// such menu or it shows no items.
bool openMenuBarMenu(WindowDriver &driver, Gtk::PopoverMenuBar &bar, const std::string &title);
// Opens the menu bar's menu of that title and clicks its item of that label; false when
// either is missing, or the item is greyed out and the menu stays open (then it is closed).
bool chooseMenuBarItem(WindowDriver &driver, Gtk::PopoverMenuBar &bar, const std::string &title,
                       const std::string &label);
// The same through a menu button (the gear, a row's Action pop-up).
bool chooseMenuButtonItem(WindowDriver &driver, Gtk::MenuButton &button, const std::string &label);
// The labels of the items the open menu of the button shows, after a click opened it;
// the menu is closed again.
std::vector<std::string> menuButtonLabels(WindowDriver &driver, Gtk::MenuButton &button);
// A menu of the bar is open.
bool menuBarMenuOpen(Gtk::PopoverMenuBar &bar);

} // namespace OrvelleTest
