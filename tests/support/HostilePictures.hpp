#pragma once
// Pictures as a hostile server would send them, made by the tests themselves: real files of
// sizes past cairo's limit, headers that announce more pixels than they hold, formats the
// client does not take, files cut short, and drawings that take minutes to draw.

#include <cstddef>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <initializer_list>
#include <string>
#include <zlib.h>

namespace OrvelleTest {

// A picture of one colour (RGBA) written by gdk-pixbuf in the format ("png", "jpeg", "tiff",
// "bmp"...); empty when it cannot write it.
inline std::string savedPicture(const char *type, int width, int height, std::uint32_t rgba = 0x3d6b99ff,
                                bool alpha = true)
{
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
    if (!pixbuf)
        return {};
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar *buffer = nullptr;
    gsize size = 0;
    const bool done = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes = done ? std::string(buffer, size) : std::string();
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

inline std::uint32_t pngCrc32(const std::string &bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A small PNG whose header (checksum and all) claims the size: a decompression bomb's face.
inline std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = savedPicture("png", 2, 2);
    putBigEndian32(bytes, 16, width);
    putBigEndian32(bytes, 20, height);
    putBigEndian32(bytes, 29, pngCrc32(bytes.substr(12, 17)));
    return bytes;
}

// The PNG with `count` chunks of the type and data after its header, each with its checksum.
inline std::string pngWithChunks(std::string png, const std::string &type, const std::string &data, int count)
{
    std::string chunk(4, '\0');
    putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += type + data + std::string(4, '\0');
    putBigEndian32(chunk, chunk.size() - 4, pngCrc32(chunk.substr(4, chunk.size() - 8)));
    std::string chunks;
    for (int i = 0; i < count; ++i)
        chunks += chunk;
    return png.insert(33, chunks);
}

// `inflated` bytes deflated as far as they go (to about a thousandth): compressed text.
inline std::string deflatedText(std::size_t inflated)
{
    const std::string text(inflated, 'a');
    uLongf size = compressBound(uLong(text.size()));
    std::string deflated(size, '\0');
    compress2(reinterpret_cast<Bytef *>(deflated.data()), &size, reinterpret_cast<const Bytef *>(text.data()),
              uLong(text.size()), Z_BEST_COMPRESSION);
    deflated.resize(size);
    return deflated;
}

// The PNG with the first bytes of its image data overwritten: whole, its header sound, but
// its checksum no longer holds.
inline std::string damagedPng(std::string png)
{
    const auto data = png.find("IDAT") + 4;
    for (std::size_t i = data; i < data + 4 && i < png.size(); ++i)
        png[i] = static_cast<char>(png[i] ^ 0x5a);
    return png;
}

// A GIF of a logical screen of that size whose frames are each one colour (1 white, 0 black)
// and of the frame size given: a few dozen bytes can declare 16384 x 16384.
inline std::string gifPicture(std::uint16_t width, std::uint16_t height, std::initializer_list<int> frames,
                              std::uint16_t frameWidth = 2, std::uint16_t frameHeight = 1)
{
    std::string bytes = "GIF89a";
    bytes += {char(width & 0xff), char(width >> 8), char(height & 0xff), char(height >> 8), char(0x80), 0, 0};
    bytes += std::string("\0\0\0\xff\xff\xff", 6);
    for (const int colour : frames) {
        bytes += {0x2C, 0, 0, 0, 0, char(frameWidth & 0xff), char(frameWidth >> 8), char(frameHeight & 0xff),
                  char(frameHeight >> 8), 0};
        // Code size 2: clear, the colour twice, end, as 3-bit codes.
        bytes += {2, 2, char(colour ? 0x4C : 0x04), 0x0A, 0};
    }
    return bytes + ';';
}

// SVG icons that librsvg draws, all at once and beyond interruption, for minutes (or until it
// crashes or runs out of memory): `count` rectangles, each blurred through a noise filter or a
// convolution of the largest kernel, or a million empty groups.
inline std::string svgOfElements(const std::string &definitions, const std::string &element, int count)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">" + definitions;
    svg.reserve(svg.size() + element.size() * std::size_t(count) + 8);
    for (int i = 0; i < count; ++i)
        svg += element;
    return svg + "</svg>\n";
}

inline std::string svgOfSlowFilters(int count)
{
    return svgOfElements("<filter id=\"f\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">"
                         "<feTurbulence baseFrequency=\"0.9\" numOctaves=\"10\"/>"
                         "<feGaussianBlur stdDeviation=\"20\"/></filter>",
                         "<rect width=\"48\" height=\"48\" filter=\"url(#f)\"/>", count);
}

inline std::string svgOfLargeConvolutions(int count)
{
    std::string kernel;
    for (int i = 0; i < 21 * 21; ++i)
        kernel += i ? " 1" : "1";
    return svgOfElements("<filter id=\"c\"><feConvolveMatrix order=\"21\" kernelMatrix=\"" + kernel +
                             "\"/></filter>",
                         "<rect width=\"48\" height=\"48\" fill=\"red\" filter=\"url(#c)\"/>", count);
}

inline std::string svgOfEmptyGroups(int count)
{
    return svgOfElements("", "<g/>", count);
}

} // namespace OrvelleTest
