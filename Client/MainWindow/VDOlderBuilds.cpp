/*
 * Finds installed copies of the client that are older than the running one and, if the user
 * agrees, moves them to the Trash. The search without arguments supplies the running version and
 * the application folders to the other overload, which does the filtering. Its list is meant for
 * VDOfferToTrashOlderBuilds, which checks neither versions nor permissions again. The moving
 * happens in the alert's callback, not before the offer returns.
 */
#include "Client/MainWindow/VDOlderBuilds.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/AppRegistry.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"

#include <filesystem>
#include <unistd.h>

namespace {

constexpr const char *kSuppressionKey = "RemindMoveOldBuildsToTrashSOC";

bool userCanRemove(const std::string &path)
{
    // Moving a bundle away changes its parent folder, so both must be writable. The path must not
    // end in a slash, or parent_path() would give the bundle itself.
    const auto parent = std::filesystem::path(path).parent_path();
    return ::access(path.c_str(), W_OK) == 0 && ::access(parent.c_str(), W_OK) == 0;
}

std::string alertText(const std::string &key)
{
    return Platform::localizedString(key, "VDAlerts");
}

} // namespace

std::vector<std::string> VDFindOlderBuilds()
{
    const auto running = Platform::Bundle::mainBundle();
    const auto version = running ? running->version() : std::nullopt;
    // An unknown running version becomes an empty string, for which the overload finds nothing.
    return VDFindOlderBuilds(version.value_or(""), NSWorkspaceEx::applicationRoots());
}

std::vector<std::string> VDFindOlderBuilds(const std::string &runningVersion,
                                           const std::vector<std::string> &roots)
{
    std::vector<std::string> older;
    if (runningVersion.empty())
        return older;
    for (const auto &path : Platform::AppRegistry(roots).bundlePathsForIdentifier(ORVELLE_CLIENT_BUNDLE_ID)) {
        const auto bundle = Platform::Bundle::open(path);
        const auto version = bundle ? bundle->version() : std::nullopt;
        // A copy that can't be opened or names no version can't be shown to be older, so it is
        // left alone.
        if (!version || version->empty())
            continue;
        // Only strictly older copies pass. An equal version compares as 0 and is skipped, which
        // also keeps the running copy off the list.
        if (VDVersionComparator::defaultComparator().compareVersion(runningVersion, *version) <= 0)
            continue;
        if (!userCanRemove(path)) {
            VDLog(VDLogLevelInfo, "Older copy {} is not the user's to remove", path);
            continue;
        }
        older.push_back(path);
    }
    return older;
}

void VDOfferToTrashOlderBuilds(const std::vector<std::string> &paths, Gtk::Window *window)
{
    if (paths.empty())
        return;
    // Read before the alert, which is handed the same key: by the time the answer arrives, the
    // value may have changed.
    const bool decidedBefore =
        !Platform::UserDefaults::standardUserDefaults().objectForKey(kSuppressionKey).isNull();
    // The callback keeps its own copy of the paths, but only a bare pointer to the window, which
    // must therefore outlive the alert.
    Extensions::showWithTitle(
        alertText("Move older versions of the Orvelle app to the Trash?"),
        alertText(
            "One or more older copies of this software were found on your computer. We recommend that you "
            "always run the latest version of the Orvelle software."),
        alertText("Move to Trash"), alertText("Do Not Move"), {}, kSuppressionKey, nullptr,
        Extensions::VDAlertStyleInformational, window, [paths, decidedBefore, window](std::int64_t answer) {
            if (answer != 1000)
                return;
            std::optional<Platform::Error> failure;
            // One failure doesn't stop the rest, and a later error replaces an earlier one: if the
            // first and third of three paths fail, the third's error is kept.
            for (const auto &path : paths) {
                Platform::Error error;
                if (!Platform::Trash::trashItem(path, nullptr, &error))
                    failure = error;
            }
            // With a choice already stored before this offer, no result message follows.
            if (decidedBefore)
                return;
            if (failure)
                Extensions::showWithError(failure, Extensions::VDAlertStyleWarning, window);
            else
                Extensions::showWithTitle(
                    alertText("Move to Trash complete."),
                    alertText("All older versions of the Orvelle app have been moved to the Trash."),
                    Extensions::VDAlertStyleInformational);
        });
}
