/*
 * Finds an entry's mount id with statx or, where the kernel leaves the id out, in the fdinfo of a
 * descriptor. Both public functions share one lookup and differ in the folder they start from and
 * in following links.
 */
#include "Platform/System/MountId.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Platform::MountId {

namespace {

// A kernel older than statx's mount id (5.8) still shows it with each open descriptor.
bool fromDescriptorInfo(int fd, struct statx &info)
{
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
    for (std::string field; in >> field;) {
        if (field == "mnt_id:" && in >> info.stx_mnt_id) {
            // Marks the id as filled in, just as statx itself would have.
            info.stx_mask |= STATX_MNT_ID;
            return true;
        }
    }
    errno = ENOSYS;
    return false;
}

bool lookUp(int folder, const std::string &name, int flags, struct statx &info)
{
    // Without this flag an empty name is an error; with it, the descriptor itself is looked at.
    if (name.empty())
        flags |= AT_EMPTY_PATH;
    if (statx(folder, name.c_str(), flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_MNT_ID, &info) != 0)
        return false;
    if (info.stx_mask & STATX_MNT_ID)
        return true;
    if (name.empty())
        return fromDescriptorInfo(folder, info);
    const int nofollow = (flags & AT_SYMLINK_NOFOLLOW) ? O_NOFOLLOW : 0;
    // O_PATH needs no read permission on the item and, with O_NOFOLLOW, opens a link itself.
    const int opened = openat(folder, name.c_str(), O_PATH | O_CLOEXEC | nofollow);
    if (opened < 0)
        return false;
    // The mount is that of what was looked at only while the name still leads there.
    struct statx again {};
    const bool same =
        statx(opened, "", AT_EMPTY_PATH, STATX_INO, &again) == 0 && again.stx_ino == info.stx_ino;
    const bool known = same && fromDescriptorInfo(opened, info);
    // close may change errno, so the value is kept; EAGAIN tells that the name could not be
    // confirmed to lead to the same inode.
    const int saved = same ? errno : EAGAIN;
    close(opened);
    errno = saved;
    return known;
}

} // namespace

bool look(int folder, const std::string &name, struct statx &info)
{
    return lookUp(folder, name, AT_SYMLINK_NOFOLLOW, info);
}

std::optional<std::uint64_t> of(const std::filesystem::path &path)
{
    struct statx info {};
    // An empty path is refused first, as the lookup would take it for the current folder.
    if (path.empty() || !lookUp(AT_FDCWD, path.string(), 0, info))
        return std::nullopt;
    return info.stx_mnt_id;
}

} // namespace Platform::MountId
