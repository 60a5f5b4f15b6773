#pragma once
// The helper's crash reports: written into the helper's own cache folder as "Helper Build
// <build number>" with the newest 150 log lines, and sent to the store's site when a
// watcher starts. The sending key is a setting whose default is the bundle's value.

#include <filesystem>
#include <string>

namespace Platform {
class UserDefaults;
}

inline constexpr const char *OVLCrashReportKeySetting = "OVLCrashReportKey";
inline constexpr std::size_t OVLCrashBreadcrumbs = 150;

// "275" → "Helper Build 275".
std::string OVLCrashReleaseName(const std::string &bundleVersion);
// "<cache folder>/net.orvelle.helper/Crash Reports"
std::filesystem::path OVLCrashReportFolder();

// First thing at start-up; off with the debug switch "VDDebugDisableCrashReports".
void OVLInitCrashReporting(Platform::UserDefaults &defaults);
// Sends what an earlier run left to "<store site>/api/crash-reports" (or the bundle's
// "OVLCrashReportAddress"); nothing while the store's address is unknown.
void OVLSendPendingCrashReports(Platform::UserDefaults &defaults);
