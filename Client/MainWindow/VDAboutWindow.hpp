#pragma once
// The About window: the program's icon and name over three lines, the copyright, "Version"
// with the short version and "Build" with the bundle version, all from the bundle's
// information. One window, hidden on close and shown again.

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>
#include <string>

class VDAboutWindow : public Gtk::Window {
  public:
    VDAboutWindow();

    // Fills the three lines afresh and brings the window forward.
    void showAbout(Gtk::Window *parent);

    Gtk::Label &aboutCopyright() { return copyright_; }
    Gtk::Label &aboutVersion() { return version_; }
    Gtk::Label &aboutBuild() { return build_; }

    // The bundle's information value, or the fallback outside a bundle.
    static std::string infoString(const std::string &key, const std::string &fallback);

  private:
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Image icon_;
    Gtk::Label name_;
    Gtk::Label copyright_;
    Gtk::Label version_;
    Gtk::Label build_;
};
