/*
 * Recognises a disk image or archive by magic bytes at fixed offsets, and reads the volume label
 * of an ISO 9660 image. Both readers fetch small blocks through readAt and compare them through
 * hasAt, so a file too short for a signature simply doesn't match it. Detection goes from the
 * file's tail to its head and then to the volume descriptors, and the first match wins. The
 * resulting kind then selects the extractor and a printable name.
 */
#include "Platform/System/DiskImageFormat.hpp"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace Platform {

namespace {

constexpr std::size_t isoSector = 2048;
constexpr std::size_t isoDescriptorStart = 16 * isoSector; // 0x8000

// Returns fewer bytes than asked when the file ends early. The clear() matters: a short read
// leaves the stream in a failed state, and later reads on it would fail too.
std::vector<char> readAt(std::ifstream &file, std::uint64_t offset, std::size_t count)
{
    std::vector<char> bytes(count);
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

bool hasAt(const std::vector<char> &bytes, std::size_t offset, const char *magic, std::size_t length)
{
    return bytes.size() >= offset + length && std::memcmp(bytes.data() + offset, magic, length) == 0;
}

} // namespace

// The tail is tested before the head, so a file with a UDIF trailer is UDIF whatever its first
// bytes look like.
DiskImageFormat::Kind DiskImageFormat::detect(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return Kind::Unknown;
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(file.tellg());

    // UDIF keeps its "koly" block in the last 512 bytes.
    if (size >= 512 && hasAt(readAt(file, size - 512, 4), 0, "koly", 4))
        return Kind::UDIF;

    const auto head = readAt(file, 0, 4096);
    if (hasAt(head, 0, "xar!", 4))
        return Kind::Xar;
    if (hasAt(head, 0, "PK\x03\x04", 4) || hasAt(head, 0, "PK\x05\x06", 4))
        return Kind::Zip;
    if (hasAt(head, 257, "ustar", 5))
        return Kind::Tar;
    if (hasAt(head, 0, "070701", 6) || hasAt(head, 0, "070702", 6) || hasAt(head, 0, "070707", 6) ||
        hasAt(head, 0, "\xc7\x71", 2) || hasAt(head, 0, "\x71\xc7", 2))
        return Kind::Cpio;
    // The xz magic is split into two literals because the 7 would otherwise be read as part of the
    // hex escape.
    if (hasAt(head, 0, "\x1f\x8b", 2) || hasAt(head, 0, "BZh", 3) || hasAt(head, 0, "\xfd" "7zXZ\0", 6) ||
        hasAt(head, 0, "\x28\xb5\x2f\xfd", 4))
        return Kind::Compressed;
    if (hasAt(head, 32, "NXSB", 4))
        return Kind::APFS;
    if (hasAt(head, 1024, "H+", 2) || hasAt(head, 1024, "HX", 2) || hasAt(head, 1024, "BD", 2))
        return Kind::HFS;

    // The volume descriptors: "CD001" for ISO 9660 (also the bridge part of ISO+UDF
    // images), "BEA01"/"NSR0x" for the UDF recognition sequence.
    bool udf = false;
    // Sector 0 is read at 32768, sector 1 at 34816. An NSR mark is only remembered, since a CD001
    // in a later sector still makes the image ISO 9660. A short read means the file has ended.
    for (std::size_t sector = 0; sector < 16; ++sector) {
        const auto descriptor = readAt(file, isoDescriptorStart + sector * isoSector, 8);
        if (hasAt(descriptor, 1, "CD001", 5))
            return Kind::ISO9660;
        if (hasAt(descriptor, 1, "NSR02", 5) || hasAt(descriptor, 1, "NSR03", 5))
            udf = true;
        if (descriptor.size() < 6)
            break;
    }
    return udf ? Kind::UDF : Kind::Unknown;
}

bool DiskImageFormat::readByLibarchive(Kind kind)
{
    switch (kind) {
    case Kind::ISO9660:
    case Kind::Tar:
    case Kind::Zip:
    case Kind::Cpio:
    case Kind::Xar:
    case Kind::Compressed:
        return true;
    default:
        return false;
    }
}

std::string DiskImageFormat::isoVolumeLabel(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    const auto descriptor = readAt(file, isoDescriptorStart, 72);
    // Type 1 is the primary volume descriptor; the volume identifier is bytes 40..71.
    if (!hasAt(descriptor, 0, "\x01" "CD001", 6) || descriptor.size() < 72)
        return {};
    std::string label(descriptor.data() + 40, 32);
    // The explicit length 2 puts the NUL into the trimmed set. "GAME" padded with 28 spaces gives
    // end 3 and keeps four characters; an all-blank field gives npos and becomes empty.
    const auto end = label.find_last_not_of(" \0", std::string::npos, 2);
    label.erase(end == std::string::npos ? 0 : end + 1);
    const auto begin = label.find_first_not_of(' ');
    return begin == std::string::npos ? std::string() : label.substr(begin);
}

const char *DiskImageFormat::name(Kind kind)
{
    switch (kind) {
    case Kind::ISO9660: return "ISO 9660";
    case Kind::UDF: return "UDF";
    case Kind::UDIF: return "UDIF";
    case Kind::HFS: return "HFS";
    case Kind::APFS: return "APFS";
    case Kind::Tar: return "tar";
    case Kind::Zip: return "zip";
    case Kind::Cpio: return "cpio";
    case Kind::Xar: return "xar";
    case Kind::Compressed: return "compressed archive";
    case Kind::Unknown: break;
    }
    return "unknown";
}

} // namespace Platform
