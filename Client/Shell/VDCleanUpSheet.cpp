/*
 * Builds a modal sheet in its constructor and leads OK, Cancel and a window close into end(),
 * which hides the sheet and reports the choice. The ended_ flag is never reset, so one sheet
 * object gives one answer and a new question needs a new sheet.
 */
#include "Client/Shell/VDCleanUpSheet.hpp"

#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDHelpTexts.hpp"
#include "Platform/Core/StringsTable.hpp"

VDCleanUpSheet::VDCleanUpSheet(Gtk::Window *parent, std::function<void(int answer, int row)> answer)
    : answer_(std::move(answer))
{
    set_title(Platform::localizedString("Clean Up Downloads"));
    set_modal(true);
    set_resizable(false);
    if (parent)
        set_transient_for(*parent);
    set_child(layout_);
    layout_.set_margin(20);

    heading_.set_text(Platform::localizedString("Remove downloaded disk images (DMGs):"));
    heading_.set_xalign(0);
    partial_.set_label(Platform::localizedString("Partial DMGs"));
    all_.set_label(Platform::localizedString("All DMGs"));
    // Grouped check buttons act as radio buttons: ticking one clears the other, so a single
    // get_active() tells the row.
    all_.set_group(partial_);
    partial_.set_active(true);
    layout_.append(heading_);
    layout_.append(partial_);
    layout_.append(all_);

    help_.set_icon_name("help-about-symbolic");
    help_.add_css_class("circular");
    help_.set_tooltip_text(Platform::localizedString("Help"));
    help_.set_hexpand(true);
    help_.set_halign(Gtk::Align::START);
    help_.signal_toggled().connect([this] {
        // The texts must be loaded before the index is used, as the list is empty until then.
        // Entry 8, counted from 0, is the one that explains “Partial DMGs” and “All DMGs”.
        VDLoadHelpTexts();
        VDHelpController::sharedController().showHelpForButton(help_, VDHelpTexts()[8],
                                                               Gtk::PositionType::LEFT);
    });
    cancel_.set_label(Platform::localizedString("Cancel"));
    ok_.set_label(Platform::localizedString("OK"));
    ok_.add_css_class("suggested-action");
    buttons_.append(help_);
    buttons_.append(cancel_);
    buttons_.append(ok_);
    buttons_.set_margin_top(8);
    layout_.append(buttons_);
    set_default_widget(ok_);

    ok_.signal_clicked().connect([this] { end(1000); });
    cancel_.signal_clicked().connect([this] { end(1001); });
    // A close only hides: destroyed by GTK, the window would be freed under its owner.
    set_hide_on_close(true);
    signal_close_request().connect(
        [this] {
            // Connected ahead of GTK's own handler; returning false lets that handler go on and
            // hide the window.
            end(1001);
            return false;
        },
        false);
}

void VDCleanUpSheet::end(int answer)
{
    if (ended_)
        return;
    ended_ = true;
    VDHelpController::sharedController().closeAllPopovers();
    set_visible(false);
    // The row is reported on Cancel too: with “All DMGs” ticked the call is answer(1001, 1), so
    // the receiver has to look at the answer before the row.
    if (answer_)
        answer_(answer, all_.get_active() ? 1 : 0);
}
