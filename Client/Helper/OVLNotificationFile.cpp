/*
 * Writes a dictionary as a property list under a fresh name in the notifications folder, creating
 * the folder when needed. The caller gets the path, or nullopt if the folder or the file could not
 * be made.
 */
#include "Client/Helper/OVLNotificationFile.hpp"

#include "Client/Helper/OVLHelperKeys.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/SystemLog.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <glib.h>
#include <system_error>

std::filesystem::path OVLNotificationsFolder()
{
    return Platform::StandardFolders::dataHome() / OVLDataFolderName / OVLNotificationsFolderName;
}

std::optional<std::filesystem::path>
OVLWriteNotificationFile(const Platform::Dictionary &entries, const std::string &kind,
                         const std::function<void(const std::string &)> &reportFolderFailure)
{
    const std::filesystem::path folder = OVLNotificationsFolder();
    // Mode 0700 keeps the folder to the user alone.
    if (!Platform::StandardFolders::createFolderTree(folder, 0700)) {
        const std::string message = "Path Could Not Be Created: " + folder.string();
        if (reportFolderFailure)
            reportFolderFailure(message);
        else
            Platform::SystemLog(OVLHelperBundleIdentifier, "Helper").writeError(message);
        return std::nullopt;
    }
    // GLib allocates this string, so it is released with g_free once the path holds its own copy.
    gchar *unique = g_uuid_string_random();
    const std::filesystem::path path = folder / (kind + "." + unique + ".plist");
    g_free(unique);
    Platform::TreeRemoval::remove(path);
    // A failed write shows only in the nullopt; reportFolderFailure hears of folder failures
    // alone.
    if (!Platform::PropertyList::writeFile(path, Platform::Value(entries)))
        return std::nullopt;
    return path;
}
