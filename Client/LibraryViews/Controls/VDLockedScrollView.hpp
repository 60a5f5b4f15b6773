#pragma once
// A scrolled window that only the program scrolls: no scrollbars, and wheel and touchpad
// scrolling over it are swallowed before its content sees them.

#include <gtkmm/scrolledwindow.h>

class VDLockedScrollView : public Gtk::ScrolledWindow {
  public:
    VDLockedScrollView();
};
