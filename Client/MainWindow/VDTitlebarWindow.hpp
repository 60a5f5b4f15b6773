#pragma once
// The window class of the main window and the program's other windows with a title bar of
// their own: the custom view becomes the window's title bar (client-side decorations keep
// the window buttons in it).

#include <gtkmm/applicationwindow.h>

class VDTitlebarWindow : public Gtk::ApplicationWindow {
  public:
    VDTitlebarWindow();

    // Installs the custom title bar; once per window.
    void setTitlebarWithView(Gtk::Widget &view);
    Gtk::Widget *titlebarView() const { return titlebarView_; }
    // The custom title bar's height; 0 without one.
    double titlebarHeight() const;

  private:
    Gtk::Widget *titlebarView_ = nullptr;
};
