#pragma once
// The cleaned response headers of the start-up connection, with the error of its last try
// when every try failed. Written only while the start-up connection runs; read by the
// launch-result step. Main thread.

#include "Client/Server/VDResponseHeaders.hpp"
#include "Platform/Core/Error.hpp"

#include <optional>

struct VDLaunchHeadersRecord {
    VDResponseHeaders headers;
    std::optional<Platform::Error> error; // "VDError"
};

std::optional<VDLaunchHeadersRecord> &VDLaunchHeaders();

// The launch result: 1 online, 2 update required, 0 offline for everything else (missing,
// not a number, unknown values); forced offline by the debug switch.
int VDLaunchResult(const std::optional<VDLaunchHeadersRecord> &headers, bool forceOffline);
