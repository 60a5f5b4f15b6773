/*
 * Reads up to the first 4096 bytes of an executable and returns the CPU types its header names.
 * The magic number selects between ELF, fat Mach-O and thin Mach-O, and with it the byte order for
 * the fields that follow. ELF machine numbers are translated to Mach-O types, while Mach-O values
 * are returned as stored. A missing, very short or unrecognised file gives an empty list.
 */
#include "Platform/System/ExecutableArchitectures.hpp"

#include <array>
#include <cstring>
#include <fstream>

namespace Platform {

namespace {

std::uint32_t bigEndian32(const unsigned char *bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
}

std::uint32_t littleEndian32(const unsigned char *bytes)
{
    return (std::uint32_t(bytes[3]) << 24) | (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[1]) << 8) | bytes[0];
}

// The class matters as well as the machine: x86-64 code in a 32-bit ELF file counts as i386, and
// AArch64 code in one as arm.
std::uint32_t fromElfMachine(unsigned machine, bool is64)
{
    switch (machine) {
    case 3: // EM_386
        return ExecutableArchitectures::i386;
    case 62: // EM_X86_64
        return is64 ? ExecutableArchitectures::x86_64 : ExecutableArchitectures::i386;
    case 40: // EM_ARM
        return ExecutableArchitectures::arm;
    case 183: // EM_AARCH64
        return is64 ? ExecutableArchitectures::arm64 : ExecutableArchitectures::arm;
    case 20: // EM_PPC
        return ExecutableArchitectures::ppc;
    default:
        return machine;
    }
}

} // namespace

std::vector<std::uint32_t> ExecutableArchitectures::of(const std::string &executablePath)
{
    std::ifstream file(executablePath, std::ios::binary);
    std::array<unsigned char, 4096> header{};
    file.read(reinterpret_cast<char *>(header.data()), header.size());
    const auto size = static_cast<std::size_t>(file.gcount());
    if (size < 8)
        return {};
    const unsigned char *bytes = header.data();

    if (std::memcmp(bytes, "\x7f" "ELF", 4) == 0 && size >= 20) {
        const bool is64 = bytes[4] == 2;
        const bool little = bytes[5] == 1;
        // The machine field is two bytes at offset 18, in the file's own byte order. Little-endian
        // 3e 00 gives 62, which in a 64-bit file becomes 0x01000007.
        const unsigned machine = little ? (bytes[18] | (bytes[19] << 8)) : ((bytes[18] << 8) | bytes[19]);
        return {fromElfMachine(machine, is64)};
    }
    const std::uint32_t magicBig = bigEndian32(bytes);
    if (magicBig == 0xcafebabe || magicBig == 0xcafebabf) { // fat, big-endian
        const std::uint32_t count = bigEndian32(bytes + 4);
        const std::size_t entrySize = magicBig == 0xcafebabe ? 20 : 32;
        // Java class files share the magic; they carry a version where the count would be.
        if (count == 0 || count > 32)
            return {};
        std::vector<std::uint32_t> result;
        // Entry i must end within the bytes read: two 20-byte entries need 48. A truncated table
        // yields just its complete entries.
        for (std::uint32_t i = 0; i < count && 8 + (i + 1) * entrySize <= size; ++i)
            result.push_back(bigEndian32(bytes + 8 + i * entrySize));
        return result;
    }
    if (magicBig == 0xfeedface || magicBig == 0xfeedfacf)
        return {bigEndian32(bytes + 4)};
    // A little-endian thin file stores its magic reversed, so cf fa ed fe reads as 0xfeedfacf
    // here, and the CPU type after it needs the same order.
    const std::uint32_t magicLittle = littleEndian32(bytes);
    if (magicLittle == 0xfeedface || magicLittle == 0xfeedfacf)
        return {littleEndian32(bytes + 4)};
    return {};
}

} // namespace Platform
