/*
 * Sets up the helper's crash handler and later hands waiting reports to a background sender.
 * OVLInitCrashReporting has to run first, because its success sets the flag without which
 * OVLSendPendingCrashReports does nothing. Both take the folder from OVLCrashReportFolder, so
 * reports are looked for where they were written.
 */
#include "Client/Helper/OVLCrashReporting.hpp"

#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDCrashReportSetup.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLStoreSite.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"

namespace {

constexpr const char *kDisableSwitch = "VDDebugDisableCrashReports";

// The fallback applies only when the bundle or the key is missing; a value that is present but
// empty is returned as it is.
std::string infoString(const char *key, const char *fallback)
{
    if (auto bundle = Platform::Bundle::mainBundle())
        if (auto value = bundle->stringForKey(key))
            return *value;
    return fallback;
}

// Stays false when the debug switch is set or the handler could not be installed, which turns
// sending off too.
bool enabled = false;

} // namespace

std::string OVLCrashReleaseName(const std::string &bundleVersion)
{
    return "Helper Build " + bundleVersion;
}

std::filesystem::path OVLCrashReportFolder()
{
    return Platform::StandardFolders::cacheHome() / OVLHelperBundleIdentifier / "Crash Reports";
}

void OVLInitCrashReporting(Platform::UserDefaults &defaults)
{
    if (defaults.boolForKey(kDisableSwitch)) {
        VDLog(VDLogLevelInfo, "Crash reporting is disabled");
        return;
    }
    const VDCrashReportSetup setup{
        OVLCrashReportFolder(), OVLCrashReleaseName(infoString("CFBundleVersion", "0")), OVLCrashBreadcrumbs};
    enabled = VDInstallCrashReportHandler(setup);
    if (!enabled)
        VDLog(VDLogLevelError, "Cannot make the crash report folder {}", setup.folder.string());
}

void OVLSendPendingCrashReports(Platform::UserDefaults &defaults)
{
    if (!enabled || !VDCrashReportsWaiting(OVLCrashReportFolder()))
        return;
    const auto address = OVLReadStoreWebSite(defaults);
    const auto site = address ? OVLStoreSite::fromAddress(*address) : std::nullopt;
    const auto url =
        site ? site->urlForPath(infoString("OVLCrashReportAddress", "/api/crash-reports")) : std::nullopt;
    // Without a URL the function returns before touching the reports, so a later call can still
    // send them.
    if (!url) {
        VDLog(VDLogLevelWarning, "Crash reports wait: the store's address is not known");
        return;
    }
    const auto key = defaults.stringForKey(OVLCrashReportKeySetting);
    // An empty setting counts as unset and gives way to the bundle's key.
    VDSendCrashReportsInBackground(OVLCrashReportFolder(), *url,
                                   key && !key->empty() ? *key : infoString("OVLCrashReportKey", ""));
}
