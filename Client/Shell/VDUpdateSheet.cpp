/*
 * Builds the update sheet once and lets begin fill it anew for each question. Both buttons and a
 * close request end in end, which hides the window and hands the answer to the completion stored
 * by begin. The window object stays alive between questions, so its widgets and signal handlers
 * are reused.
 */
#include "Client/Shell/VDUpdateSheet.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <gtkmm.h>

VDUpdateSheet::VDUpdateSheet()
{
    set_modal(true);
    set_resizable(false);
    // Takes the close button off the title bar; a close request can still arrive from elsewhere
    // and is handled below.
    set_deletable(false);
    set_title(Platform::localizedString("Software Update"));
    set_default_size(420, -1);
    auto *box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    box->set_margin(20);
    auto *row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
    auto *icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("software-update-available");
    icon->set_pixel_size(48);
    icon->set_valign(Gtk::Align::START);
    message_ = Gtk::make_managed<Gtk::Label>();
    message_->set_wrap(true);
    message_->set_xalign(0);
    message_->set_width_chars(36);
    message_->set_max_width_chars(44);
    message_->set_hexpand(true);
    row->append(*icon);
    row->append(*message_);
    auto *buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    // Has no label yet, since begin sets it from the text of each question.
    ignoreButton_ = Gtk::make_managed<Gtk::Button>();
    auto *update = Gtk::make_managed<Gtk::Button>(Platform::localizedString("Install Update"));
    update->add_css_class("suggested-action");
    ignoreButton_->signal_clicked().connect([this] { onIgnore(); });
    update->signal_clicked().connect([this] { onUpdate(); });
    buttons->append(*ignoreButton_);
    buttons->append(*update);
    box->append(*row);
    box->append(*buttons);
    set_child(*box);
    set_default_widget(*update);
    // A close request counts as the second button, so the completion still gets an answer.
    // Returning true stops GTK's own handler, which would otherwise act on the window that end has
    // just hidden.
    signal_close_request().connect(
        [this] {
            onIgnore();
            return true;
        },
        false);
}

// An empty secondButton stands for "Not Now". The old parent is dropped first, so a sheet shown
// again without a parent does not stay tied to the previous one.
void VDUpdateSheet::begin(const VDUpdateSheetText &text, Gtk::Window *parent,
                          std::function<void(std::int64_t)> completion)
{
    completion_ = std::move(completion);
    message_->set_text(text.message);
    ignoreButton_->set_label(text.secondButton.empty() ? Platform::localizedString("Not Now")
                                                       : text.secondButton);
    unset_transient_for();
    if (parent) {
        set_transient_for(*parent);
        set_destroy_with_parent(true);
        // A window of the application gets its keyboard shortcuts (Close Window among them).
        if (!get_application() && parent->get_application())
            set_application(parent->get_application());
    }
    present();
}

// The completion is taken out of the member before it runs. A second answer then finds nothing to
// call, and a completion that calls begin again does not have its new completion wiped.
void VDUpdateSheet::end(std::int64_t answer)
{
    hide();
    if (auto completion = std::exchange(completion_, nullptr))
        completion(answer);
}

std::string VDUpdateSheet::message() const
{
    return message_->get_text();
}

std::string VDUpdateSheet::secondButtonTitle() const
{
    return ignoreButton_->get_label();
}
