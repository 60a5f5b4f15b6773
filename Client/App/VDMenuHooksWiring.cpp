#include "Client/App/VDMenuHooksWiring.hpp"

#include "Client/App/VDHelperLauncher.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/MainWindow/VDUIController.hpp"

#include <cstdlib>

void VDWireMenuHooks(VDUIController &controller)
{
    auto &hooks = controller.menuHooks;
    hooks.startHelper = [] { VDHelperLauncher::shared().startHelper(); };
    hooks.stopHelper = [] { VDHelperLauncher::shared().stopHelper(); };
    // The crash handler reports an abort like any other crash.
    hooks.testCrash = [] { std::abort(); };
    // Running downloads alone don't count; verifying or installing one does.
    hooks.criticalActivityInProgress = [] {
        auto *list = VDGameArrayController::sharedController();
        if (!list)
            return false;
        for (const auto &game : list->content())
            if (game && (game->isDownloadVerify() || game->isInstalling()))
                return true;
        return false;
    };
}
