#pragma once
// The end-user agreement window. At launch it shows the agreement with an "I Agree…" box,
// OK and Quit, and the launch chain waits for it; once accepted, later launches pass at
// once. From the menu it shows the agreement or the third-party notices as read-only text.
// In launch mode the window has no close button: a window-manager close or Escape is Quit,
// so the agreement can only be passed by accepting it.

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>

#include "Client/Shell/VDEULANotification.hpp"

inline constexpr const char *VDAcceptedEULAKey = "AcceptedEULA";
inline constexpr const char *VDDebugSkipEULA = "VDDebugSkipEULA";

class VDEULAWindowController : public Gtk::Window {
  public:
    enum class Document { Agreement, ThirdParty };

    // Launch mode: the agreement with its controls. `accepted` runs after OK with the box
    // ticked, `quit` after Quit or any other close; neither runs twice.
    VDEULAWindowController(std::function<void()> accepted, std::function<void()> quit);
    // Read-only mode (the menu): closing it posts "VDEULAClosed".
    explicit VDEULAWindowController(Document document);

    // The launch step: with the agreement accepted before (or the debug switch), posts
    // "VDEULAClosed" and runs `next` at once; otherwise shows the window and runs `next`
    // once it is accepted. Quit ends the application with nothing stored or posted.
    static void runForChain(std::function<void()> next);
    // The window runForChain shows, while it is open.
    static VDEULAWindowController *chainWindow();

    // The document's resource ("EULA.txt", "ThirdParty.txt") from the bundle's resources.
    static std::string documentText(Document document);
    static std::string documentTitle(Document document);

    bool readOnly() const { return readOnly_; }
    Gtk::TextView &textView() { return textView_; }
    Gtk::CheckButton &agreeCheckBox() { return agreeCheckBox_; }
    Gtk::Button &okButton() { return okButton_; }
    Gtk::Button &quitButton() { return quitButton_; }
    Gtk::Box &controls() { return controls_; }

    void onButtonOK();
    void onButtonQuit();

  private:
    void build(Document document);
    bool onCloseRequest();

    bool readOnly_;
    bool ended_ = false;
    std::function<void()> accepted_;
    std::function<void()> quit_;
    Gtk::Box layout_{Gtk::Orientation::VERTICAL, 12};
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView textView_;
    Gtk::Box controls_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::CheckButton agreeCheckBox_;
    Gtk::Button quitButton_;
    Gtk::Button okButton_;
};
