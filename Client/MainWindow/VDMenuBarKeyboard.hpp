#pragma once
// The menu bar holds the keyboard only while one of its menus is open. GTK's bar takes it as a
// menu opens (or as the pointer crosses a menu's title) and, when the menu closes, leaves it
// on that title: Return opens the menu again, and a picked item's action finds the keyboard
// outside the page it leaves, so the main view's stack neither remembers where it was nor
// brings it back. Here it goes back where it was before the bar took it, as the menu closes
// and before a picked item acts: as it would be after the item's shortcut.

#include <glib-object.h>
#include <memory>
#include <sigc++/connection.h>
#include <vector>

namespace Gtk {
class PopoverMenuBar;
class Window;
} // namespace Gtk

class VDMenuBarKeyboard {
  public:
    VDMenuBarKeyboard(Gtk::Window &window, Gtk::PopoverMenuBar &bar);
    ~VDMenuBarKeyboard();
    VDMenuBarKeyboard(const VDMenuBarKeyboard &) = delete;
    VDMenuBarKeyboard &operator=(const VDMenuBarKeyboard &) = delete;

  private:
    void focusChanged();
    // A menu of the bar closed, by a pick, Escape or a click elsewhere.
    void menuClosed();
    // The keyboard is on the bar, in none of its open menus (on a title).
    bool onBarOutsideMenus() const;
    void giveBack();

    Gtk::Window &window_;
    Gtk::PopoverMenuBar &bar_;
    // The last widget outside the bar that had the keyboard.
    GWeakRef before_;
    std::vector<sigc::connection> connections_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
