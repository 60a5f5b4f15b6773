#pragma once
// Total size in bytes of a folder tree: one lstat per entry, links counted as themselves and
// never followed, entries of file systems that report no type examined with lstat.

#include <cstdint>
#include <string>

std::uint64_t VDFastFolderSize(const std::string &path);
