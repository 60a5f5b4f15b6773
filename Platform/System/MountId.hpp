#pragma once
// Which mount an entry lies on, told by the kernel's mount id. A device number does not tell:
// a bind mount of the same disk shares its device, and on an overlay whose layers lie on two
// file systems without inode numbers of its own (xino=off) every file reports a device other
// than its folder's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace Platform::MountId {

// What the entry `name` of the open folder `folder` is, not followed (the folder itself for an
// empty name): statx's basic facts, with stx_mnt_id set whatever the kernel's statx reports.
// False (errno set) when it cannot be looked at.
bool look(int folder, const std::string &name, struct statx &info);

// The mount of what the path names, links followed; nullopt when it cannot be looked at.
std::optional<std::uint64_t> of(const std::filesystem::path &path);

} // namespace Platform::MountId
