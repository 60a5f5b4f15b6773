#pragma once
// Extracts an archive or ISO image with libarchive into a folder, keeping permissions and
// symbolic links as links. No entry can land outside the folder: absolute names, ".."
// and paths through links are refused entry by entry, and device nodes are never made.

#include "Platform/Core/Error.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

class ArchiveExtractor {
  public:
    static constexpr const char *domain = "ArchiveExtractor";
    // Error codes of the extraction.
    enum Code { Damaged = 1, WriteFailed, LimitExceeded, Cancelled };

    struct Options {
        // Stop with LimitExceeded before the files' sizes add up to more than this (0: no
        // limit).
        std::uint64_t byteLimit = 0;
        // Checked between blocks; set, the extraction stops with Cancelled.
        const std::atomic<bool> *cancelled = nullptr;
        // On any failure, delete every item this extraction created.
        bool removeWrittenOnFailure = false;
        // Any entry that would be refused or skipped (escaping name, path through a link,
        // a link pointing out of the folder, a device) fails the whole extraction, for
        // archives that must arrive whole or not at all.
        bool refuseUnsafeEntries = false;
    };

    // The destination folder must exist. Hostile entries are refused and skipped (logged);
    // any other entry that cannot be written, a damaged or unreadable archive, the byte
    // limit and a cancel end the extraction with an error.
    static std::optional<Error> extract(const std::string &archivePath,
                                        const std::filesystem::path &destination);
    static std::optional<Error> extract(const std::string &archivePath,
                                        const std::filesystem::path &destination, const Options &options);

    // True when a link at entryPath (relative to the folder) pointing to target stays inside
    // the folder: the target is relative and never climbs above the folder's top.
    static bool linkStaysInside(const std::string &entryPath, const std::string &target);
};

} // namespace Platform
