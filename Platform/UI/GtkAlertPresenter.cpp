#include "Platform/UI/GtkAlertPresenter.hpp"

#include "Platform/Core/StringsTable.hpp"
#include "Platform/UI/TransientWindow.hpp"
#include "Platform/UI/WindowRelease.hpp"
#include "Platform/UI/X11Desktop.hpp"

#include <gtkmm.h>

namespace Platform {

struct GtkAlertPresenter::Presented {
    std::unique_ptr<Gtk::MessageDialog> dialog;
    Gtk::CheckButton *check = nullptr;
    Completion completion;
    std::optional<int> closeResponse; // the answer a close gives; none: a close is refused
    std::optional<int> defaultResponse; // the answer Enter gives
    bool askedByUser = false;
    bool held = false; // waits behind a question of the user's
    Gtk::Window *parent = nullptr;
    sigc::connection parentShown;
    sigc::connection laidOut;
    std::pair<int, int> centredSize{0, 0};

    ~Presented()
    {
        parentShown.disconnect();
        laidOut.disconnect();
    }
};

namespace {

Gtk::MessageType messageType(AlertStyle style)
{
    switch (style) {
    case AlertStyle::Critical:
        return Gtk::MessageType::ERROR;
    case AlertStyle::Informational:
        return Gtk::MessageType::INFO;
    case AlertStyle::Warning:
        break;
    }
    return Gtk::MessageType::WARNING;
}

// Button titles are plain text, not mnemonics.
Glib::ustring plainLabel(const std::string &title)
{
    Glib::ustring label;
    for (char c : title) {
        if (c == '_')
            label += '_';
        label += c;
    }
    return label;
}

Glib::RefPtr<Gtk::Application> gtkApplication()
{
    return std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
}

// A shown window of the application's own, not an alert: alerts speak for such windows.
bool speaksForItself(Gtk::Window *window)
{
    return window && window->get_visible() && !dynamic_cast<Gtk::MessageDialog *>(window);
}

// The application's windows come most recently focused first.
Gtk::Window *activeApplicationWindow()
{
    auto application = gtkApplication();
    if (!application)
        return nullptr;
    for (auto *window : application->get_windows())
        if (speaksForItself(window))
            return window;
    return nullptr;
}

// The first button, unless its answer destroys something: then the second, or none.
std::optional<int> defaultResponse(const AlertRequest &request, std::size_t buttons)
{
    if (request.destructiveButton != std::size_t(0))
        return AlertResponse::first;
    if (buttons > 1)
        return AlertResponse::second;
    return std::nullopt;
}

// What a close answers: the button that changes nothing, or the only button there is.
std::optional<int> closeResponse(const AlertRequest &request, std::size_t buttons)
{
    if (request.cancelButton && *request.cancelButton < buttons)
        return AlertResponse::first + int(*request.cancelButton);
    if (buttons == 1)
        return AlertResponse::first;
    return std::nullopt;
}

// The alert's own heading, else the application's name, else its message: never an
// unnamed window.
Glib::ustring windowTitle(const AlertRequest &request)
{
    if (!request.title.empty())
        return request.title;
    for (const char *name : {g_get_application_name(), g_get_prgname()})
        if (name && *name)
            return name;
    return request.message;
}

} // namespace

GtkAlertPresenter::GtkAlertPresenter(ParentFinder defaultParent)
    : defaultParent_(defaultParent ? std::move(defaultParent) : ParentFinder(activeApplicationWindow))
{
}

GtkAlertPresenter::~GtkAlertPresenter()
{
    for (auto &[id, presented] : presented_) {
        presented->parentShown.disconnect();
        presented->laidOut.disconnect();
        presented->dialog->hide();
        releaseAfterPendingWork(std::shared_ptr<Presented>(std::move(presented)));
    }
}

AlertId GtkAlertPresenter::present(AlertRequest request, Completion completion)
{
    const AlertId id = nextId_++;
    auto presented = std::make_unique<Presented>();
    presented->completion = std::move(completion);
    const auto type = messageType(request.style);
    Gtk::Window *parent = request.parent ? request.parent : defaultParent_();
    presented->parent = parent;
    if (parent)
        presented->dialog =
            std::make_unique<Gtk::MessageDialog>(*parent, request.title, false, type, Gtk::ButtonsType::NONE, true);
    else
        presented->dialog =
            std::make_unique<Gtk::MessageDialog>(request.title, false, type, Gtk::ButtonsType::NONE, true);
    Gtk::MessageDialog &dialog = *presented->dialog;
    dialog.set_title(windowTitle(request));
    // One of the application's windows, so that its shortcuts (Ctrl+Q above all) still work
    // while the alert holds the keyboard.
    if (auto application = gtkApplication(); application && application->is_registered())
        dialog.set_application(application);
    if (!request.message.empty())
        dialog.set_secondary_text(request.message);

    auto titles = request.buttonTitles;
    if (titles.size() > 3)
        titles.resize(3);
    if (titles.empty())
        titles.push_back(localizedString("OK"));
    presented->closeResponse = closeResponse(request, titles.size());
    // The first button goes rightmost, the others to its left, as dialogs here place them.
    for (size_t i = titles.size(); i-- > 0;) {
        auto *button = dialog.add_button(plainLabel(titles[i]), AlertResponse::first + int(i));
        if (request.destructiveButton == i)
            button->add_css_class("destructive-action");
    }
    presented->defaultResponse = defaultResponse(request, titles.size());
    if (presented->defaultResponse)
        dialog.set_default_response(*presented->defaultResponse);

    Gtk::Box *area = dialog.get_message_area();
    if (request.icon) {
        auto *image = Gtk::make_managed<Gtk::Image>(request.icon);
        image->set_pixel_size(64);
        area->prepend(*image);
    }
    if (request.suppressionText) {
        presented->check = Gtk::make_managed<Gtk::CheckButton>(*request.suppressionText);
        presented->check->set_active(request.suppressionChecked);
        presented->check->set_margin_top(6);
        area->append(*presented->check);
    }

    dialog.signal_response().connect([this, id](int response) { finish(id, response); });
    // Ctrl+W closes the alert itself: the application's own shortcut for it does not exist yet
    // when a question comes before the main window (the reset question of a start).
    auto closeShortcut = Gtk::ShortcutController::create();
    closeShortcut->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("<Control>w"),
                                                      Gtk::NamedAction::create("window.close")));
    dialog.add_controller(closeShortcut);
    // Escape, Ctrl+W and the window manager's close all come as a close request: they answer
    // the harmless button, never one that acts (relaunch, reset, quit, delete).
    dialog.signal_close_request().connect(
        [this, id] {
            auto found = presented_.find(id);
            if (found != presented_.end() && found->second->closeResponse)
                found->second->dialog->response(*found->second->closeResponse);
            return true;
        },
        false);

    presented->askedByUser = request.askedByUser;
    // Shown over the user's question, it would take the click meant for that question.
    presented->held = !request.askedByUser && userQuestionWaiting();
    if (!presented->held)
        showOnceParentShown(*presented);
    presented_.emplace(id, std::move(presented));
    return id;
}

// A sheet on a hidden window waits for the window to be shown.
void GtkAlertPresenter::showOnceParentShown(Presented &presented)
{
    Gtk::Window *parent = presented.parent;
    if (!parent || parent->get_visible()) {
        show(presented);
        return;
    }
    Presented *raw = &presented;
    presented.parentShown = parent->property_visible().signal_changed().connect([this, raw, parent] {
        if (parent->get_visible()) {
            raw->parentShown.disconnect();
            show(*raw);
        }
    });
}

bool GtkAlertPresenter::userQuestionWaiting() const
{
    for (const auto &[id, presented] : presented_)
        if (presented->askedByUser && presented->dialog->get_visible())
            return true;
    return false;
}

// The user's questions answered, what waited behind them comes forward in the order raised.
void GtkAlertPresenter::releaseHeld()
{
    if (userQuestionWaiting())
        return;
    for (auto &[id, presented] : presented_)
        if (presented->held) {
            presented->held = false;
            showOnceParentShown(*presented);
        }
}

// Window managers place a dialog as they like, and without one it opens in the corner. It is
// centred on the window it speaks for before it maps, at the size it is about to take, so that
// it never shows (or takes a click) anywhere else; should the size it takes differ, it is
// centred again as its surface is laid out, before it is drawn. Never later: a dialog that moves
// after it is drawn moves from under the pointer about to click it.
void GtkAlertPresenter::show(Presented &presented)
{
    Gtk::MessageDialog &dialog = *presented.dialog;
    Gtk::Window *parent = presented.parent;
    if (parent && parent->get_visible() && !dialog.get_visible()) {
        gtk_widget_realize(GTK_WIDGET(dialog.gobj()));
        int minimum = 0, width = 0, height = 0, baseline = 0;
        dialog.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, width, baseline, baseline);
        dialog.measure(Gtk::Orientation::VERTICAL, width, minimum, height, baseline, baseline);
        const int scale = dialog.get_scale_factor();
        X11Desktop::centreOn(dialog, *parent, std::make_pair(width * scale, height * scale));
        presented.centredSize = {width, height};
        if (auto surface = dialog.get_surface(); surface && !presented.laidOut.connected()) {
            Presented *raw = &presented;
            presented.laidOut = surface->signal_layout().connect([raw](int laidWidth, int laidHeight) {
                if (raw->centredSize == std::make_pair(laidWidth, laidHeight) || !raw->parent->get_visible())
                    return;
                raw->centredSize = {laidWidth, laidHeight};
                X11Desktop::centreOn(*raw->dialog, *raw->parent);
            });
        }
    }
    // The keyboard starts on the default button, so that Enter answers with it (the check
    // box, first in the focus chain, would take Enter for a tick); with no default, on none.
    if (!dialog.get_visible()) {
        if (auto *button = presented.defaultResponse ? dialog.get_widget_for_response(*presented.defaultResponse)
                                                     : nullptr)
            dialog.set_focus(*button);
        else
            dialog.unset_focus();
    }
    dialog.present();
}

void GtkAlertPresenter::end(AlertId id, int response)
{
    if (auto *shown = dialog(id))
        shown->response(response);
}

bool GtkAlertPresenter::isPresented(AlertId id) const
{
    return presented_.count(id) != 0;
}

Gtk::MessageDialog *GtkAlertPresenter::dialog(AlertId id) const
{
    auto found = presented_.find(id);
    return found == presented_.end() ? nullptr : found->second->dialog.get();
}

Gtk::CheckButton *GtkAlertPresenter::suppressionButton(AlertId id) const
{
    auto found = presented_.find(id);
    return found == presented_.end() ? nullptr : found->second->check;
}

void GtkAlertPresenter::finish(AlertId id, int response)
{
    auto found = presented_.find(id);
    if (found == presented_.end())
        return;
    std::shared_ptr<Presented> presented(std::move(found->second));
    presented_.erase(found);
    // Closed without a button: the answer a close gives, else none of the buttons'.
    if (response == GTK_RESPONSE_DELETE_EVENT)
        response = presented->closeResponse.value_or(AlertResponse::stop);
    const AlertAnswer answer{response, presented->check && presented->check->get_active()};
    presented->parentShown.disconnect();
    presented->laidOut.disconnect();
    auto completion = std::move(presented->completion);
    // The alert that waited before this one comes forward again, so that it is not left
    // behind the window it speaks for; with none, the keyboard goes back to that window.
    Presented *waiting = nullptr;
    for (auto it = presented_.rbegin(); it != presented_.rend() && !waiting; ++it)
        if (it->second->dialog->get_visible())
            waiting = it->second.get();
    if (waiting) {
        presented->dialog->hide();
        show(*waiting);
    } else {
        hideReturningKeyboard(*presented->dialog);
    }
    // It may still be emitting its response signal.
    releaseAfterPendingWork(presented);
    if (completion)
        completion(answer);
    // Once the answer's own work has run, so that an answer that hides the window (Quit) leaves
    // them waiting for the window rather than flashing up as it goes.
    if (presented->askedByUser)
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &GtkAlertPresenter::releaseHeld),
                                         Glib::PRIORITY_LOW);
}

} // namespace Platform
