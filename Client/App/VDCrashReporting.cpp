/*
 * Turns crash reporting on at launch, keeps the report's user line current and hands waiting
 * reports to a background sender. VDInitCrashReporting sets the `enabled` flag that the user and
 * sending functions test first, so until it has run they return without doing anything. The
 * handler and the sender both take their folder from VDCrashReportFolder, which is how reports
 * written in one run are found in the next.
 */
#include "Client/App/VDCrashReporting.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDCrashReportSetup.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserIdentity.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/CrashReportSender.hpp"
#include "Platform/System/CrashReportWriter.hpp"

#include <atomic>
#include <fmt/format.h>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Starts false and is set only by VDInitCrashReporting; atomic, so a read from another thread is
// well defined.
std::atomic<bool> enabled{false};

std::string infoString(const char *key, const char *fallback)
{
    if (auto bundle = Platform::Bundle::mainBundle())
        if (auto value = bundle->stringForKey(key))
            return *value;
    return fallback;
}

} // namespace

// The major number is dropped and the patch padded to three digits: "2.7" gives "App Build 7000"
// and "3" gives "App Build 0000". A patch above 999 is not cut, so "2.7.1000" gives "App Build
// 71000". atoi reads a patch without leading digits as 0.
std::string VDCrashReleaseName(const std::string &version)
{
    std::vector<std::string> parts;
    std::stringstream stream(version);
    for (std::string part; std::getline(stream, part, '.');)
        parts.push_back(part);
    const std::string minor = parts.size() > 1 ? parts[1] : "0";
    const int patch = parts.size() > 2 ? std::atoi(parts[2].c_str()) : 0;
    return fmt::format("App Build {}{:03d}", minor, patch);
}

std::filesystem::path VDCrashReportFolder()
{
    // Without a cache folder the reports go below /tmp.
    const auto cache = VDConfigurationManager::sharedManager().webKitCacheDirectory();
    return std::filesystem::path(cache.value_or("/tmp")) / "Crash Reports";
}

bool VDCrashReportingEnabled()
{
    return enabled;
}

void VDInitCrashReporting()
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(VDDebugDisableCrashReports)) {
        VDLog(VDLogLevelInfo, "Crash reporting is disabled");
        return;
    }
    // Must come before the VDSetCrashReportUser call below, which returns at once while the flag
    // is false. It is set even when the preference keeps the handler from being installed.
    enabled = true;
    const bool admin = VDIsAdminUser();
    if (defaults.boolForKey(VDAutoSendFeedbackReportKey)) {
        const VDCrashReportSetup setup{VDCrashReportFolder(), VDCrashReleaseName(ORVELLE_VERSION_STRING), 200};
        if (VDInstallCrashReportHandler(setup))
            VDLog(VDLogLevelInfo, "Crash reporting initialised");
        else
            VDLog(VDLogLevelError, "Cannot make the crash report folder {}", setup.folder.string());
    }
    VDSetCrashReportUser(std::nullopt, std::nullopt);
    const bool crashed = VDCrashReportsWaiting(VDCrashReportFolder());
    VDLog(VDLogLevelInfo, "Crashed last run: {}", crashed ? 1 : 0);
    VDLog(VDLogLevelInfo, "IsAdmin: {}", admin ? 1 : 0);
}

std::optional<std::string> VDCrashReportUserLine(const std::string &machineIdentity,
                                                 const std::optional<std::string> &userID,
                                                 const std::optional<std::string> &displayName)
{
    // With no machine identity there is no line at all, and VDSetCrashReportUser then leaves the
    // writer's earlier user as it was.
    if (machineIdentity.empty())
        return std::nullopt;
    auto orNotLoggedIn = [](const std::optional<std::string> &text) {
        return text && !text->empty() ? *text : std::string("not logged in");
    };
    return fmt::format("id={} username={} name={}", machineIdentity, orNotLoggedIn(userID),
                       orNotLoggedIn(displayName));
}

void VDSetCrashReportUser(const std::optional<std::string> &userID,
                          const std::optional<std::string> &displayName)
{
    if (!enabled)
        return;
    if (auto line = VDCrashReportUserLine(VDUserIdentity::userIdentity(), userID, displayName))
        Platform::CrashReportWriter::setUser(*line);
}

std::string VDCrashReportAddress()
{
    const std::string address = infoString("OVLCrashReportAddress", "/api/crash-reports");
    if (address.starts_with("http://") || address.starts_with("https://"))
        return address;
    // Slashes at the base's end are dropped and one is added only if the address lacks it, so
    // "base//" with "x/y" becomes "base/x/y".
    std::string base = VDEndpoints::current()->storeBase;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + (address.starts_with("/") ? "" : "/") + address;
}

void VDSendPendingCrashReports()
{
    // The preference is read again here, so turning it off after launch also stops the sending.
    if (!enabled || !Platform::UserDefaults::standardUserDefaults().boolForKey(VDAutoSendFeedbackReportKey))
        return;
    VDSendCrashReportsInBackground(VDCrashReportFolder(), VDCrashReportAddress(),
                                   infoString("OVLCrashReportKey", ""));
}
