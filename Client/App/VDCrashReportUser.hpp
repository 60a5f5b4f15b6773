#pragma once
// The signed-in user that a crash report names, kept on the crash reporter.

#include <optional>
#include <string>

void VDSetCrashReportUser(const std::optional<std::string> &userID, const std::optional<std::string> &name64);
