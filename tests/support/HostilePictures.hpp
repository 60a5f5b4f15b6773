#pragma once
// Pictures as a hostile server would send them, made by the tests themselves: real files of
// sizes past cairo's limit, headers that announce more pixels than they hold, formats the
// client does not take, files cut short, chunks, codes, scans and markers of any length or
// count, and drawings that take minutes to draw.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <initializer_list>
#include <jpeglib.h>
#include <map>
#include <string>
#include <utility>
#include <vector>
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
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), static_cast<uInt>(bytes.size())));
}

inline void putBigEndian32(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A PNG chunk: its length, type, data and checksum.
inline std::string pngChunk(const std::string &type, const std::string &data)
{
    std::string chunk(4, '\0');
    putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    chunk += type + data + std::string(4, '\0');
    putBigEndian32(chunk, chunk.size() - 4, pngCrc32(chunk.substr(4, chunk.size() - 8)));
    return chunk;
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
    const std::string chunk = pngChunk(type, data);
    std::string chunks;
    for (int i = 0; i < count; ++i)
        chunks += chunk;
    return png.insert(33, chunks);
}

// The bytes deflated as far as they go.
inline std::string deflated(const std::string &bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(bytes.data()),
              uLong(bytes.size()), Z_BEST_COMPRESSION);
    packed.resize(size);
    return packed;
}

// `inflated` bytes deflated as far as they go (to about a thousandth): compressed text.
inline std::string deflatedText(std::size_t inflated)
{
    return deflated(std::string(inflated, 'a'));
}

// A PNG of the colour type (0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA) and a bit depth
// of 8 whose rows are the bytes given (each without its filter byte), with the chunks given
// (type and data) between its header and its data.
inline std::string pngOfRows(std::uint32_t width, std::uint32_t height, int colourType, const std::string &rows,
                             const std::vector<std::pair<std::string, std::string>> &chunks = {})
{
    std::string header(13, '\0');
    putBigEndian32(header, 0, width);
    putBigEndian32(header, 4, height);
    header[8] = 8;
    header[9] = static_cast<char>(colourType);
    std::string filtered;
    const std::size_t rowBytes = height ? rows.size() / height : 0;
    for (std::uint32_t y = 0; y < height; ++y)
        filtered += '\0' + rows.substr(y * rowBytes, rowBytes);
    std::string png = "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", header);
    for (const auto &[type, data] : chunks)
        png += pngChunk(type, data);
    return png + pngChunk("IDAT", deflated(filtered)) + pngChunk("IEND", "");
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

// The codes of GIF's LZW for the colour indexes, in sub-blocks of 255 bytes and their end: a
// table of strings seen, cleared when full, codes as wide as the table needs.
inline std::string gifImageData(const std::vector<std::uint8_t> &indexes, int codeSize)
{
    const int clear = 1 << codeSize;
    int width = codeSize + 1;
    int next = clear + 2;
    // The string of a code followed by an index, by its code and that index; a new generation
    // forgets them all at once.
    std::vector<std::uint32_t> generationOf(4096u * 256u, 0);
    std::vector<std::uint16_t> codeOf(4096u * 256u);
    std::uint32_t generation = 1;
    std::string packed;
    std::uint32_t bits = 0;
    int held = 0;
    const auto put = [&](int code) {
        bits |= std::uint32_t(code) << held;
        for (held += width; held >= 8; held -= 8, bits >>= 8)
            packed += static_cast<char>(bits & 0xff);
    };
    put(clear);
    int prefix = -1;
    for (const std::uint8_t index : indexes) {
        if (prefix < 0) {
            prefix = index;
            continue;
        }
        const std::uint32_t key = std::uint32_t(prefix) << 8 | index;
        if (generationOf[key] == generation) {
            prefix = codeOf[key];
            continue;
        }
        put(prefix);
        if (next < 4096) {
            generationOf[key] = generation;
            codeOf[key] = static_cast<std::uint16_t>(next++);
            if (next > (1 << width) && width < 12)
                ++width;
        } else {
            put(clear);
            ++generation;
            next = clear + 2;
            width = codeSize + 1;
        }
        prefix = index;
    }
    if (prefix >= 0)
        put(prefix);
    put(clear + 1);
    if (held > 0)
        packed += static_cast<char>(bits & 0xff);
    std::string blocks;
    for (std::size_t at = 0; at < packed.size(); at += 255) {
        const std::string block = packed.substr(at, 255);
        blocks += static_cast<char>(block.size());
        blocks += block;
    }
    return blocks + '\0';
}

// Where a GIF's one frame lies on its logical screen, and how it is given.
struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0; // 0: the screen's
    std::uint16_t height = 0;
    bool interlaced = false;   // its rows in four passes (the indexes given in that order)
    int transparent = -1;      // the index a graphic control extension names transparent
    bool localColours = false; // its palette given with the frame rather than for the screen
};

// A GIF of a screen of that size and one frame of those colour indexes over a grey palette of
// 2^codeSize entries (darkest first; reversed when given with the frame), whose data goes on
// after its pixels with `extraBytes` more (sub-blocks no decoder needs).
inline std::string gifOf(std::uint16_t screenWidth, std::uint16_t screenHeight, GifFrame frame,
                         const std::vector<std::uint8_t> &indexes, int codeSize = 8, std::size_t extraBytes = 0)
{
    const auto little16 = [](std::uint16_t value) { return std::string{char(value & 0xff), char(value >> 8)}; };
    std::string palette;
    for (int i = 0; i < (1 << codeSize); ++i) {
        const int shade = i * 255 / ((1 << codeSize) - 1);
        palette += std::string(3, static_cast<char>(frame.localColours ? 255 - shade : shade));
    }
    const char tableSize = char(codeSize - 1);
    std::string bytes = "GIF89a" + little16(screenWidth) + little16(screenHeight) +
                        char(frame.localColours ? 0 : 0x80 | tableSize) + std::string(2, '\0');
    if (!frame.localColours)
        bytes += palette;
    if (frame.transparent >= 0)
        bytes += {0x21, char(0xF9), 4, 1, 0, 0, char(frame.transparent), 0};
    bytes += char(0x2C) + little16(frame.left) + little16(frame.top) + little16(frame.width ? frame.width : screenWidth) +
             little16(frame.height ? frame.height : screenHeight) +
             char((frame.interlaced ? 0x40 : 0) | (frame.localColours ? 0x80 | tableSize : 0));
    if (frame.localColours)
        bytes += palette;
    bytes += char(codeSize);
    std::string data = gifImageData(indexes, codeSize);
    data.pop_back();
    for (std::size_t left = extraBytes; left > 0;) {
        const std::size_t block = std::min<std::size_t>(left, 255);
        data += static_cast<char>(block);
        data += std::string(block, '\x5a');
        left -= std::min(left, block + 1);
    }
    return bytes + data + '\0' + ';';
}

inline std::string gifOfIndexes(std::uint16_t width, std::uint16_t height, const std::vector<std::uint8_t> &indexes,
                                int codeSize = 8, std::size_t extraBytes = 0)
{
    return gifOf(width, height, {}, indexes, codeSize, extraBytes);
}

// Colour indexes below 2^bits, random but for a seed: pixels LZW cannot make smaller.
inline std::vector<std::uint8_t> noiseIndexes(std::size_t count, int bits, std::uint32_t seed = 7)
{
    std::vector<std::uint8_t> indexes(count);
    for (auto &index : indexes) {
        seed = seed * 1664525u + 1013904223u;
        index = static_cast<std::uint8_t>((seed >> 24) & ((1u << bits) - 1));
    }
    return indexes;
}

// A JPEG of squares of two shades, grey (1 component) or CMYK (4), of that size in `scans` scans:
// one makes a sequential JPEG; more a progressive one, the DC coefficients of every component
// first, then one more coefficient of one component per scan, in the order an encoder writes them.
inline std::string jpegOfSquares(int width, int height, int scans = 1, int components = 1)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> script(std::size_t(scans), jpeg_scan_info{components, {0, 1, 2, 3}, 0, 0, 0, 0});
    for (int i = 1; i < scans; ++i) {
        auto &scan = script[std::size_t(i)];
        scan.comps_in_scan = 1;
        scan.component_index[0] = (i - 1) % components;
        scan.Ss = scan.Se = (i - 1) / components + 1;
    }
    if (scans > 1) {
        info.scan_info = script.data();
        info.num_scans = scans;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * std::size_t(components));
    for (int y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < row.size(); ++x)
            row[x] = JSAMPLE((int(x) / components / 64 + y / 64) % 2 ? 0x40 : 0xC0);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char *>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// The JPEG with a marker segment (APPn, COM...) of that data right after its start.
inline std::string jpegWithMarker(std::string jpeg, unsigned char marker, const std::string &data)
{
    std::string segment = {'\xFF', static_cast<char>(marker), static_cast<char>((data.size() + 2) >> 8),
                           static_cast<char>((data.size() + 2) & 0xff)};
    return jpeg.insert(2, segment + data);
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
