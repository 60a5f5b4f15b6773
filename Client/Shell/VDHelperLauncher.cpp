/*
 * Turns start and stop requests into a launch of the helper's bundle with a command argument. Each
 * request is queued on the main loop, checked there against the disk and passed to the launch
 * function given at construction. The shared launcher's function logs a failed launch as a
 * warning; callers get no result back.
 */
#include "Client/Shell/VDHelperLauncher.hpp"

#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Workspace.hpp"

#include <filesystem>

VDHelperLauncher &VDHelperLauncher::shared()
{
    // Allocated once and not deleted, so queued tasks that hold its pointer stay valid until the
    // process ends.
    static auto *launcher = new VDHelperLauncher(
        mainHelperBundlePath(), [](const std::string &bundlePath, const std::vector<std::string> &arguments) {
            Platform::Error error;
            if (!Platform::Workspace::shared().launchApplication(bundlePath, arguments, &error))
                VDLog(VDLogLevelWarning, "Cannot start the helper: {}", error.message);
        });
    return *launcher;
}

VDHelperLauncher::VDHelperLauncher(std::string helperBundlePath, Launch launch)
    : bundlePath_(std::move(helperBundlePath)), launch_(std::move(launch))
{
}

std::string VDHelperLauncher::mainHelperBundlePath()
{
    auto bundle = Platform::Bundle::mainBundle();
    if (!bundle)
        return {};
    return bundle->contentsPath() + "/PlugIns/Orvelle Helper.app";
}

void VDHelperLauncher::launchHelperWithCommand(const std::string &command)
{
    Platform::MainQueue::async([this, command] {
        std::error_code error;
        // With the error_code overload an unreadable path counts as no directory instead of
        // throwing; a missing helper is skipped silently.
        if (bundlePath_.empty() || !std::filesystem::is_directory(bundlePath_, error))
            return;
        launch_(bundlePath_, {"-command", command});
    });
}

void VDHelperLauncher::removeQuarantineAndStartHelper()
{
    if (bundlePath_.empty())
        return;
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    // The system's scan of a newly downloaded helper has no counterpart here.
    if (!defaults.boolForKey("AppFirstLaunch"))
        DirectoryLocations::releaseItemFromQuarantineAtRootURL(bundlePath_);
    if (defaults.boolForKey("OVLHelper"))
        startHelper();
}
