/*
 * Holds one launch record for the whole process, empty until a caller fills it, and reduces its
 * result header to 0, 1 or 2.
 */
#include "Client/MainWindow/VDLaunchHeaders.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Server/VDUserManager.hpp"

std::optional<VDLaunchHeadersRecord> &VDLaunchHeaders()
{
    static std::optional<VDLaunchHeadersRecord> headers;
    return headers;
}

int VDLaunchResult(const std::optional<VDLaunchHeadersRecord> &headers, bool forceOffline)
{
    // Tested before the headers are read, so even a header of 2 gives 0, and nothing is logged.
    if (forceOffline)
        return 0;
    const auto text = headers ? headers->headers.value("X-OVLCLIENT-RESULT") : std::nullopt;
    const auto result = VDUserManager::integerValue(text);
    if (result == 0 || result == 1 || result == 2)
        return static_cast<int>(result);
    // Any other answer would leave a hidden window and a process the user cannot reach.
    VDLog(VDLogLevelError, "Unknown launch result {}; going offline", VDOutside(text.value_or("(none)")));
    return 0;
}
