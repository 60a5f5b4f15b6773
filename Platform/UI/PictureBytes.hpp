#pragma once
// Reading a picture file's fields: bytes, numbers of either order, and GIF's data sub-blocks.
// The caller has made sure the bytes are there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Platform::PictureBytes {

inline unsigned char byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

inline std::uint32_t bigEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(byteAt(bytes, at)) << 8 | byteAt(bytes, at + 1);
}

inline std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

inline std::uint32_t littleEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(byteAt(bytes, at + 1)) << 8 | byteAt(bytes, at);
}

// Moves past GIF data sub-blocks (a length byte, that many bytes, up to a length of 0); false
// when the bytes end first.
inline bool skipSubBlocks(std::string_view bytes, std::size_t &at)
{
    while (at < bytes.size()) {
        const unsigned length = byteAt(bytes, at++);
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

} // namespace Platform::PictureBytes
