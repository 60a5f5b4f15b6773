#pragma once
// Brings the main application in after a hand-off: a running one is told to look
// ("OVL.Helper"), otherwise the watched one is started.

#include "Client/Helper/OVLHelperKeys.hpp"

#include <functional>
#include <optional>
#include <string>

namespace Platform {
class Workspace;
class DistributedNotifications;
} // namespace Platform

class OVLClientLauncher {
  public:
    using ClientPath = std::function<std::optional<std::string>()>;

    OVLClientLauncher(Platform::Workspace &workspace, Platform::DistributedNotifications &notifications,
                      ClientPath clientAppPath, std::string clientIdentifier = OVLClientBundleIdentifier);

    // Any thread: the work runs on the main loop, since the workspace lives there.
    void launchClient();
    // Main thread.
    void launchClientNow();

  private:
    Platform::Workspace &workspace_;
    Platform::DistributedNotifications &notifications_;
    ClientPath clientAppPath_;
    std::string clientIdentifier_;
};
