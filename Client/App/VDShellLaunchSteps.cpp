/*
 * Runs two launch steps, each handing its continuation on to a shell controller that decides when
 * the launch goes on. The first step also clears up after a relaunch, as the launch arguments ask,
 * before the move prompt may appear.
 */
#include "Client/App/VDShellLaunchSteps.hpp"

#include "Client/Shell/VDLaunchArguments.hpp"
#include "Client/Shell/VDMoveToApplications.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/UpdateInstaller.hpp"

void VDMoveToApplicationsFolderIfNecessary(std::function<void()> then)
{
    const auto &arguments = VDCurrentLaunchArguments();
    // The new copy runs: the one it replaced is no longer needed.
    if (arguments.launchedFromUpdater)
        if (const auto bundle = Platform::Bundle::mainBundle())
            Platform::UpdateInstaller::removePreviousCopy(bundle->path());
    // An optional device: without the argument nothing is detached.
    if (arguments.detachLoopDevice)
        VDMoveToApplications::detachLoopDevice(*arguments.detachLoopDevice);
    VDMoveToApplications::runForLaunchChain(std::move(then));
}

void VDRunLaunchUpdateCheck(std::function<void()> then)
{
    VDUpdaterController::sharedController().startForLaunchChain(std::move(then));
}
