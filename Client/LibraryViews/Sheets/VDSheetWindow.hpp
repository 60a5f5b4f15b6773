#pragma once
// The one window behind every sheet of the library views: modal, transient for the main
// window and destroyed with it, made once and hidden on close so the next showing reuses
// it. A showing ends with 1000 (confirm: Enter or the default button) or 1001 (cancel:
// Escape, the close button or Cancel); the window is hidden before the end callback runs,
// so the callback may open another sheet.

#include <functional>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>

// The help texts of the Add Your Own and Link sheets.
inline constexpr int VDAddLocalHelpIndex = 18;
inline constexpr int VDLinkHelpIndex = 19;

class VDSheetWindow {
  public:
    static constexpr int confirmed = 1000;
    static constexpr int cancelled = 1001;

    VDSheetWindow(Gtk::Window *parent, const std::string &title);

    // Shows the help text of an index beside its help toggle: the application's help
    // popovers, a higher room, handed down at wiring.
    using HelpPresenter = std::function<void(Gtk::ToggleButton &button, int helpIndex)>;
    static void setHelpPresenter(HelpPresenter presenter);

    Gtk::Window &window() { return window_; }
    // The sheet's own fields go here, above the button row.
    Gtk::Box &content() { return content_; }
    // The button row, left of the end buttons (help toggles, Browse).
    Gtk::Box &leading() { return leading_; }
    // The two end buttons; the confirm button is the default (Enter).
    Gtk::Button &addEndButtons(const std::string &cancelTitle, const std::string &confirmTitle);
    // A sheet whose rows act: one button that closes it (cancels).
    Gtk::Button &addCloseButton(const std::string &title);

    // A help toggle at the start of the button row for the help text of the index.
    Gtk::ToggleButton &addHelpButton(int helpIndex);
    Gtk::ToggleButton *helpButton() { return help_.get(); }

    // Enter in the field confirms the sheet.
    void confirmOnEnter(Gtk::Entry &field);

    void begin(std::function<void(int returnCode)> ended);
    void end(int returnCode);
    bool isShown() const { return window_.get_visible(); }

  private:
    Gtk::Window window_;
    Gtk::Box outer_{Gtk::Orientation::VERTICAL, 12};
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box leading_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Button cancel_;
    Gtk::Button confirm_;
    std::unique_ptr<Gtk::ToggleButton> help_;
    std::function<void(int)> ended_;
};
