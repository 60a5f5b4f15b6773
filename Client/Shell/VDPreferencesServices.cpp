/*
 * Connects the preferences pane to the live managers, the helper launcher and a native folder
 * chooser. The lambdas look up their manager when they are called, so building the struct touches
 * none of them and the pane acts on the state of that moment. Choosing a folder is asynchronous:
 * the call returns once the chooser is shown, and the answer arrives later through the callback.
 */
#include "Client/Shell/VDPreferencesServices.hpp"

#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDHelperLauncher.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/System/Workspace.hpp"

#include <gtkmm/filechoosernative.h>

namespace {

void chooseFolderWithNativeChooser(const std::string &start,
                                   std::function<void(bool, std::optional<std::string>)> chosen)
{
    if (VDAlertOVLInstallationFolder.empty())
        VDLoadAlertStrings();
    // Without a main window the chooser opens with no parent.
    Gtk::Window *parent = VDMainWindow();
    auto chooser = Gtk::FileChooserNative::create(
        VDAlertOVLInstallationFolder, Gtk::FileChooser::Action::SELECT_FOLDER,
        Platform::localizedString("Select", "VDAlerts"), Platform::localizedString("Cancel", "VDAlerts"));
    if (parent)
        chooser->set_transient_for(*parent);
    chooser->set_modal(true);
    chooser->set_create_folders(true);
    // An empty start leaves the choice of the first folder to the chooser.
    if (!start.empty())
        chooser->set_current_folder(Gio::File::create_for_path(start));
    // The handler captures the chooser because the local pointer ends with this function, while
    // the dialog must stay alive until the user answers.
    chooser->signal_response().connect([chooser, chosen = std::move(chosen)](int response) mutable {
        std::optional<std::string> folder;
        const bool accepted = response == GTK_RESPONSE_ACCEPT;
        // Acceptance and folder are passed on separately: a cancel gives false and no folder, and
        // an accepted choice has no folder either if the chooser returns no file.
        if (accepted)
            if (auto file = chooser->get_file())
                folder = file->get_path();
        chooser->hide();
        chosen(accepted, folder);
        // The chooser lives until its answer; the lambda held the last reference.
        Glib::signal_idle().connect_once([keep = chooser] {});
    });
    chooser->show();
}

} // namespace

VDPreferencesServices VDWiredPreferencesServices()
{
    VDPreferencesServices services;
    // The main window's rule, downloads included: installs and verifications count too.
    services.criticalActivityInProgress = [] { return VDCriticalWorkInProgress(true); };
    services.installFolder = [] { return VDConfigurationManager::sharedManager().installDirURL(); };
    services.moveInstallFolder = [](const std::string &target) {
        return VDConfigurationManager::sharedManager().moveInstallDirectoryToURL(target);
    };
    services.resetInstallFolder = [] {
        return VDConfigurationManager::sharedManager().resetInstallDirectory();
    };
    // Both download folders are swept for either row, and a folder the configuration cannot give
    // is skipped. Row 1 adds the images of ready games to the same sum, so 2 GB of abandoned and 3
    // GB of ready images report 5 GB. Without a library the answer is 0, which cleanUpAnswer words
    // as nothing removed.
    services.cleanUpDiskImages = [](int row) -> std::uint64_t {
        auto *library = VDGameManager::sharedManager();
        if (!library)
            return 0;
        auto &configuration = VDConfigurationManager::sharedManager();
        std::uint64_t freed = 0;
        if (auto folder = configuration.demosDownloadDirectory())
            freed += library->removeAbandonedDMGsAtPath(*folder);
        if (auto folder = configuration.gamesDownloadDirectory())
            freed += library->removeAbandonedDMGsAtPath(*folder);
        // This number must stay equal to CleanUpRow::AllImages, since the row arrives as a plain
        // int.
        if (row == 1)
            freed += library->removeReadyDMGs();
        return freed;
    };
    services.startHelper = [] { VDHelperLauncher::shared().startHelper(); };
    services.stopHelper = [] { VDHelperLauncher::shared().stopHelper(); };
    services.openSupportPage = [] {
        Platform::Workspace::shared().openURL(VDEndpoints::current()->supportPage, false);
    };
    services.sheetParent = [] { return VDMainWindow(); };
    services.chooseFolder = chooseFolderWithNativeChooser;
    return services;
}
