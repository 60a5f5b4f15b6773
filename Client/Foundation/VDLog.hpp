#pragma once
// The one logging function of both programs. Every line is a level mark followed by the
// formatted text; it becomes a crash-reporter breadcrumb always, and a system-log entry
// only after VDLogInitialize (called at start-up when the debug-logging switch is on).
//
// The format is checked at compile time ({fmt} syntax), so text from outside can only be
// an argument, never a format: VDLog(VDLogLevelInfo, "Loaded {} games", count).

#include "Platform/System/SystemLog.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum VDLogLevel : std::uint8_t {
    VDLogLevelError = 0,
    VDLogLevelWarning = 1,
    VDLogLevelInfo = 2,
    VDLogLevelDebug = 3,
    VDLogLevelTrace = 4,
};

// User-defaults key of the debug-logging switch that decides whether VDLogInitialize runs.
inline constexpr const char *VDDebugEnableLogging = "VDDebugEnableLogging";

// Starts system-log output with subsystem = the application's bundle identifier and
// category "App". An empty identifier leaves the handle unset.
void VDLogInitialize();
void VDLogInitialize(const std::string &bundleIdentifier);

// Replaces the system-log handle; VDLogInitialize uses it, tests install a recording one.
void VDLogSetHandle(std::shared_ptr<Platform::SystemLog> handle);

// The mark that starts every line of the level; levels above 4 use the level-4 mark.
std::string_view VDLogMark(std::uint8_t level);

// Logs an already formatted text at the level.
void VDLogText(std::uint8_t level, std::string_view text);

template <typename... Args>
void VDLog(std::uint8_t level, fmt::format_string<Args...> format, Args &&...args)
{
    VDLogText(level, fmt::format(format, std::forward<Args>(args)...));
}

// The system-log entries that the subsystem (nullopt: the application's bundle identifier)
// wrote from this process in the last `seconds`, oldest first: the newest `maximum`, and
// never more than 5000. Blocks the caller while the log is read.
std::vector<Platform::LogEntry> VDRecentLogEntries(const std::optional<std::string> &subsystem,
                                                   std::int64_t seconds, std::int64_t maximum);
