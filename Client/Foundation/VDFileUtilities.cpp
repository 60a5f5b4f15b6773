#include "Client/Foundation/VDFileUtilities.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/DirectoryWalker.hpp"
#include "Platform/System/Trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>

int VDMoveToTrash(const std::string &path)
{
    std::string expanded = path;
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

namespace {

void addOwnerWrite(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || (st.st_mode & S_IWUSR))
        return;
    // AT_SYMLINK_NOFOLLOW: an entry swapped for a link since the lstat is refused, not followed.
    fchmodat(AT_FDCWD, path.c_str(), (st.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

} // namespace

void VDMakeTreeWritable(const std::string &folder)
{
    using Walker = Platform::DirectoryWalker;
    Walker::walk(
        folder,
        [](const Walker::Entry &entry) {
            if (entry.kind == Walker::Kind::File)
                addOwnerWrite(entry.path);
            return Walker::Action::Continue;
        },
        [](const std::string &, int) { return true; },
        [&folder](const std::string &path) {
            if (path != folder)
                addOwnerWrite(path);
        });
}
