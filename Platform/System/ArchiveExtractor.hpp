#pragma once
// Extracts an archive or ISO image with libarchive into a folder, keeping permissions and
// symbolic links as links. No entry can land outside the folder: absolute names, ".."
// and paths through links are refused entry by entry, and device nodes are never made.

#include "Platform/Core/Error.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

class ArchiveExtractor {
public:
    struct Options {
        // Any entry that would be refused or skipped (escaping name, path through a link,
        // a link pointing out of the folder, a device) fails the whole extraction, for
        // archives that must arrive whole or not at all.
        bool refuseUnsafeEntries = false;
    };

    // The destination folder must exist. Refused entries are skipped, not fatal, unless
    // the options say otherwise; a damaged or unreadable archive is.
    static std::optional<Error> extract(const std::string &archivePath, const std::filesystem::path &destination,
                                        Options options);
    static std::optional<Error> extract(const std::string &archivePath, const std::filesystem::path &destination)
    {
        return extract(archivePath, destination, Options{});
    }

    // True when a link at entryPath (relative to the folder) pointing to target stays inside
    // the folder: the target is relative and never climbs above the folder's top.
    static bool linkStaysInside(const std::string &entryPath, const std::string &target);
};

} // namespace Platform
