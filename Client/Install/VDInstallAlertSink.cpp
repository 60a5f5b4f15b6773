/*
 * Keeps the process-wide alert sink behind a mutex and falls back to one that writes alerts to the
 * trace log.
 */
#include "Client/Install/VDInstallAlertSink.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"

#include <mutex>

namespace {

class LoggingAlertSink final : public VDInstallAlertSink {
public:
    // The handler is dropped uncalled: with this sink no button is ever answered.
    void show(const VDInstallAlert &alert, std::function<void(int)>) override
    {
        VDLog(VDLogLevelTrace, "[{}] {} {}", alert.style, VDOutside(alert.title), VDOutside(alert.message));
    }
    void showWithError(const Platform::Error &error) override
    {
        VDLog(VDLogLevelTrace, "[E] {}", VDOutside(error.localizedDescription()));
    }
};

std::mutex sinkMutex;
std::shared_ptr<VDInstallAlertSink> installedSink;

} // namespace

VDInstallAlertSink &VDInstallAlertSink::current()
{
    static LoggingAlertSink logging;
    std::lock_guard lock(sinkMutex);
    return installedSink ? *installedSink : static_cast<VDInstallAlertSink &>(logging);
}

// Null brings the logging sink back. The previous sink is released here, and destroyed if this was
// its last owner.
void VDInstallAlertSink::setCurrent(std::shared_ptr<VDInstallAlertSink> sink)
{
    std::lock_guard lock(sinkMutex);
    installedSink = std::move(sink);
}
