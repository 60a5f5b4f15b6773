/*
 * Shows one small answer window at a time and owns it in a single static slot. show empties the
 * slot through dropCurrent, builds a new window and moves it in; OK, Escape, Ctrl+W, Ctrl+Q and a
 * close request all lead back to dropCurrent. upToDate and failed only build the texts that a
 * caller hands to show.
 */
#include "Client/Shell/VDUpdateCheckWindow.hpp"

#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Platform/UI/TransientWindow.hpp"
#include "Platform/UI/WindowRelease.hpp"

#include <gtkmm.h>
#include <memory>

namespace VDUpdateCheckWindow {

namespace {

std::unique_ptr<Gtk::Window> &current()
{
    static std::unique_ptr<Gtk::Window> window;
    return window;
}

// The slot is emptied at once although the window is freed later, so a second call finds nothing
// to do and show can fill the slot right away. The keyboard call needs the window and so comes
// before the move.
void dropCurrent()
{
    if (!current())
        return;
    Platform::hideReturningKeyboard(*current());
    // Freed later: this may run inside the window's own signal.
    Platform::releaseAfterPendingWork(std::shared_ptr<Gtk::Window>(std::move(current())));
}

Gtk::Label *addLabel(Gtk::Box &box, const std::string &text)
{
    auto *label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_max_width_chars(46);
    box.append(*label);
    return label;
}

} // namespace

// With "Orvelle" and "2.7.53" the message reads "Orvelle 2.7.53 is the newest version available.";
// an empty version also drops the space before it.
Answer upToDate(const std::string &applicationName, const std::string &version)
{
    return {"You\u2019re up to date",
            applicationName + (version.empty() ? "" : " " + version) +
                " is the newest version available."};
}

Answer failed(const std::string &reason)
{
    return {"The update check failed",
            reason.empty() ? std::string("The update information could not be read. Please try again later.")
                           : reason};
}

void show(const Answer &answer, Gtk::Window *parent)
{
    // An answer still shown goes first, since the slot holds a single window.
    dropCurrent();
    auto window = std::make_unique<Gtk::Window>();
    window->set_title("Software Update");
    window->set_resizable(false);
    window->set_default_size(380, -1);
    window->set_modal(true);
    if (!parent)
        parent = VDMainWindow();
    // The main window can be missing too; the answer then stands alone, with no parent to follow.
    if (parent) {
        window->set_transient_for(*parent);
        window->set_destroy_with_parent(true);
    }
    auto *box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin(20);
    window->set_child(*box);
    addLabel(*box, answer.title)->add_css_class("title-3");
    addLabel(*box, answer.message);
    auto *ok = Gtk::make_managed<Gtk::Button>("OK");
    ok->set_halign(Gtk::Align::END);
    ok->add_css_class("suggested-action");
    ok->signal_clicked().connect([] { dropCurrent(); });
    box->append(*ok);
    window->set_default_widget(*ok);
    // Connected ahead of GTK's own handler. Returning true stops that handler, because dropCurrent
    // has already arranged the release of the window.
    window->signal_close_request().connect(
        [] {
            dropCurrent();
            return true;
        },
        false);
    // Nothing to answer: Escape and Ctrl+W close it as OK does, and Ctrl+Q closes it and quits,
    // as in the main window.
    auto keys = Gtk::ShortcutController::create();
    const auto close = Gtk::CallbackAction::create([](Gtk::Widget &, const Glib::VariantBase &) {
        dropCurrent();
        return true;
    });
    for (const char *accelerator : {"Escape", "<Control>w"})
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(accelerator), close));
    keys->add_shortcut(Gtk::Shortcut::create(
        Gtk::ShortcutTrigger::parse_string("<Control>q"),
        Gtk::CallbackAction::create([](Gtk::Widget &, const Glib::VariantBase &) {
            dropCurrent();
            VDRequestQuit();
            return true;
        })));
    window->add_controller(keys);
    // The slot takes ownership before the window is presented, so a handler that runs from then on
    // finds it in current().
    current() = std::move(window);
    current()->present();
    ok->grab_focus();
}

Gtk::Window *shownWindow()
{
    return current().get();
}

} // namespace VDUpdateCheckWindow
