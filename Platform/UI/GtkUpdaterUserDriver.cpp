/*
 * Shows an update's progress through the user's choices in one window at a time, owned by window_.
 * Each show call builds its window completely, then replaceWindow() swaps it in and retires the
 * old one. The updater's callbacks wait in reply_ and cancel_ and are taken out before being
 * called, so each runs at most once. Buttons and the window's close request share the same answer
 * methods.
 */
#include "Platform/UI/GtkUpdaterUserDriver.hpp"

#include "Platform/UI/WindowRelease.hpp"

#include <gtkmm.h>

namespace Platform {

namespace {

std::unique_ptr<Gtk::Window> makeWindow(const std::string &title, Gtk::Window *parent)
{
    auto window = std::make_unique<Gtk::Window>();
    window->set_title(title);
    window->set_resizable(false);
    window->set_default_size(460, -1);
    if (parent) {
        window->set_transient_for(*parent);
        window->set_destroy_with_parent(true);
    }
    return window;
}

Gtk::Box *column(Gtk::Window &window)
{
    // Managed widgets belong to their container once added, so the plain pointers handed out here
    // last only as long as the window's contents.
    auto *box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    box->set_margin(20);
    window.set_child(*box);
    return box;
}

Gtk::Label *label(Gtk::Box &box, const std::string &text, bool heading = false)
{
    auto *label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_max_width_chars(50);
    if (heading)
        label->add_css_class("title-3");
    box.append(*label);
    return label;
}

} // namespace

GtkUpdaterUserDriver::GtkUpdaterUserDriver(Texts texts, std::function<Gtk::Window *()> parent)
    : texts_(std::move(texts)), parent_(std::move(parent))
{
}

GtkUpdaterUserDriver::~GtkUpdaterUserDriver()
{
    replaceWindow(nullptr);
}

// The three widget pointers refer to children of the outgoing window, so they are cleared with it;
// showProgress() and showInstalling() then skip them. Passing null just closes the current window.
void GtkUpdaterUserDriver::replaceWindow(std::unique_ptr<Gtk::Window> window)
{
    if (window_) {
        window_->hide();
        // Freed later: this may run inside one of the old window's own signals.
        releaseAfterPendingWork(std::shared_ptr<Gtk::Window>(std::move(window_)));
    }
    window_ = std::move(window);
    phase_ = nullptr;
    bar_ = nullptr;
    cancelButton_ = nullptr;
}

void GtkUpdaterUserDriver::showUpdateFound(const AppcastItem &item, std::function<void(bool install)> reply)
{
    // An earlier offer still unanswered loses its callback here without being called.
    reply_ = std::move(reply);
    auto window = makeWindow("Software Update", parent_ ? parent_() : nullptr);
    auto *box = column(*window);
    const std::string shown = item.shortVersion.empty() ? item.version : item.shortVersion;
    label(*box, "A new version of " + texts_.applicationName + " is available!", true);
    label(*box, texts_.applicationName + " " + shown + " is now available\u2014you have " +
                    texts_.runningVersion + ". Would you like to install it now? " + texts_.applicationName +
                    " starts again once it is installed.");
    auto *buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    auto *later = Gtk::make_managed<Gtk::Button>("Not Now");
    auto *install = Gtk::make_managed<Gtk::Button>("Install and Relaunch");
    install->add_css_class("suggested-action");
    later->signal_clicked().connect([this] { answerOffer(false); });
    install->signal_clicked().connect([this] { answerOffer(true); });
    buttons->append(*later);
    buttons->append(*install);
    box->append(*buttons);
    window->signal_close_request().connect(
        [this] {
            answerOffer(false);
            // True stops GTK's own close handling, leaving the window's removal to
            // replaceWindow().
            return true;
        },
        false);
    replaceWindow(std::move(window));
    window_->set_default_widget(*install);
    window_->present();
}

void GtkUpdaterUserDriver::answerOffer(bool install)
{
    // Emptying reply_ first makes a second click or a close after the answer do nothing. The offer
    // is closed before the reply runs, because the reply may open the progress window, which a
    // later replaceWindow(nullptr) would take down.
    auto reply = std::exchange(reply_, nullptr);
    if (!reply)
        return;
    replaceWindow(nullptr);
    reply(install);
}

void GtkUpdaterUserDriver::showDownloadStarted(const AppcastItem &item, std::function<void()> cancel)
{
    cancel_ = std::move(cancel);
    auto window = makeWindow("Updating " + texts_.applicationName, parent_ ? parent_() : nullptr);
    auto *box = column(*window);
    const std::string shown = item.shortVersion.empty() ? item.version : item.shortVersion;
    label(*box, "Updating " + texts_.applicationName + " to " + shown, true);
    phase_ = label(*box, "Downloading update\u2026");
    auto *bar = Gtk::make_managed<Gtk::ProgressBar>();
    box->append(*bar);
    auto *cancelButton = Gtk::make_managed<Gtk::Button>("Cancel");
    cancelButton->set_halign(Gtk::Align::END);
    cancelButton->signal_clicked().connect([this] { pressCancel(); });
    box->append(*cancelButton);
    window->signal_close_request().connect(
        [this] {
            pressCancel();
            return true;
        },
        false);
    // replaceWindow() clears phase_, already set to the new label above, so it is kept aside and
    // restored with the other pointers after the swap.
    auto *phase = phase_;
    replaceWindow(std::move(window));
    phase_ = phase;
    bar_ = bar;
    cancelButton_ = cancelButton;
    window_->present();
}

// The window stays up after cancelling, until dismiss() or another window replaces it.
void GtkUpdaterUserDriver::pressCancel()
{
    if (auto cancel = std::exchange(cancel_, nullptr))
        cancel();
}

void GtkUpdaterUserDriver::showProgress(double fraction, const std::string &phase)
{
    if (!bar_)
        return;
    // A negative fraction means the amount is unknown and pulses the bar; 1.2 is shown as 1.0.
    if (fraction < 0)
        bar_->pulse();
    else
        bar_->set_fraction(std::min(1.0, fraction));
    if (phase_ && !phase.empty())
        phase_->set_text(phase + "\u2026");
}

void GtkUpdaterUserDriver::showInstalling()
{
    // Without the callback, closing the window during installation does nothing either, as its
    // handler goes through pressCancel().
    cancel_ = nullptr;
    if (cancelButton_)
        cancelButton_->set_sensitive(false);
    if (bar_)
        bar_->set_fraction(1.0);
    if (phase_)
        phase_->set_text("Installing update\u2026");
}

void GtkUpdaterUserDriver::dismiss()
{
    // Both callbacks are dropped uncalled: dismissal counts as neither an answer nor a
    // cancellation.
    reply_ = nullptr;
    cancel_ = nullptr;
    replaceWindow(nullptr);
}

} // namespace Platform
