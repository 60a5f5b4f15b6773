/*
 * Moves items to the Trash and makes folder trees writable for their owner. The first reports its
 * outcome by return value and log; the second walks the tree and ignores single failures, so a
 * caller learns of them only from its next step.
 */
#include "Client/Foundation/VDFileUtilities.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/TreeWalk.hpp"

#include <fcntl.h>
#include <sys/stat.h>

int VDMoveToTrash(const std::string &path)
{
    std::string expanded = path;
    // Only the user's own home is expanded: "~/a" keeps "/a" behind the home path, while "~name/a"
    // stays as it is.
    if (expanded == "~" || expanded.starts_with("~/"))
        expanded = Platform::StandardFolders::home().string() + expanded.substr(1);
    if (expanded.empty())
        return -1;
    Platform::Error error;
    if (Platform::Trash::trashItem(expanded, nullptr, &error)) {
        VDLog(VDLogLevelInfo, "{} moved to Trash", path);
        return 0;
    }
    VDLog(VDLogLevelInfo, "{} not moved to Trash. error = {}", path, error.localizedDescription());
    return -1;
}

void VDMakeTreeWritable(const std::string &folder, bool folderItselfToo)
{
    using Entry = Platform::TreeWalk::Entry;
    Platform::EveryEntryWalk(
        [](const Entry &entry) {
            // The mask drops the file type and keeps the permission and special bits: 0444 becomes
            // 0644.
            const mode_t mode = entry.info.stx_mode;
            // AT_SYMLINK_NOFOLLOW: an entry swapped for a link since it was looked at is refused.
            if (S_ISREG(mode) && !(mode & S_IWUSR))
                fchmodat(entry.folder, entry.name.c_str(), (mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
        },
        [folderItselfToo](const Entry &entry, int opened) {
            if ((entry.depth > 0 || folderItselfToo) && !(entry.info.stx_mode & S_IWUSR))
                fchmod(opened, (entry.info.stx_mode & 07777) | S_IWUSR);
        })
        .run(folder);
}
