#pragma once
// The crash reporting of the program: reports written on a fatal signal into the cache
// folder, carrying the release, whether the user is an administrator and, once known, who
// is signed in; sent to the store at the next launch. Nothing personal is added by default:
// no login name, host name or environment, only what VDSetCrashReportUser sets.

#include "Platform/Net/HttpClient.hpp"

#include <filesystem>
#include <optional>
#include <string>

inline constexpr const char *VDDebugDisableCrashReports = "VDDebugDisableCrashReports";
inline constexpr const char *VDAutoSendFeedbackReportKey = "AutoSendFeedbackReport";

// "2.7.53" → "App Build 7053".
std::string VDCrashReleaseName(const std::string &version);

// "<cache folder of the program>/Crash Reports"
std::filesystem::path VDCrashReportFolder();

// The launch step, after the registered defaults: off by the debug switch; otherwise the
// report handler is installed unless "AutoSendFeedbackReport" is NO, and the user is reset.
void VDInitCrashReporting();
bool VDCrashReportingEnabled();

// The report's user: only with reporting on and a machine identity; an empty user id or
// display name reads "not logged in".
void VDSetCrashReportUser(const std::optional<std::string> &userID,
                          const std::optional<std::string> &displayName);
// The user line as it is written, or nullopt when no user is set for these values.
std::optional<std::string> VDCrashReportUserLine(const std::string &machineIdentity,
                                                 const std::optional<std::string> &userID,
                                                 const std::optional<std::string> &displayName);

// The address reports go to: the Info.plist's "OVLCrashReportAddress", taken relative to the
// store's address unless it is a whole http or https address.
std::string VDCrashReportAddress();

// Sends the waiting reports on a worker thread (with "AutoSendFeedbackReport" on).
void VDSendPendingCrashReports();
