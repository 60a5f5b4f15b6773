#include "Platform/UI/GtkAlertPresenter.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <gtkmm.h>

namespace Platform {

struct GtkAlertPresenter::Presented {
    std::unique_ptr<Gtk::MessageDialog> dialog;
    Gtk::CheckButton *check = nullptr;
    Completion completion;
    bool hasSecondButton = false;
    sigc::connection parentShown;

    ~Presented() { parentShown.disconnect(); }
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

} // namespace

// A dialog may still be emitting its response signal and its surface may have a frame
// pending; deleting it before the redraw work has run leaves GTK calling into a freed window.
void GtkAlertPresenter::releaseLater(std::shared_ptr<Presented> presented)
{
    Glib::signal_idle().connect_once([presented] {}, Glib::PRIORITY_LOW);
}

GtkAlertPresenter::GtkAlertPresenter() = default;

GtkAlertPresenter::~GtkAlertPresenter()
{
    for (auto &[id, presented] : presented_) {
        presented->parentShown.disconnect();
        presented->dialog->hide();
        releaseLater(std::shared_ptr<Presented>(std::move(presented)));
    }
}

AlertId GtkAlertPresenter::present(AlertRequest request, Completion completion)
{
    const AlertId id = nextId_++;
    auto presented = std::make_unique<Presented>();
    presented->completion = std::move(completion);
    const auto type = messageType(request.style);
    if (request.parent)
        presented->dialog = std::make_unique<Gtk::MessageDialog>(*request.parent, request.title, false, type,
                                                                 Gtk::ButtonsType::NONE, true);
    else
        presented->dialog =
            std::make_unique<Gtk::MessageDialog>(request.title, false, type, Gtk::ButtonsType::NONE, true);
    Gtk::MessageDialog &dialog = *presented->dialog;
    // Closing (Escape, the window manager) only hides; the answer comes through response.
    dialog.set_hide_on_close(true);
    if (!request.message.empty())
        dialog.set_secondary_text(request.message);

    auto titles = request.buttonTitles;
    if (titles.size() > 3)
        titles.resize(3);
    if (titles.empty())
        titles.push_back(localizedString("OK"));
    presented->hasSecondButton = titles.size() > 1;
    // The default button goes rightmost, the others to its left, as dialogs here place them.
    for (size_t i = titles.size(); i-- > 0;)
        dialog.add_button(plainLabel(titles[i]), AlertResponse::first + int(i));
    dialog.set_default_response(AlertResponse::first);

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

    // A sheet on a hidden window waits for the window to be shown.
    Gtk::Window *parent = request.parent;
    if (parent && !parent->get_visible()) {
        auto *raw = presented.get();
        presented->parentShown = parent->property_visible().signal_changed().connect([raw, parent] {
            if (parent->get_visible()) {
                raw->parentShown.disconnect();
                raw->dialog->present();
            }
        });
    } else {
        dialog.present();
    }
    presented_.emplace(id, std::move(presented));
    return id;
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
    // Closed without a button: the cancel button's answer, or the only button's.
    if (response == GTK_RESPONSE_DELETE_EVENT)
        response = presented->hasSecondButton ? AlertResponse::second : AlertResponse::first;
    const AlertAnswer answer{response, presented->check && presented->check->get_active()};
    presented->parentShown.disconnect();
    presented->dialog->hide();
    auto completion = std::move(presented->completion);
    releaseLater(presented);
    if (completion)
        completion(answer);
}

} // namespace Platform
