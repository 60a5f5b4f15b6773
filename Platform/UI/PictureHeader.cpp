#include "Platform/UI/PictureHeader.hpp"

#include <algorithm>

namespace Platform {

namespace {

std::uint32_t bigEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(bytes[at])) << 8 |
           static_cast<unsigned char>(bytes[at + 1]);
}

std::uint32_t bigEndian32(std::string_view bytes, std::size_t at)
{
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

std::uint32_t littleEndian16(std::string_view bytes, std::size_t at)
{
    return std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<unsigned char>(bytes[at]);
}

unsigned char byteAt(std::string_view bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]);
}

bool isKeptPngChunk(std::string_view type)
{
    // The pixels need only these. The rest (compressed text, colour profiles, suggested
    // palettes, chunks of other programs) would be inflated and kept by the loader whatever
    // their size, beside pixels they do not change.
    return type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" || type == "IEND";
}

std::optional<PictureHeader> readPng(std::string_view bytes)
{
    // Signature, then chunks: length, type, data and checksum. The IHDR chunk comes first
    // (length 13: width, height...); a whole file ends with its IEND chunk (the loader
    // itself takes a file cut short without a word). Only the chunks the pixels need are kept.
    if (bytes.size() < 24 || bigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    PictureHeader picture{PictureHeader::Kind::Png, bigEndian32(bytes, 16), bigEndian32(bytes, 20), {}, 1};
    picture.bytes.reserve(bytes.size());
    picture.bytes.append(bytes.substr(0, 8));
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian32(bytes, at);
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view chunk = bytes.substr(at, std::size_t(length) + 12);
        if (isKeptPngChunk(type))
            picture.bytes.append(chunk);
        else if (!(type[0] & 0x20))
            return std::nullopt; // a critical chunk no loader knows
        if (type == "IEND")
            return picture;
        at += chunk.size();
    }
    return std::nullopt;
}

bool isFrameHeader(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PictureHeader> readJpeg(std::string_view bytes)
{
    std::optional<PictureHeader> picture;
    std::size_t at = 2;
    while (!picture) {
        if (at + 4 > bytes.size() || byteAt(bytes, at) != 0xFF)
            return std::nullopt;
        while (at < bytes.size() && byteAt(bytes, at) == 0xFF)
            ++at;
        if (at + 3 > bytes.size())
            return std::nullopt;
        const unsigned char marker = byteAt(bytes, at++);
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            return std::nullopt; // the picture ends or its data starts before its size is known
        const std::uint32_t length = bigEndian16(bytes, at);
        if (length < 2 || at + length > bytes.size())
            return std::nullopt;
        if (isFrameHeader(marker)) {
            if (length < 7)
                return std::nullopt;
            picture = PictureHeader{PictureHeader::Kind::Jpeg, bigEndian16(bytes, at + 5),
                                    bigEndian16(bytes, at + 3), std::string(bytes), 1};
        }
        at += length;
    }
    // Inside the coded data a 0xFF byte is always followed by 0 or a restart marker, so each
    // FF DA left is the start of a scan.
    picture->scans = 0;
    for (std::size_t found = bytes.find("\xFF\xDA", at); found != std::string_view::npos;
         found = bytes.find("\xFF\xDA", found + 2))
        if (++picture->scans > maximumJpegScans)
            return std::nullopt;
    return picture;
}

// Skips GIF data sub-blocks (a length byte, that many bytes, up to a length of 0).
bool skipSubBlocks(std::string_view bytes, std::size_t &at)
{
    while (at < bytes.size()) {
        const unsigned length = byteAt(bytes, at++);
        if (length == 0)
            return true;
        at += length;
    }
    return false;
}

std::optional<PictureHeader> readGif(std::string_view bytes)
{
    if (bytes.size() < 13)
        return std::nullopt;
    PictureHeader picture{
        PictureHeader::Kind::Gif, littleEndian16(bytes, 6), littleEndian16(bytes, 8), {}, 1};
    std::size_t at = 13;
    if (byteAt(bytes, 10) & 0x80)
        at += 3u << ((byteAt(bytes, 10) & 7) + 1);
    while (at < bytes.size()) {
        const unsigned char block = byteAt(bytes, at++);
        if (block == 0x21) { // an extension: its label, then sub-blocks
            ++at;
            if (!skipSubBlocks(bytes, at))
                return std::nullopt;
        } else if (block == 0x2C) { // the first frame: its descriptor, colours and data
            if (at + 10 > bytes.size())
                return std::nullopt;
            const std::uint32_t frameWidth = littleEndian16(bytes, at + 4);
            const std::uint32_t frameHeight = littleEndian16(bytes, at + 6);
            const unsigned char flags = byteAt(bytes, at + 8);
            at += 9;
            if (flags & 0x80)
                at += 3u << ((flags & 7) + 1);
            ++at; // the smallest code size
            if (at > bytes.size() || !skipSubBlocks(bytes, at) || at > bytes.size())
                return std::nullopt;
            // Every frame is drawn onto the picture's own size; a larger one takes more.
            picture.width = std::max(picture.width, frameWidth);
            picture.height = std::max(picture.height, frameHeight);
            picture.bytes = std::string(bytes.substr(0, at)) + '\x3B';
            return picture;
        } else {
            return std::nullopt; // the trailer before any frame, or damage
        }
    }
    return std::nullopt;
}

} // namespace

const char *PictureHeader::loaderName() const
{
    switch (kind) {
    case Kind::Png:
        return "png";
    case Kind::Jpeg:
        return "jpeg";
    case Kind::Gif:
        return "gif";
    }
    return "";
}

std::optional<PictureHeader> readPictureHeader(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1A\n"))
        return readPng(bytes);
    if (bytes.starts_with("\xFF\xD8\xFF"))
        return readJpeg(bytes);
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return readGif(bytes);
    return std::nullopt;
}

std::optional<std::string_view> largestPngInIcon(std::string_view bytes)
{
    // "icns", the file's length, then entries: a type, the entry's length (its header
    // included) and its data.
    if (bytes.size() < 8 || bytes.substr(0, 4) != "icns")
        return std::nullopt;
    const std::size_t end = std::min<std::size_t>(bytes.size(), bigEndian32(bytes, 4));
    std::optional<std::string_view> largest;
    std::uint64_t largestPixels = 0;
    for (std::size_t at = 8; at + 8 <= end;) {
        const std::uint32_t length = bigEndian32(bytes, at + 4);
        if (length < 8 || length > end - at)
            break;
        const std::string_view data = bytes.substr(at + 8, length - 8);
        if (const auto png = data.starts_with("\x89PNG\r\n\x1A\n") ? readPng(data) : std::nullopt) {
            const std::uint64_t pixels = std::uint64_t(png->width) * png->height;
            if (!largest || pixels > largestPixels) {
                largest = data;
                largestPixels = pixels;
            }
        }
        at += length;
    }
    return largest;
}

} // namespace Platform
