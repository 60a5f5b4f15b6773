/*
 * Hands the crash reporter the user's two values, with nullopt turned into empty text.
 */
#include "Client/App/VDCrashReportUser.hpp"

#include "Platform/System/CrashReporter.hpp"

void VDSetCrashReportUser(const std::optional<std::string> &userID, const std::optional<std::string> &name64)
{
    Platform::CrashReporter::shared().setUser(userID.value_or(""), name64.value_or(""));
}
