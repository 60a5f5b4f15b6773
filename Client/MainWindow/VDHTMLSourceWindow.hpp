#pragma once
// The debug tools' page-source window: the markup of the store page as plain text in a small
// fixed-width font, for a developer to read. Hidden until shown; Close Window hides it.

#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <string>

class VDHTMLSourceWindow : public Gtk::Window {
  public:
    VDHTMLSourceWindow();

    // Shows the markup, the window opening over `over` (the main window).
    void showSource(const std::string &title, const std::string &source, Gtk::Window &over);
    std::string text() const;
    Gtk::TextView &htmlSourceView() { return view_; }

  private:
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView view_;
};
