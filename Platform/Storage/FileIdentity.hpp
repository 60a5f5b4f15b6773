#pragma once
// What tells a file apart from one replaced or rewritten since it was looked at: a rename over
// it gives another inode, a write in place another size or time, and the change time is the
// kernel's own, which no program can set back.

#include <optional>
#include <string>

struct stat;

namespace Platform {

struct FileIdentity {
    unsigned long long device = 0, inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0, modifiedNanoseconds = 0;
    long long changedSeconds = 0, changedNanoseconds = 0;
    unsigned mode = 0;

    bool operator==(const FileIdentity &) const = default;
    bool isRegularFile() const;

    static FileIdentity of(const struct stat &info);
    // Of the path itself, not following a link; nullopt when it cannot be looked at.
    static std::optional<FileIdentity> ofPath(const std::string &path);
};

} // namespace Platform
