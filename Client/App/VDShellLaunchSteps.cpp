#include "Client/App/VDShellLaunchSteps.hpp"

#include "Client/App/VDLaunchArguments.hpp"
#include "Client/App/VDMoveToApplications.hpp"
#include "Client/App/VDUpdaterController.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/UpdateInstaller.hpp"

void VDRunMoveToApplicationsStep(std::function<void()> then)
{
    const auto &arguments = VDCurrentLaunchArguments();
    // The new copy runs: the one it replaced is no longer needed.
    if (arguments.launchedFromUpdater)
        if (const auto bundle = Platform::Bundle::mainBundle())
            Platform::UpdateInstaller::removePreviousCopy(bundle->path());
    if (arguments.detachLoopDevice)
        VDMoveToApplications::detachLoopDevice(*arguments.detachLoopDevice);
    VDMoveToApplications::runForLaunchChain(std::move(then));
}

void VDRunLaunchUpdateCheck(std::function<void()> then)
{
    VDUpdaterController::sharedController().startForLaunchChain(std::move(then));
}
