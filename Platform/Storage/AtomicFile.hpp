#pragma once
// Whole-file reads and crash-safe whole-file writes: a reader sees the old contents or the
// new ones, never a mix, and after a successful write the new contents survive a power cut.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace Platform::AtomicFile {

// Errors have the domain "AtomicFile", the errno value as code, and "path" and "errno" in
// their user info.
inline constexpr const char *errorDomain = "AtomicFile";

// Writes a temporary file in the same folder, flushes it to disk, renames it over path and
// flushes the folder. The file gets exactly `mode` (0600 for private files).
Result<void> writeFile(const std::filesystem::path &path, std::string_view bytes, mode_t mode = 0644);
Result<void> writeFile(const std::filesystem::path &path, const Data &bytes, mode_t mode = 0644);

// A file over maximumBytes is refused (EFBIG) without being read whole.
Result<Data> readFile(const std::filesystem::path &path, std::uint64_t maximumBytes = UINT64_MAX);

// True for the error of a file that does not exist (as against one that could not be read).
bool isNotFound(const Error &error);

} // namespace Platform::AtomicFile
