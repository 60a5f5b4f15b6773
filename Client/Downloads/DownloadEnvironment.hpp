#pragma once
// What every download file shares: the transport, the power state, the user defaults and
// the pauses, which tests shorten instead of waiting for real.

#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Downloads {

class VDDownloadTransport;

struct DownloadTimings {
    double retryPause = 5;       // between two tries of one request
    double drainedQueuePoll = 5; // the drained-queue check waits for the disk queue in these steps
    double handshakeRetry = 60;  // the download-details request is sent again after this
    double joinPause = 0;        // after each joined chunk (tests stop a join midway)
};

struct DownloadEnvironment {
    std::shared_ptr<VDDownloadTransport> transport;
    std::function<bool()> isRunningOnBatteryPower = [] { return false; };
    // The chunk folders of the other downloads still held (main thread); the sweep of other
    // versions of a file leaves them alone.
    std::function<std::vector<std::string>()> heldChunkFolders;
    Platform::UserDefaults *defaults = &Platform::UserDefaults::standardUserDefaults();
    const Platform::Clock *clock = &Platform::Clock::system();
    DownloadTimings timings;
    // Runs on the disk queue before each chunk is stored (tests hold the disk there).
    std::function<void()> beforeChunkWrite;
};

// User-default keys read by the download files.
inline constexpr const char *BandwidthAllocationKey = "BandwidthAllocation";
inline constexpr const char *BatterySlowsDownloadsKey = "BatterySlowsDownloads";
// Posted (object none) when the machine switches between battery and mains power.
inline constexpr const char *VDPowerSourceChangedNotification = "VDPowerSourceChanged";

} // namespace Downloads
