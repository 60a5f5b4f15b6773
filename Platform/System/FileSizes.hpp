#pragma once
// Sizes of folder trees, measured with one lstat per entry; links are counted as themselves
// and never followed.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class FileSizes {
  public:
    static constexpr const char *domain = "FileSizes";

    // Disk space taken by everything below the folder (st_blocks × 512 of every entry, the
    // folder itself not included). A folder anywhere in the tree that cannot be read makes
    // it fail with that folder's error, so a partial sum is never passed off as the size.
    static std::optional<std::uint64_t> allocatedSize(const std::string &folder, Error *error = nullptr);

    // Sum of the byte sizes (st_size) of the files, links and folders below the folder;
    // entries that cannot be read add nothing, an unreadable folder gives 0.
    static std::uint64_t logicalSize(const std::string &folder);
};

} // namespace Platform
