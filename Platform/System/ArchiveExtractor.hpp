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
    // The destination folder must exist. Refused entries are skipped, not fatal; a
    // damaged or unreadable archive is.
    static std::optional<Error> extract(const std::string &archivePath, const std::filesystem::path &destination);
};

} // namespace Platform
