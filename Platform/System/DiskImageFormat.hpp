#pragma once
// Tells what a disk image holds from its bytes, never from its name: downloads named
// ".dmg" are often plain ISO images.

#include <string>

namespace Platform {

class DiskImageFormat {
public:
    enum class Kind { Unknown, ISO9660, UDF, UDIF, HFS, APFS, Tar, Zip, Cpio, Xar, Compressed };

    static Kind detect(const std::string &path);
    // Formats that libarchive extracts itself (keeping modes and links); the rest go to 7-Zip.
    static bool readByLibarchive(Kind kind);
    // The ISO 9660 volume identifier of the primary volume descriptor, trimmed; empty when
    // the file has none.
    static std::string isoVolumeLabel(const std::string &path);
    static const char *name(Kind kind);
};

} // namespace Platform
