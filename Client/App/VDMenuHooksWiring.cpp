#include "Client/App/VDMenuHooksWiring.hpp"

#include "Client/App/VDHelperLauncher.hpp"
#include "Client/MainWindow/VDUIController.hpp"

#include <cstdlib>

void VDWireMenuHooks(VDUIController &controller)
{
    auto &hooks = controller.menuHooks;
    hooks.startHelper = [] { VDHelperLauncher::shared().startHelper(); };
    hooks.stopHelper = [] { VDHelperLauncher::shared().stopHelper(); };
    // The crash handler reports an abort like any other crash.
    hooks.testCrash = [] { std::abort(); };
}
