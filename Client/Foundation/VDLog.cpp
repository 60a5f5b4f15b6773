/*
 * Puts a level mark in front of each text and sends the line to two places: the system log, if the
 * shared handle holds an enabled one, and the crash reporter's breadcrumbs, if the system is 10.13
 * or later. The handle is replaced and copied under a mutex, but writing happens outside the lock.
 * The first logged text does the one-time set-up.
 */
#include "Client/Foundation/VDLog.hpp"

#include "Client/Foundation/VDSystemVersion.hpp"
#include "Platform/System/CrashReporter.hpp"

#include <array>
#include <mutex>

namespace {

// Also the last index of the two tables below, which both need a new entry when a level is added.
constexpr std::uint8_t highestLevel = VDLogLevelTrace;

constexpr std::array<std::string_view, 5> marks = {
    "\U0001F494\u2AF6 ", // broken heart: error
    "\U0001F49B\u2AF6 ", // yellow heart: warning
    "\U0001F49A\u2AF6 ", // green heart: info
    "\U0001F499\u2AF6 ", // blue heart: debug
    "\U0001F49C\u2AF6 ", // purple heart: trace
};

constexpr std::array<Platform::BreadcrumbLevel, 5> breadcrumbLevels = {
    Platform::BreadcrumbLevel::Error, Platform::BreadcrumbLevel::Warning, Platform::BreadcrumbLevel::Info,
    Platform::BreadcrumbLevel::Debug, Platform::BreadcrumbLevel::Info,
};

// Never destroyed: objects with static lifetimes still log while the process exits.
std::mutex &handleMutex = *new std::mutex;
std::shared_ptr<Platform::SystemLog> &handle = *new std::shared_ptr<Platform::SystemLog>;

std::once_flag firstUse;
bool breadcrumbsOn = false;

std::shared_ptr<Platform::SystemLog> currentHandle()
{
    std::lock_guard lock(handleMutex);
    return handle;
}

std::uint8_t clamped(std::uint8_t level)
{
    return level > highestLevel ? highestLevel : level;
}

} // namespace

void VDLogInitialize()
{
    VDLogInitialize(ORVELLE_CLIENT_BUNDLE_ID);
}

void VDLogInitialize(const std::string &bundleIdentifier)
{
    if (bundleIdentifier.empty())
        return;
    VDLogSetHandle(std::make_shared<Platform::SystemLog>(bundleIdentifier, "App"));
}

void VDLogSetHandle(std::shared_ptr<Platform::SystemLog> newHandle)
{
    std::lock_guard lock(handleMutex);
    handle = std::move(newHandle);
}

std::string_view VDLogMark(std::uint8_t level)
{
    return marks[clamped(level)];
}

void VDLogText(std::uint8_t level, std::string_view text)
{
    // A handle installed before the first line is kept; only an empty one is replaced by a
    // disabled log. breadcrumbsOn needs no lock, because its readers have all passed this call.
    std::call_once(firstUse, [] {
        {
            std::lock_guard lock(handleMutex);
            if (!handle)
                handle = Platform::SystemLog::disabled();
        }
        breadcrumbsOn = VDIsSystemAtLeast10_13();
    });
    level = clamped(level);
    std::string line;
    line.reserve(marks[level].size() + text.size());
    line.append(marks[level]).append(text);

    // The local copy keeps the log alive if another thread replaces the handle during the write.
    if (auto log = currentHandle(); log && log->isEnabled())
        log->write(line);

    if (breadcrumbsOn) {
        // Moves the line away, so this must stay its last use.
        Platform::CrashReporter::shared().addBreadcrumb(
            {"log", breadcrumbLevels[level], std::move(line), Platform::Date::now()});
    }
}

std::vector<Platform::LogEntry> VDRecentLogEntries(const std::optional<std::string> &subsystem,
                                                   std::int64_t seconds, std::int64_t maximum)
{
    constexpr std::int64_t largestMaximum = 5000;
    if (maximum > largestMaximum)
        maximum = largestMaximum;
    return Platform::SystemLog::recentEntries(subsystem.value_or(ORVELLE_CLIENT_BUNDLE_ID), seconds, maximum);
}
