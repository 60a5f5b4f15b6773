#pragma once
// The help popovers: at most one open at a time, next to the help button that opened it
// (a toggle button that stays pressed while its popover is open and pops out as it
// closes). A click elsewhere, the button again, or closeAllPopovers ends it.

#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/togglebutton.h>
#include <memory>
#include <string>
#include <vector>

class VDHelpController {
  public:
    // Width of the help text; the popover grows to the text's height.
    static constexpr int textWidth = 280;

    static VDHelpController &sharedController();

    // Shows the text beside the button, only while the button is pressed.
    void showHelpForButton(Gtk::ToggleButton &button, const std::string &helpText, Gtk::PositionType edge);
    // The same beside a rectangle of a widget, without a button.
    void showHelpForFrame(const Gdk::Rectangle &frame, Gtk::Widget &view, const std::string &helpText,
                          Gtk::PositionType edge);
    // A help toggle's way when the anchor is one, else beside the whole widget.
    void showHelpForWidget(Gtk::Widget &anchor, const std::string &helpText, Gtk::PositionType edge);
    void closeAllPopovers();
    // Closes the popover only when it points at something inside the area: a view whose rows
    // moved leaves the help of a sheet or another window open.
    void closePopoversWithin(const Gtk::Widget &area);

    std::size_t openPopoverCount() const { return popovers_.size(); }
    // The popover shown now, if any.
    Gtk::Popover *openPopover() const
    {
        return popovers_.empty() ? nullptr : popovers_.back()->popover.get();
    }

    // Height of a help view: the text's height at textWidth - 4, plus 4, plus 20 points.
    static int viewHeightForText(const std::string &helpText);

  private:
    // One help popover and the button that opened it (none for a bare rectangle). Its label
    // does VDHelpViewController's job.
    struct VDHelpPopover {
        std::unique_ptr<Gtk::Popover> popover;
        Gtk::ToggleButton *button = nullptr;
        sigc::connection buttonGone;
    };

    void show(Gtk::Widget &view, const Gdk::Rectangle &frame, Gtk::ToggleButton *button,
              const std::string &helpText, Gtk::PositionType edge);
    void popoverClosed(Gtk::Popover *popover);

    std::vector<std::unique_ptr<VDHelpPopover>> popovers_;
};
