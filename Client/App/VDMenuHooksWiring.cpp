#include "Client/App/VDMenuHooksWiring.hpp"

#include "Client/MainWindow/VDFeedbackWindow.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/VDHelperLauncher.hpp"
#include "Platform/Net/HttpClient.hpp"

#include <cstdlib>

namespace {

// The feedback window is made on first use and lives as long as the controller's hooks.
void wireFeedbackWindow(VDUIController &controller)
{
    auto window = std::make_shared<std::unique_ptr<VDFeedbackWindow>>();
    controller.menuHooks.reportFeedback = [&controller, window](bool translation) {
        if (!*window) {
            VDFeedbackWindow::Answers answers;
            answers.targetURL = [&controller] { return controller.feedbackReportTargetURL(); };
            answers.customParameters = [&controller] { return controller.feedbackReportCustomParameters(); };
            *window = std::make_unique<VDFeedbackWindow>(std::move(answers),
                                                         std::make_shared<Platform::HttpClient>());
            VDFeedbackWindow *made = window->get();
            controller.addClosableWindow(*made, [made] { made->set_visible(false); });
        }
        (*window)->reportFeedback(translation, &controller.mainWindow());
    };
}

// The menu's Preferences, Help, Support and Forum are sidebar categories: selecting the row
// shows its view, so the sidebar always names what the window shows.
void wireSidebarCategories(VDUIController &controller)
{
    auto viaSidebar = [&controller](void (VDSidebarController::*select)()) {
        return [&controller, select] {
            if (auto *sidebar = controller.sidebar())
                (sidebar->*select)();
        };
    };
    controller.menuHooks.showPreferencesCategory = viaSidebar(&VDSidebarController::onShowPreferences);
    controller.menuHooks.showHelp = viaSidebar(&VDSidebarController::onShowOVLHelp);
    controller.menuHooks.showSupport = viaSidebar(&VDSidebarController::onShowOVLSupport);
    controller.menuHooks.showForum = viaSidebar(&VDSidebarController::onShowOVLForum);
}

} // namespace

void VDShowDownloadsInSidebar(VDUIController *controller)
{
    if (controller && controller->sidebar())
        controller->sidebar()->onShowDownloads();
}

void VDWireMenuHooks(VDUIController &controller)
{
    auto &hooks = controller.menuHooks;
    hooks.startHelper = [] { VDHelperLauncher::shared().startHelper(); };
    hooks.stopHelper = [] { VDHelperLauncher::shared().stopHelper(); };
    // The crash handler reports an abort like any other crash.
    hooks.testCrash = [] { std::abort(); };
    wireFeedbackWindow(controller);
    wireSidebarCategories(controller);
}
