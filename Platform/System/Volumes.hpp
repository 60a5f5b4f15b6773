#pragma once
// The volume (mount) holding a path: its mount point, a display name, free space and the
// read-only and network tests.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class Volumes {
  public:
    static constexpr const char *domain = "Volumes";

    struct Mount {
        std::string mountPoint;
        std::string source;         // device or remote share
        std::string fileSystemType; // "ext4", "nfs4", ...
    };

    // The mount that holds the path (symbolic links resolved), from /proc/self/mountinfo.
    static std::optional<Mount> mountOf(const std::string &path);
    // The same over the given mountinfo text, for a path that is already resolved.
    static std::optional<Mount> mountIn(const std::string &mountinfo, const std::string &resolvedPath);

    // The name shown for the volume holding the path: the last component of its mount point,
    // "Filesystem root" for "/"; "" when the path is empty or the lookup fails.
    static std::string displayName(const std::string &path);

    // Bytes available to this user on the file system holding the path.
    static std::optional<std::uint64_t> freeBytes(const std::string &path, Error *error = nullptr);

    static bool isReadOnly(const std::string &path);
    // The file system is a network one (GIO's "filesystem::remote").
    static bool isNetworkVolume(const std::string &path);
};

} // namespace Platform
