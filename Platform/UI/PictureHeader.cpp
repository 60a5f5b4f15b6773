#include "Platform/UI/PictureHeader.hpp"

#include "Platform/UI/PictureBytes.hpp"

#include <algorithm>
#include <utility>

namespace Platform {

namespace {

using namespace PictureBytes;

// The longest a PNG's transparency chunk may be for its colour type: one grey value, one RGB
// colour, or one value per palette colour; nothing in a picture with its own alpha.
std::uint32_t longestTransparency(unsigned char colourType, std::uint32_t paletteColours)
{
    switch (colourType) {
    case 0:
        return 2;
    case 2:
        return 6;
    case 3:
        return paletteColours;
    default:
        return 0;
    }
}

std::optional<PictureHeader> readPng(std::string_view bytes)
{
    // Signature, then chunks: length, type, data and checksum. The IHDR chunk comes first
    // (length 13: width, height, bit depth, colour type...); a whole file ends with its IEND
    // chunk (the loader itself takes a file cut short without a word). The loader keeps a chunk
    // whole before it reads it, whatever its length, and takes it again for each piece it is
    // given: only the chunks the pixels need are kept, at the lengths they need. The rest
    // (compressed text, colour profiles, suggested palettes, chunks of other programs, a
    // transparency longer than the palette) changes no pixel.
    if (bytes.size() < 24 || bigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    PictureHeader picture{PictureHeader::Kind::Png, bigEndian32(bytes, 16), bigEndian32(bytes, 20), {}, 1};
    const unsigned char colourType = byteAt(bytes, 25);
    std::uint32_t paletteColours = 0;
    bool transparencyKept = false;
    picture.bytes.append(bytes.substr(0, 8));
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = bigEndian32(bytes, at);
        if (length > bytes.size() - at - 12)
            return std::nullopt;
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view chunk = bytes.substr(at, std::size_t(length) + 12);
        at += chunk.size();
        if (type == "IHDR") {
            if (at != 33)
                return std::nullopt; // a second header
            picture.bytes.append(chunk);
        } else if (type == "IDAT") {
            picture.bytes.append(chunk);
        } else if (type == "PLTE") {
            // At most 256 colours, which only a palette picture's pixels need.
            if (colourType != 3 || paletteColours)
                continue;
            if (length == 0 || length % 3 || length > 256 * 3)
                return std::nullopt;
            paletteColours = length / 3;
            picture.bytes.append(chunk);
        } else if (type == "tRNS") {
            if (!transparencyKept && length > 0 && length <= longestTransparency(colourType, paletteColours)) {
                transparencyKept = true;
                picture.bytes.append(chunk);
            }
        } else if (type == "IEND") {
            // Its data, if any, is read by no loader.
            picture.bytes.append(std::string_view("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
            return picture;
        } else if (!(type[0] & 0x20)) {
            return std::nullopt; // a critical chunk no loader knows
        }
    }
    return std::nullopt;
}

bool isFrameHeader(unsigned char marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressive(unsigned char frameMarker)
{
    return frameMarker == 0xC2 || frameMarker == 0xC6 || frameMarker == 0xCA || frameMarker == 0xCE;
}

// The coefficients of every component for the whole picture, as the decoder keeps them for a
// picture of more than one scan: 64 of two bytes for each block of 8 x 8 samples, the blocks of
// a component rounded up to whole groups of its sampling factors. `frame` is the frame header's
// data: precision, height, width, the count of components, then three bytes for each.
std::uint64_t coefficientBytesOf(std::string_view frame)
{
    const std::uint64_t height = bigEndian16(frame, 1);
    const std::uint64_t width = bigEndian16(frame, 3);
    const std::size_t components = std::min<std::size_t>(byteAt(frame, 5), (frame.size() - 6) / 3);
    const auto factorsOf = [&](std::size_t component) {
        const unsigned char factors = byteAt(frame, 6 + 3 * component + 1);
        return std::pair<std::uint64_t, std::uint64_t>(std::max(factors >> 4, 1), std::max(factors & 15, 1));
    };
    std::uint64_t widest = 1, tallest = 1;
    for (std::size_t c = 0; c < components; ++c) {
        widest = std::max(widest, factorsOf(c).first);
        tallest = std::max(tallest, factorsOf(c).second);
    }
    const auto roundedUp = [](std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; };
    std::uint64_t bytes = 0;
    for (std::size_t c = 0; c < components; ++c) {
        const auto [across, down] = factorsOf(c);
        const std::uint64_t blocksAcross = roundedUp((width * across + widest * 8 - 1) / (widest * 8), across);
        const std::uint64_t blocksDown = roundedUp((height * down + tallest * 8 - 1) / (tallest * 8), down);
        bytes += blocksAcross * blocksDown * 64 * 2;
    }
    return bytes;
}

std::optional<PictureHeader> readJpeg(std::string_view bytes)
{
    std::optional<PictureHeader> picture;
    bool progressive = false;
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
            if (length < 8)
                return std::nullopt;
            picture = PictureHeader{PictureHeader::Kind::Jpeg, bigEndian16(bytes, at + 5),
                                    bigEndian16(bytes, at + 3), std::string(bytes), 1};
            picture->coefficientBytes = coefficientBytesOf(bytes.substr(at + 2, length - 2));
            progressive = isProgressive(marker);
        }
        at += length;
    }
    // Inside the coded data a 0xFF byte is always followed by 0 or a restart marker, so each
    // FF DA left is the start of a scan. Looked for by its DA, which fill bytes (FF) do not hold.
    picture->scans = 0;
    for (std::size_t found = bytes.find('\xDA', at + 1); found != std::string_view::npos;
         found = bytes.find('\xDA', found + 1))
        if (byteAt(bytes, found - 1) == 0xFF && ++picture->scans > maximumJpegScans)
            return std::nullopt;
    // A picture of one scan is decoded as it is read, without its coefficients kept.
    if (!progressive && picture->scans <= 1)
        picture->coefficientBytes = 0;
    return picture;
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
            picture.bytes.reserve(at + 1);
            picture.bytes.append(bytes.substr(0, at)).push_back('\x3B');
            return picture;
        } else {
            return std::nullopt; // the trailer before any frame, or damage
        }
    }
    return std::nullopt;
}

} // namespace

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
