/*
 * Signals the client if it is already running and otherwise starts it from the path the callback
 * supplies. launchClient only queues this work, and launchClientNow does it.
 */
#include "Client/Helper/OVLClientLauncher.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "Platform/System/Workspace.hpp"

OVLClientLauncher::OVLClientLauncher(Platform::Workspace &workspace,
                                     Platform::DistributedNotifications &notifications,
                                     ClientPath clientAppPath, std::string clientIdentifier)
    : workspace_(workspace), notifications_(notifications), clientAppPath_(std::move(clientAppPath)),
      clientIdentifier_(std::move(clientIdentifier))
{
}

void OVLClientLauncher::launchClient()
{
    // The queued work captures this, so the launcher must still exist when the main loop runs it.
    Platform::MainQueue::async([this] { launchClientNow(); });
}

void OVLClientLauncher::launchClientNow()
{
    if (workspace_.isApplicationRunning(clientIdentifier_, false) > 0) {
        notifications_.post(OVLHelperNotification, "");
        return;
    }
    // The path is asked for at each launch, and both an unset callback and an empty answer end the
    // launch quietly.
    const auto path = clientAppPath_ ? clientAppPath_() : std::nullopt;
    if (!path)
        return;
    Platform::Error error;
    if (!workspace_.launchApplication(*path, {}, &error))
        VDLog(VDLogLevelWarning, "launchClient: cannot start {}: {}", *path, error.message);
}
