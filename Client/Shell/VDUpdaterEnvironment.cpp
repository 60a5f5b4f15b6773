/*
 * Connects the software-update controller to the running application: each question it asks and
 * each effect it needs becomes a small function over the windows, notifications, downloads, store
 * client and update framework. The functions are filled in once and run later, so the main window,
 * the download manager and the store client are looked up at the moment of the call. Notifications
 * come back through here: delivering one first registers an application action, and a click on it
 * passes the action's target to the shared controller. Functions that touch windows belong on the
 * main thread; the XML-RPC one may be called from a worker.
 */
#include "Client/Shell/VDUpdaterEnvironment.hpp"

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/VDCriticalWork.hpp"
#include "Client/Shell/VDPrivilegedSwap.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Client/Shell/VDUpdateCheckWindow.hpp"
#include "Client/Shell/VDUpdateSheet.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/IdleTime.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/UI/GtkUpdaterUserDriver.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <gtkmm.h>
#include <thread>

namespace {

// Narrower than applicationActive below: while a sheet has the focus the application counts as
// active, but this answers false. A missing or hidden main window also gives false.
bool isMainWindowKey()
{
    Gtk::Window *window = VDMainWindow();
    return window && window->get_visible() && window->is_active();
}

// A modal window of ours sits on the main window.
bool sheetOnMainWindow()
{
    Gtk::Window *main = VDMainWindow();
    if (!main)
        return false;
    // Only a window attached directly to the main one counts. A modal dialog opened over another
    // dialog is passed over, but the one beneath it still gives true if it is visible, modal and
    // attached to the main window.
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        if (window != main && window->get_visible() && window->get_modal() &&
            window->get_transient_for() == main)
            return true;
    return false;
}

// Makes the action that a click on the update notification triggers. It runs before each delivery,
// and the lookup by name keeps it to one registration, so a second notification does not connect a
// second handler.
void registerNotificationAction()
{
    auto application = Gio::Application::get_default();
    if (!application || application->lookup_action("update-available"))
        return;
    // The clicked notification's user info comes as the action's target.
    auto action = Gio::SimpleAction::create("update-available", Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect([](const Glib::VariantBase &target) {
        Platform::Dictionary userInfo;
        // The type is tested before the cast, which throws on a mismatch. A target of another type
        // leaves the dictionary empty, and the controller is called with no Updater entry to
        // recognise.
        if (target.is_of_type(Glib::VARIANT_TYPE_STRING))
            userInfo.emplace("Updater",
                             Platform::Value(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(target)
                                                 .get()
                                                 .raw()));
        // The controller is looked up at click time, not captured, so one replaced through
        // setSharedController leaves no stale reference here. The 1 means a click.
        VDUpdaterController::sharedController().handleUserNotification(1, userInfo);
    });
    application->add_action(action);
}

// One sheet serves every showing and is created at the first, not when the environment is filled
// in. It is never destroyed, so no widget is torn down during static destruction at exit.
VDUpdateSheet &sheet()
{
    static VDUpdateSheet *instance = new VDUpdateSheet(); // lives for the process
    return *instance;
}

} // namespace

VDUpdaterEnvironment VDUpdaterEnvironment::forApplication()
{
    VDUpdaterEnvironment environment;
    // A bundle that states no version gives an empty string below; only a missing bundle falls
    // back to the compiled number.
    const auto bundle = Platform::Bundle::mainBundle();
    // Run outside a bundle (a developer's build) the build number is ours by definition.
    environment.bundleVersion =
        bundle ? bundle->version().value_or("") : std::string(VDUpdaterController::compiledBuildNumber);
    environment.makeUpdater =
        [bundle](Platform::UpdaterDelegate *delegate) -> std::shared_ptr<Platform::Updater> {
        // Without a bundle there is no path to update, so the caller has to expect a null updater.
        if (!bundle)
            return nullptr;
        // Static because the updater is given the driver's address and must not outlive it. The
        // first call fixes the name and version it holds; later calls reuse the same driver.
        static Platform::GtkUpdaterUserDriver driver({"Orvelle", bundle->shortVersion().value_or("")},
                                                     [] { return VDMainWindow(); });
        Platform::Updater::Configuration configuration;
        configuration.bundlePath = bundle->path();
        configuration.compareVersions = [](std::string_view a, std::string_view b) {
            return VDVersionComparator::defaultComparator().compareVersion(a, b);
        };
        // The relaunch goes through the user's Quit, so the quit warnings still apply.
        configuration.relaunch = [](const std::string &path, const std::vector<std::string> &arguments) {
            VDRelaunchThroughQuit(path, arguments);
        };
        configuration.privilegedSwap = [](const Platform::UpdateInstaller::PreparedUpdate &update,
                                          const std::string &installed) {
            return VDPrivilegedSwap(Platform::Privileges(), update, installed);
        };
        return Platform::Updater::create(configuration, delegate, &driver);
    };
    environment.networkOnline = [] { return VDNetworkOnline.load(); };
    // In front while a shown window has the keyboard: a window hidden while it had it (the
    // connection window of a slow start) still says it is active until the focus moves.
    environment.applicationActive = [] {
        for (Gtk::Window *window : Gtk::Window::list_toplevels())
            if (window->get_visible() && window->is_active())
                return true;
        return false;
    };
    environment.idleSeconds = [] { return Platform::IdleTime::secondsSinceLastInput(); };
    environment.idleInhibitHeld = [] { return Platform::IdleTime::sessionIdleInhibited(); };
    environment.mainWindowHasSheet = sheetOnMainWindow;
    environment.criticalActivityInProgress = [] { return VDCriticalWorkInProgress(false); };
    environment.mainWindowIsKey = isMainWindowKey;
    environment.deliverNotification = [](const Platform::UserNotification &notification) {
        // Registered first, so that the action exists by the time the notification can be clicked.
        registerNotificationAction();
        Platform::GioUserNotifications().deliver(notification);
    };
    environment.withdrawNotification = [](const std::string &identifier) {
        if (auto application = Gio::Application::get_default())
            application->withdraw_notification(identifier);
    };
    environment.showSheet = [](const VDUpdateSheetText &text, std::function<void(std::int64_t)> completion) {
        sheet().begin(text, VDMainWindow(), std::move(completion));
    };
    // The alert does not block: present returns at once, and the heap-allocated dialog lives on
    // past this function. The response code is ignored, so closing the dialog another way quits
    // just as the button does.
    environment.runBuildMismatchAlert = [](const std::string &message, const std::string &informative) {
        auto *dialog =
            new Gtk::MessageDialog(message, false, Gtk::MessageType::ERROR, Gtk::ButtonsType::NONE, true);
        dialog->set_secondary_text(informative);
        dialog->add_button(Platform::localizedString("Quit", "VDAlerts"), Gtk::ResponseType::OK);
        dialog->signal_response().connect([dialog](int) {
            dialog->hide();
            VDQuitApplication(0);
        });
        dialog->present();
    };
    environment.showError = [](const Platform::Error &error) { Extensions::showWithError(error); };
    environment.showInformational = [](const std::string &title, const std::string &message) {
        Extensions::showWithTitle(title, message, Extensions::VDAlertStyleInformational);
    };
    // Read once and copied into the function below; it is empty without a bundle or when the
    // bundle states no short version.
    const std::string shortVersion = bundle ? bundle->shortVersion().value_or("") : std::string();
    environment.showUserCheckAnswer = [shortVersion](bool upToDate, const std::string &reason) {
        VDUpdateCheckWindow::show(upToDate ? VDUpdateCheckWindow::upToDate("Orvelle", shortVersion)
                                           : VDUpdateCheckWindow::failed(reason));
    };
    environment.showCritical = [](const std::string &title, const std::string &message,
                                  const std::string &defaultButton, const std::string &cancelButton,
                                  std::function<void(std::int64_t)> completion) {
        Extensions::showWithTitle(title, message, defaultButton, cancelButton, "", nullptr,
                                  Extensions::VDAlertStyleCritical, std::move(completion));
    };
    environment.openURL = [](const std::string &url) { Platform::Workspace::shared().openURL(url, false); };
    environment.terminate = [] { VDRequestQuit(); };
    environment.pauseAllDownloads = [] {
        if (auto manager = Downloads::VDDownloadManager::sharedManager())
            manager->pauseAllDownloads();
    };
    // The request is copied into the queued work, because the caller's reference may be gone
    // before the main thread gets to it. If there is no store client by then, the request is
    // dropped and the sender is not told.
    environment.sendXMLRPC = [](const Platform::Dictionary &request) {
        // The store client lives on the main thread.
        Platform::MainQueue::async([request] {
            if (auto client = VDXMLRPCClient::sharedClient())
                client->XMLRPCWithDictionary(request, nullptr, nullptr);
        });
    };
    // The thread is detached and nothing waits for it, so work must own what it uses or check that
    // it still exists. An exception that leaves work ends the process.
    environment.runInBackground = [](std::function<void()> work) {
        std::thread([work = std::move(work)] {
            // An alternate signal stack belongs to a single thread, so each new thread sets up its
            // own before the work starts.
            Platform::useAlternateSignalStack();
            work();
        }).detach();
    };
    return environment;
}
