#include "Client/LibraryViews/VDFileChooserAppChooser.hpp"

#include "Client/Foundation/VDMainWindow.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <giomm/file.h>
#include <gtkmm/filechoosernative.h>

VDFileChooserAppChooser::VDFileChooserAppChooser() = default;

VDFileChooserAppChooser::~VDFileChooserAppChooser()
{
    if (panel_)
        panel_->hide();
}

void VDFileChooserAppChooser::chooseApp(const VDAppChooserRequest &request,
                                        std::function<void(std::optional<std::string>)> done)
{
    if (panel_)
        panel_->hide();
    auto panel = Gtk::FileChooserNative::create(request.title, Gtk::FileChooser::Action::SELECT_FOLDER,
                                                request.prompt, "");
    if (auto *window = VDMainWindow())
        panel->set_transient_for(*window);
    panel->set_modal(true);
    panel->set_select_multiple(false);
    if (!request.startFolder.empty())
        panel->set_current_folder(Gio::File::create_for_path(request.startFolder));
    panel_ = panel;
    panel->signal_response().connect([this, panel = panel.get(), done](int response) {
        std::optional<std::string> chosen;
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = panel->get_file())
                chosen = file->get_path();
        panel->hide();
        // Released after its own signal has returned; a panel shown by `done` stays.
        std::shared_ptr<Gtk::FileChooserNative> finished;
        if (panel_.get() == panel)
            finished = std::move(panel_);
        Platform::MainQueue::async([finished] {});
        done(chosen);
    });
    panel->show();
}
