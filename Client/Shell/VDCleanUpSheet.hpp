#pragma once
// The clean-up sheet of the preferences: partial or all downloaded disk images, OK, Cancel
// and a help button. A modal window transient for the main window.

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

class VDCleanUpSheet : public Gtk::Window {
  public:
    // `answer` gets 1000 (OK) or 1001 (Cancel or closed) and the chosen row (0 partial, 1 all).
    VDCleanUpSheet(Gtk::Window *parent, std::function<void(int answer, int row)> answer);

    Gtk::CheckButton &partialRow() { return partial_; }
    Gtk::CheckButton &allRow() { return all_; }
    Gtk::Button &okButton() { return ok_; }
    Gtk::Button &cancelButton() { return cancel_; }
    Gtk::ToggleButton &helpButton() { return help_; }

  private:
    void end(int answer);

    std::function<void(int, int)> answer_;
    bool ended_ = false;
    Gtk::Box layout_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Label heading_;
    Gtk::CheckButton partial_;
    Gtk::CheckButton all_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::ToggleButton help_;
    Gtk::Button cancel_;
    Gtk::Button ok_;
};
