// The quit decision, a reopen of the running application and the overlay closers.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/VDApplicationLifecycle.hpp"
#include "Client/Shell/VDRelaunchApplication.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <gtkmm/messagedialog.h>

namespace {

// Connects the quit controller to the window, the shell and the running work. A terminate
// notification leads through handleQuit to that controller, which is given the busy state and the
// means to ask, hide the window and terminate as callbacks made in setUpQuit. The question's words
// are shared between the asking callback and the queue observers, so work that ends meanwhile can
// change the open dialog. Until setUpQuit has run, handleQuit, doQuit and closeOverlay do nothing.
VDBusyState currentBusyState()
{
    VDBusyState busy;
    if (auto downloads = Downloads::VDDownloadManager::sharedManager()) {
        busy.verifying = downloads->isVerifyInProgress();
        busy.downloading = downloads->isDownloadInProgress();
    }
    if (auto installs = VDInstallManager::sharedManager())
        busy.installing = installs->isInstallInProgress();
    busy.archiving = VDArchiveManager::sharedManager().isArchiveInProgress();
    return busy;
}

// The quit question asked while a download ran no longer speaks of it once it has ended: it
// names what runs now, or only asks when nothing does.
void rewordQuitQuestion(std::optional<VDQuitWarning> &shown)
{
    const auto now = VDChooseQuitWarning(currentBusyState());
    const VDQuitWarning words =
        now ? *now : VDQuitWarning{Platform::localizedString("Are you sure you want to quit?", "VDAlerts"), ""};
    if (words.title == shown->title && words.message == shown->message)
        return;
    for (auto *window : Gtk::Window::list_toplevels()) {
        auto *question = dynamic_cast<Gtk::MessageDialog *>(window);
        // No pointer to the dialog is kept here, so it is recognised by its text: visible, with
        // title and message both equal to the words last shown. Other message dialogs are passed
        // over.
        if (!question || !question->get_visible() || question->property_text().get_value().raw() != shown->title ||
            question->property_secondary_text().get_value().raw() != shown->message)
            continue;
        question->property_text() = words.title;
        question->property_secondary_text() = words.message;
        // The message is plain text: with markup on, a character such as an ampersand would be
        // parsed instead of shown.
        question->property_secondary_use_markup() = false;
        // Recorded only once a dialog has changed, because the next call finds the dialog by these
        // words.
        shown = words;
        return;
    }
}

} // namespace

// To be called once: a second call would replace the controller but leave the first observers in
// place, so each notification would be handled twice.
void VDUIController::setUpQuit()
{
    VDQuitController::Environment environment;
    environment.busyState = currentBusyState;
    // A shell without this hook counts as having no warning on screen.
    environment.quitWarningsDisplayed = [this] {
        return shell_.quitWarningsDisplayed && shell_.quitWarningsDisplayed();
    };
    environment.setQuitWarningsDisplayed = [this](bool shown) {
        if (shell_.setQuitWarningsDisplayed)
            shell_.setQuitWarningsDisplayed(shown);
    };
    // The question on screen, while it is: its words follow the work that runs meanwhile.
    auto shown = std::make_shared<std::optional<VDQuitWarning>>();
    environment.showWarning = [shown](const VDQuitWarning &warning, std::function<void(int)> answered) {
        *shown = warning;
        Extensions::askWithTitle(warning.title, warning.message, Platform::localizedString("Cancel", "VDAlerts"),
                                 Platform::localizedString("Quit", "VDAlerts"), Extensions::VDAlertStyleCritical,
                                 [shown, answered](std::int64_t answer) {
                                     // Emptied before the answer is passed on: if the answer led
                                     // to another question, a later reset would wipe that one's
                                     // words and it would no longer be reworded.
                                     shown->reset();
                                     answered(static_cast<int>(answer));
                                 });
    };
    environment.hideMainWindow = [this] { window_.set_visible(false); };
    environment.terminate = [this] {
        if (shell_.terminate)
            shell_.terminate(0);
    };
    // A relaunch the quit would have started (an installed update) waits for no later quit.
    environment.quitCancelled = [] {
        if (VDPendingRelaunchRequest()) {
            VDLog(VDLogLevelInfo, "The quit was cancelled; the relaunch is called off");
            VDCancelPendingRelaunch();
        }
    };
    // The request that asked finishes before the application ends.
    auto weak = std::weak_ptr<bool>(alive_);
    // Work still queued when the controller goes away is dropped: it runs only while alive_ exists
    // and holds true.
    environment.later = [weak](std::function<void()> work) {
        Platform::MainQueue::async([weak, work = std::move(work)] {
            if (auto alive = weak.lock(); alive && *alive)
                work();
        });
    };
    quitController_ = std::make_unique<VDQuitController>(std::move(environment));

    auto &centre = Platform::NotificationCenter::defaultCenter();
    for (const char *name : {Downloads::VDDownloadQueueNotification, VDInstallManager::VDInstallQueue,
                             VDArchiveManager::VDArchiveQueueBusyChanged})
        observers_.emplace_back(
            centre, centre.addObserver(name, [weak, shown](const Platform::Notification &) {
                // The check moves to the main queue, where GTK may be touched, and looks at the
                // question there, since it may have been answered after the notification came.
                Platform::MainQueue::async([weak, shown] {
                    if (auto alive = weak.lock(); alive && *alive && shown->has_value())
                        rewordQuitQuestion(*shown);
                });
            }));
    observers_.emplace_back(centre,
                            centre.addObserver(VDApplicationShouldTerminateNotification,
                                               [this](const Platform::Notification &) { handleQuit(); }));
    observers_.emplace_back(
        centre, centre.addObserver(VDApplicationShouldHandleReopenNotification,
                                   [this](const Platform::Notification &) { window_.present(); }));
    observers_.emplace_back(
        centre, centre.addObserver(VDCloseOverlayNotification, [this](const Platform::Notification &note) {
            // A note without a Selector closes nothing.
            auto selector = note.userInfo.find("Selector");
            if (selector != note.userInfo.end())
                closeOverlay(selector->second.stringValue());
        }));
}

// False as well while there is no quit controller.
bool VDUIController::criticalActivityInProgress(bool includeDownloads) const
{
    return quitController_ && quitController_->criticalActivityInProgress(includeDownloads);
}

void VDUIController::handleQuit()
{
    if (quitController_)
        quitController_->handleQuit();
}

void VDUIController::onQuit()
{
    handleQuit();
}

// The menu's hook takes the request when set, else the shell terminates with 0; with neither,
// nothing happens. The quit controller is not called from here.
void VDUIController::requestUserQuit()
{
    if (menuHooks.quit)
        menuHooks.quit();
    else if (shell_.terminate)
        shell_.terminate(0);
}

void VDUIController::doQuit()
{
    if (quitController_)
        quitController_->doQuit();
}

void VDUIController::closeOverlay(const std::string &selector)
{
    if (quitController_)
        quitController_->closeOverlay(selector);
}
