/*
 * Shows one help text at a time in a popover attached to a widget. The three public show methods
 * all lead to show(), which closes what is open, builds the popover and records it in popovers_
 * with its toggle button, if it has one. Closing by any route ends in popoverClosed(), which drops
 * the record, releases the button and deletes the popover on a later main loop turn.
 */
#include "Client/Shell/VDHelpController.hpp"

#include "Platform/UI/AppFont.hpp"
#include "Platform/UI/TextMetrics.hpp"

#include <cmath>
#include <gtkmm/window.h>

namespace {

Pango::FontDescription helpFont()
{
    // Measuring and drawing both take their font from here; with different fonts the computed
    // height would not fit the text.
    if (auto font = Platform::AppFont::fontOfSize(13))
        return *font;
    return Pango::FontDescription("Sans 13");
}

} // namespace

VDHelpController &VDHelpController::sharedController()
{
    static auto *controller = new VDHelpController();
    return *controller;
}

int VDHelpController::viewHeightForText(const std::string &helpText)
{
    // A text 47.2 high gives 48 + 4 + 20 = 72. show() takes the 20 off again for the label, 52,
    // and the label's margin of 10 above and below puts it back.
    const double textHeight = Platform::TextMetrics::heightForWidth(helpText, helpFont(), textWidth - 4);
    return static_cast<int>(std::ceil(textHeight)) + 4 + 20;
}

void VDHelpController::showHelpForButton(Gtk::ToggleButton &button, const std::string &helpText,
                                         Gtk::PositionType edge)
{
    // A toggle button also signals when it pops out; that change must not open help, and show()
    // connects its own handler for it.
    if (!button.get_active())
        return;
    show(button, Gdk::Rectangle(0, 0, button.get_width(), button.get_height()), &button, helpText, edge);
}

void VDHelpController::showHelpForFrame(const Gdk::Rectangle &frame, Gtk::Widget &view,
                                        const std::string &helpText, Gtk::PositionType edge)
{
    show(view, frame, nullptr, helpText, edge);
}

void VDHelpController::showHelpForWidget(Gtk::Widget &anchor, const std::string &helpText,
                                         Gtk::PositionType edge)
{
    if (auto *button = dynamic_cast<Gtk::ToggleButton *>(&anchor))
        showHelpForButton(*button, helpText, edge);
    else
        showHelpForFrame(Gdk::Rectangle(0, 0, anchor.get_width(), anchor.get_height()), anchor, helpText,
                         edge);
}

void VDHelpController::show(Gtk::Widget &view, const Gdk::Rectangle &frame, Gtk::ToggleButton *button,
                            const std::string &helpText, Gtk::PositionType edge)
{
    closeAllPopovers();
    auto open = std::make_unique<VDHelpPopover>();
    open->button = button;
    open->popover = std::make_unique<Gtk::Popover>();
    Gtk::Popover &popover = *open->popover;
    auto *label = Gtk::make_managed<Gtk::Label>(helpText);
    label->set_wrap(true);
    label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label->set_xalign(0);
    label->set_yalign(0);
    // Keeps the label's natural width small, so the size request of 276 sets the width at which
    // the text wraps.
    label->set_max_width_chars(1);
    label->set_size_request(textWidth - 4, viewHeightForText(helpText) - 20);
    label->set_margin(10);
    auto attributes = Pango::AttrList();
    auto font = Pango::Attribute::create_attr_font_desc(helpFont());
    attributes.insert(font);
    label->set_attributes(attributes);
    popover.set_child(*label);
    popover.set_autohide(true);
    popover.set_has_arrow(true);
    popover.set_position(edge);
    // A popover attached this way has to be unparented before it is deleted, which popoverClosed()
    // does. The frame set next is in this widget's coordinates.
    popover.set_parent(view);
    popover.set_pointing_to(frame);
    popover.signal_closed().connect([this, raw = &popover] { popoverClosed(raw); });
    // Help asked for in a window in the background brings that window forward, as the key one.
    popover.signal_show().connect([raw = &popover] {
        if (auto *window = dynamic_cast<Gtk::Window *>(raw->get_root()); window && !window->is_active())
            window->present();
    });
    if (button) {
        // Clicking the pressed button again closes the popover.
        open->buttonGone = button->signal_toggled().connect([this, button] {
            if (!button->get_active())
                closeAllPopovers();
        });
    }
    // Recorded before popup(), so a close finds its entry. Moving the record leaves the popover
    // object where it is, and the reference stays valid.
    popovers_.push_back(std::move(open));
    popover.popup();
}

void VDHelpController::popoverClosed(Gtk::Popover *popover)
{
    // A popover that is no longer listed matches nothing, so a second call for the same one has no
    // effect.
    for (auto it = popovers_.begin(); it != popovers_.end(); ++it) {
        if ((*it)->popover.get() != popover)
            continue;
        std::unique_ptr<VDHelpPopover> open = std::move(*it);
        popovers_.erase(it);
        // Disconnected before the button is released; otherwise set_active(false) would call
        // closeAllPopovers() from within this close.
        open->buttonGone.disconnect();
        if (open->button && open->button->get_active())
            open->button->set_active(false);
        // The popover is inside its own "closed" signal: let it go on a later turn.
        Glib::signal_idle().connect_once([popover = open->popover.release()] {
            popover->unparent();
            delete popover;
        });
        return;
    }
}

void VDHelpController::closePopoversWithin(const Gtk::Widget &area)
{
    if (popovers_.empty())
        return;
    // Walks up from the widget the popover is attached to. The area itself counts as inside;
    // reaching the top without meeting it leaves null, and the popover stays open.
    const Gtk::Widget *anchor = popovers_.back()->popover->get_parent();
    while (anchor && anchor != &area)
        anchor = anchor->get_parent();
    if (anchor)
        closeAllPopovers();
}

void VDHelpController::closeAllPopovers()
{
    // Each popdown ends in popoverClosed, which removes it from the list.
    while (!popovers_.empty()) {
        Gtk::Popover *popover = popovers_.back()->popover.get();
        const std::size_t before = popovers_.size();
        popover->popdown();
        // A popdown that did not lead to popoverClosed(), as when the popover was not showing,
        // leaves the count unchanged. The entry is then removed directly, or the loop would never
        // end.
        if (popovers_.size() == before)
            popoverClosed(popover);
    }
}
