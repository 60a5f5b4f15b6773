/*
 * Runs a sheet as a cycle of begin and end: begin stores the callback and presents the window, and
 * the buttons, Enter, Escape and the window's close all go through end with a code. end hides the
 * window and hands the code to the callback once. The help presenter is one value shared by all
 * sheets.
 */
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"

#include <gtkmm/eventcontrollerkey.h>

namespace {

VDSheetWindow::HelpPresenter &helpPresenter()
{
    // A local static is made at first use, so no start-up order between files matters.
    static VDSheetWindow::HelpPresenter presenter;
    return presenter;
}

} // namespace

void VDSheetWindow::setHelpPresenter(HelpPresenter presenter)
{
    helpPresenter() = std::move(presenter);
}

Gtk::ToggleButton &VDSheetWindow::addHelpButton(int helpIndex)
{
    help_ = std::make_unique<Gtk::ToggleButton>();
    help_->set_icon_name("help-about-symbolic");
    help_->add_css_class("circular");
    help_->add_css_class("flat");
    help_->set_valign(Gtk::Align::CENTER);
    help_->signal_toggled().connect([this, helpIndex] {
        // Looked up at each toggle, on as well as off, so a presenter set after the button was
        // made still works; without one nothing happens.
        if (helpPresenter())
            helpPresenter()(*help_, helpIndex);
    });
    leading_.prepend(*help_);
    return *help_;
}

VDSheetWindow::VDSheetWindow(Gtk::Window *parent, const std::string &title)
{
    window_.set_title(title);
    window_.set_modal(true);
    window_.set_resizable(false);
    window_.set_hide_on_close(true);
    if (parent) {
        window_.set_transient_for(*parent);
        window_.set_destroy_with_parent(true);
    }
    outer_.set_margin(16);
    leading_.set_hexpand(true);
    buttons_.append(leading_);
    content_.set_vexpand(true);
    outer_.append(content_);
    outer_.append(buttons_);
    window_.set_child(outer_);

    // The `false` connects this ahead of the default handler and returning true stops that one, so
    // a close ends the showing like Cancel.
    window_.signal_close_request().connect(
        [this] {
            end(cancelled);
            return true;
        },
        false);
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType) {
            if (key != GDK_KEY_Escape)
                return false;
            end(cancelled);
            return true;
        },
        false);
    window_.add_controller(keys);
}

Gtk::Button &VDSheetWindow::addEndButtons(const std::string &cancelTitle, const std::string &confirmTitle)
{
    cancel_.set_label(cancelTitle);
    confirm_.set_label(confirmTitle);
    confirm_.add_css_class("suggested-action");
    cancel_.signal_clicked().connect([this] { end(cancelled); });
    confirm_.signal_clicked().connect([this] { end(confirmed); });
    buttons_.append(cancel_);
    buttons_.append(confirm_);
    window_.set_default_widget(confirm_);
    return confirm_;
}

Gtk::Button &VDSheetWindow::addCloseButton(const std::string &title)
{
    cancel_.set_label(title);
    cancel_.signal_clicked().connect([this] { end(cancelled); });
    buttons_.append(cancel_);
    return cancel_;
}

void VDSheetWindow::confirmOnEnter(Gtk::Entry &field)
{
    field.signal_activate().connect([this] { end(confirmed); });
}

void VDSheetWindow::begin(std::function<void(int)> ended)
{
    // A callback still waiting from an earlier begin is replaced without being called.
    ended_ = std::move(ended);
    window_.present();
}

void VDSheetWindow::end(int returnCode)
{
    // Hidden with no callback means already ended, so a second end, even from inside the callback,
    // does nothing.
    if (!ended_ && !window_.get_visible())
        return;
    window_.set_visible(false);
    // Taken first: the callback may begin this sheet again.
    auto ended = std::move(ended_);
    ended_ = nullptr;
    if (ended)
        ended(returnCode);
}
