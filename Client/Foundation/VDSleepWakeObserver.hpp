#pragma once
// Feeds the machine's sleep and wake into the wake window: logs "Sleeping" or "Waking"
// and calls VDNoteSleep or VDNoteWake, on the main thread. The application shell starts
// it once the start-up connection has completed and keeps it for the rest of the run.

#include "Platform/System/Power.hpp"

#include <memory>

std::unique_ptr<Platform::Power> VDStartSleepWakeObserver(
    std::unique_ptr<Platform::Power::SleepSignalSource> source = Platform::Power::systemBusSource());
