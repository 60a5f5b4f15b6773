/*
 * Keeps one copy running per user by holding a file lock in a process-wide slot. The launch step
 * tries to fill that slot: on success it continues the launch chain, otherwise it shows an alert
 * whose answer quits.
 */
#include "Client/App/VDSingleInstanceLock.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/FileLock.hpp"

#include <memory>

namespace {

std::unique_ptr<Platform::FileLock> &heldLock()
{
    // Allocated and never deleted, so no static destructor drops the lock during exit while other
    // code still runs.
    static auto *lock = new std::unique_ptr<Platform::FileLock>();
    return *lock;
}

} // namespace

std::filesystem::path VDSingleInstanceLock::defaultPath()
{
    const auto folder = VDConfigurationManager::sharedManager().applicationSupportDomainDirectory();
    return std::filesystem::path(folder.value_or(".")) / ".orvelle-instance.lock";
}

bool VDSingleInstanceLock::take(const std::filesystem::path &path)
{
    // A repeated call succeeds at once; a second flock through a new descriptor would conflict
    // with the process's own lock.
    if (heldLock())
        return true;
    auto lock = Platform::FileLock::tryAcquire(path);
    if (!lock) {
        VDLog(VDLogLevelError, "Cannot take the single-instance lock: {}", lock.error().message);
        return true;
    }
    // Two layers of result: an error above means the lock could not be tried, an empty pointer
    // here means another copy holds it.
    if (!*lock)
        return false;
    heldLock() = std::move(*lock);
    return true;
}

void VDSingleInstanceLock::release()
{
    heldLock().reset();
}

void VDCheckRunningSingleInstance(const std::function<void()> &next)
{
    if (VDSingleInstanceLock::take()) {
        next();
        return;
    }
    // This step runs first in the launch, so the alert texts may not be loaded yet.
    if (VDAlertThisMacIsAlreadyRunningACopyOf.empty())
        VDLoadAlertStrings();
    Extensions::showCriticalModalWithTitle(
        VDAlertThisMacIsAlreadyRunningACopyOf, VDAlertOnlyOneCopyOfThisSoftwareMayBe,
        Platform::localizedString("Quit", "VDAlerts"), "", [](std::int64_t) {
            VDLog(VDLogLevelError, "Application terminated because another instance was "
                                   "already running");
            VDQuitApplication(0);
        });
}
