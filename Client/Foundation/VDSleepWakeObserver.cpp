/*
 * Builds a power observer from two callbacks, which log the event and then note it for the wake
 * window, and gives the caller its ownership.
 */
#include "Client/Foundation/VDSleepWakeObserver.hpp"

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Foundation/VDLog.hpp"

std::unique_ptr<Platform::Power>
VDStartSleepWakeObserver(std::unique_ptr<Platform::Power::SleepSignalSource> source)
{
    return std::make_unique<Platform::Power>(
        [] {
            VDLog(VDLogLevelInfo, "Sleeping...");
            VDNoteSleep();
        },
        [] {
            VDLog(VDLogLevelInfo, "Waking...");
            VDNoteWake();
        },
        std::move(source));
}
