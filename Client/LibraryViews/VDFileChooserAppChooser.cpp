/*
 * Asks the user for an application with a native file panel and repeats until the choice is
 * acceptable or cancelled. Each answer has its tilde expanded, is widened to the bundle around it,
 * and is then judged by the request's rule. A plain folder reopens the panel inside it and a
 * refused item reopens it after an alert. One panel is held at a time, and it is let go before the
 * answer is passed on, because that answer may show the next one.
 */
#include "Client/LibraryViews/VDFileChooserAppChooser.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <filesystem>
#include <giomm/file.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechoosernative.h>

VDFileChooserAppChooser::VDFileChooserAppChooser() = default;

VDFileChooserAppChooser::~VDFileChooserAppChooser()
{
    // The response handler captures this, so a panel still on screen is taken down here.
    if (panel_)
        panel_->hide();
}

std::string VDFileChooserAppChooser::enclosingBundle(const std::string &path)
{
    // The panel opens folders rather than choosing them, so a bundle is chosen by picking
    // anything inside it.
    std::filesystem::path bundle;
    std::filesystem::path walked;
    // Walks from the root down and keeps the first match: "/opt/Foo.app/Contents/Bar.app/x" gives
    // "/opt/Foo.app".
    for (const auto &component : std::filesystem::path(path)) {
        walked /= component;
        std::string name = component.string();
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::error_code error;
        // Case is ignored, a name of just ".app" is too short, and a plain file with that ending
        // does not count. The error code makes an unreadable path a non-match instead of an
        // exception.
        if (bundle.empty() && name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0 &&
            std::filesystem::is_directory(walked, error))
            bundle = walked;
    }
    return bundle.empty() ? path : bundle.string();
}

std::string VDFileChooserAppChooser::expandTilde(const std::string &path)
{
    if (path == "~")
        return Glib::get_home_dir();
    // "~/Games" keeps its slash and becomes the home folder plus "/Games"; "~other/x" is returned
    // unchanged.
    if (path.rfind("~/", 0) == 0)
        return Glib::get_home_dir() + path.substr(1);
    return path;
}

// The order matters: without a rule everything is accepted, even a plain folder; with one, a
// refusal comes before the folder test, so only a folder the rule enables is opened.
VDFileChooserAppChooser::Choice VDFileChooserAppChooser::decide(const VDAppChooserRequest &request,
                                                                const std::string &path)
{
    if (!request.shouldEnable)
        return Choice::Accept;
    if (!request.shouldEnable(path))
        return Choice::Refuse;
    std::error_code error;
    const bool plainFolder =
        std::filesystem::is_directory(path, error) && !VDInstallManager::isApplicationAtURL(path);
    return plainFolder ? Choice::OpenFolder : Choice::Accept;
}

void VDFileChooserAppChooser::chooseApp(const VDAppChooserRequest &request,
                                        std::function<void(std::optional<std::string>)> done)
{
    // The panel cannot grey out items, so each choice is checked and the panel shown again
    // inside a folder or after a refused item.
    auto checked = [this, request, done](std::optional<std::string> chosen) {
        if (!chosen)
            return done(std::nullopt);
        const auto path = enclosingBundle(expandTilde(*chosen));
        switch (decide(request, path)) {
        case Choice::Accept:
            return done(path);
        case Choice::OpenFolder: {
            // Only the start folder changes, so the rule still applies, and a later refusal
            // reopens the panel in this folder.
            auto inside = request;
            inside.startFolder = path;
            return chooseApp(inside, done);
        }
        case Choice::Refuse:
            Extensions::showWithTitle(VDAlertAnInvalidApplicationWasChosen, "",
                                      Extensions::VDAlertStyleWarning);
            return chooseApp(request, done);
        }
    };
    present(request, checked);
}

void VDFileChooserAppChooser::present(const VDAppChooserRequest &request,
                                      std::function<void(std::optional<std::string>)> done)
{
    if (panel_)
        panel_->hide();
    // Files: desktop entries, AppImages and programs are files; bundles are picked inside.
    auto panel = Gtk::FileChooserNative::create(request.title, Gtk::FileChooser::Action::OPEN,
                                                request.prompt, "");
    if (auto *window = VDMainWindow())
        panel->set_transient_for(*window);
    panel->set_modal(true);
    panel->set_select_multiple(false);
    if (!request.startFolder.empty())
        panel->set_current_folder(Gio::File::create_for_path(expandTilde(request.startFolder)));
    // GTK does not keep a native dialog alive, so without this reference the panel would go when
    // the function returns.
    panel_ = panel;
    // The handler holds a bare pointer: a counted one would make the panel own itself through its
    // signal.
    panel->signal_response().connect([this, panel = panel.get(), done](int response) {
        std::optional<std::string> chosen;
        // Any other response leaves chosen empty, which the caller takes as cancelled.
        if (response == Gtk::ResponseType::ACCEPT)
            if (auto file = panel->get_file())
                chosen = file->get_path();
        panel->hide();
        // Released after its own signal has returned; a panel shown by `done` stays.
        std::shared_ptr<Gtk::FileChooserNative> finished;
        // Cleared only if it is still this panel, so a newer one is not dropped.
        if (panel_.get() == panel)
            finished = std::move(panel_);
        Platform::MainQueue::async([finished] {});
        // Comes last, since done may call present() again and set panel_.
        done(chosen);
    });
    panel->show();
}
