#include "Client/App/VDMenuHooksWiring.hpp"

#include "Client/MainWindow/VDFeedbackWindow.hpp"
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

} // namespace

void VDWireMenuHooks(VDUIController &controller)
{
    auto &hooks = controller.menuHooks;
    hooks.startHelper = [] { VDHelperLauncher::shared().startHelper(); };
    hooks.stopHelper = [] { VDHelperLauncher::shared().stopHelper(); };
    // The crash handler reports an abort like any other crash.
    hooks.testCrash = [] { std::abort(); };
    wireFeedbackWindow(controller);
}
