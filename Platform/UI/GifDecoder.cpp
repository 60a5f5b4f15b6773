#include "Platform/UI/GifDecoder.hpp"

#include "Platform/UI/PictureBytes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <optional>
#include <string_view>

namespace Platform {

namespace {

using namespace PictureBytes;

constexpr int tableSize = 4096; // codes of at most 12 bits
// Codes read between two looks at the time, also when they make no pixel.
constexpr unsigned codesBetweenLooks = 1u << 16;

// A colour table of 256 entries, black past the colours the file gives.
using Colours = std::array<unsigned char, 256 * 3>;

// Reads `count` colours at `at`; false when the bytes end first.
bool readColours(std::string_view bytes, std::size_t &at, unsigned count, Colours &colours)
{
    if (at + std::size_t(count) * 3 > bytes.size())
        return false;
    std::copy_n(bytes.data() + at, count * 3, colours.begin());
    at += std::size_t(count) * 3;
    return true;
}

// The codes of a frame, of the width asked, from the bytes of its sub-blocks where they lie.
class CodeReader {
  public:
    CodeReader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at), blockEnd_(at) {}

    // nullopt at the end of the data.
    std::optional<unsigned> next(int width)
    {
        while (held_ < width) {
            if (at_ == blockEnd_) {
                if (at_ >= bytes_.size() || byteAt(bytes_, at_) == 0)
                    return std::nullopt;
                blockEnd_ = std::min(bytes_.size(), at_ + 1 + byteAt(bytes_, at_));
                ++at_;
                continue;
            }
            bits_ |= std::uint32_t(byteAt(bytes_, at_++)) << held_;
            held_ += 8;
        }
        const unsigned code = bits_ & ((1u << width) - 1);
        bits_ >>= width;
        held_ -= width;
        return code;
    }

  private:
    std::string_view bytes_;
    std::size_t at_;
    std::size_t blockEnd_;
    std::uint32_t bits_ = 0;
    int held_ = 0;
};

// Where the frame's colour indexes go: along its rows (an interlaced frame's in four passes),
// onto the picture at the frame's place, cut to the picture, the transparent index left out.
class FramePainter {
  public:
    FramePainter(GdkPixbuf *picture, const Colours &colours, int transparent, unsigned left, unsigned top,
                 unsigned width, unsigned height, bool interlaced)
        : pixels_(gdk_pixbuf_get_pixels(picture)),
          stride_(static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture))),
          pictureWidth_(unsigned(gdk_pixbuf_get_width(picture))),
          pictureHeight_(unsigned(gdk_pixbuf_get_height(picture))), colours_(colours), transparent_(transparent),
          left_(left), top_(top), width_(width), height_(height), interlaced_(interlaced)
    {
    }

    bool full() const { return rowsDone_ >= height_ || width_ == 0; }
    // Rows finished so far.
    unsigned rowsDone() const { return rowsDone_; }

    void paint(unsigned index)
    {
        const unsigned x = left_ + column_;
        const unsigned y = top_ + row_;
        if (int(index) != transparent_ && x < pictureWidth_ && y < pictureHeight_) {
            unsigned char *pixel = pixels_ + std::size_t(y) * stride_ + std::size_t(x) * 4;
            std::copy_n(colours_.begin() + index * 3, 3, pixel);
            pixel[3] = 0xFF;
        }
        if (++column_ == width_) {
            column_ = 0;
            ++rowsDone_;
            nextRow();
        }
    }

  private:
    void nextRow()
    {
        if (!interlaced_) {
            ++row_;
            return;
        }
        // Every eighth row from the first, every eighth from the fifth, every fourth from the
        // third, every second from the second.
        static constexpr unsigned firstRows[] = {0, 4, 2, 1};
        static constexpr unsigned steps[] = {8, 8, 4, 2};
        row_ += steps[pass_];
        while (row_ >= height_ && pass_ < 3)
            row_ = firstRows[++pass_];
    }

    unsigned char *pixels_;
    std::size_t stride_;
    unsigned pictureWidth_;
    unsigned pictureHeight_;
    const Colours &colours_;
    int transparent_;
    unsigned left_, top_, width_, height_;
    bool interlaced_;
    unsigned column_ = 0, row_ = 0, pass_ = 0, rowsDone_ = 0;
};

// GIF's LZW: each code names a string of indexes, the table of them growing by one string for
// each code read, codes one bit wider each time the table fills their width. Paints the strings
// until the frame is full, the data or its end code comes, or a code names no string yet (the
// rest stays transparent); false when the deadline passes first.
bool decodeCodes(CodeReader &codes, int minimumCodeSize, FramePainter &painter,
                 std::chrono::steady_clock::time_point deadline)
{
    const unsigned clear = 1u << minimumCodeSize;
    const unsigned end = clear + 1;
    std::array<std::uint16_t, tableSize> prefix{};
    std::array<std::uint8_t, tableSize> suffix{};
    std::array<std::uint8_t, tableSize> first{};
    std::array<std::uint16_t, tableSize> length{};
    for (unsigned code = 0; code < clear; ++code) {
        suffix[code] = first[code] = std::uint8_t(code);
        length[code] = 1;
    }
    std::array<std::uint8_t, tableSize> string{};
    unsigned next = end + 1;
    int width = minimumCodeSize + 1;
    int previous = -1; // none after a clear code
    unsigned codesRead = 0;
    unsigned rowsAtLastLook = 0;
    while (!painter.full()) {
        if (++codesRead % codesBetweenLooks == 0 || painter.rowsDone() != rowsAtLastLook) {
            rowsAtLastLook = painter.rowsDone();
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        const auto code = codes.next(width);
        if (!code || *code == end)
            return true;
        if (*code == clear) {
            next = end + 1;
            width = minimumCodeSize + 1;
            previous = -1;
            continue;
        }
        if (previous < 0) {
            // After a clear code, a colour index.
            if (*code >= clear)
                return true;
        } else if (*code > next) {
            return true;
        } else if (next < tableSize) {
            // The previous code's string and the first index of this one's: for the code about to
            // be made, the previous string's own first index.
            prefix[next] = std::uint16_t(previous);
            suffix[next] = *code < next ? first[*code] : first[previous];
            first[next] = first[previous];
            length[next] = std::uint16_t(length[previous] + 1);
            if (++next == (1u << width) && width < 12)
                ++width;
        }
        unsigned at = length[*code];
        for (unsigned c = *code; at > 0; c = prefix[c])
            string[--at] = suffix[c];
        for (unsigned i = 0; i < length[*code] && !painter.full(); ++i)
            painter.paint(string[i]);
        previous = int(*code);
    }
    return true;
}

} // namespace

DecodedPixbuf decodeGifFrame(const PictureHeader &header, std::chrono::steady_clock::time_point deadline)
{
    const std::string_view bytes = header.bytes;
    if (bytes.size() < 13)
        return nullptr;
    // The logical screen's size: the header announces the frame's when it is larger, and the
    // caps were held to that.
    const unsigned screenWidth = littleEndian16(bytes, 6);
    const unsigned screenHeight = littleEndian16(bytes, 8);
    if (screenWidth == 0 || screenHeight == 0 || screenWidth > header.width || screenHeight > header.height)
        return nullptr;
    std::size_t at = 13;
    Colours global{}, local{};
    const unsigned screenFlags = byteAt(bytes, 10);
    const bool hasGlobal = screenFlags & 0x80;
    if (hasGlobal && !readColours(bytes, at, 2u << (screenFlags & 7), global))
        return nullptr;
    int transparent = -1;
    while (at < bytes.size() && byteAt(bytes, at) == 0x21) {
        // An extension: its label, then sub-blocks. A graphic control's first one says whether
        // the frame has a transparent index.
        if (at + 2 >= bytes.size())
            return nullptr;
        const unsigned label = byteAt(bytes, at + 1);
        at += 2;
        if (label == 0xF9 && byteAt(bytes, at) >= 4 && at + 4 < bytes.size())
            transparent = byteAt(bytes, at + 1) & 1 ? int(byteAt(bytes, at + 4)) : -1;
        if (!skipSubBlocks(bytes, at))
            return nullptr;
    }
    if (at + 11 > bytes.size() || byteAt(bytes, at) != 0x2C)
        return nullptr;
    const unsigned left = littleEndian16(bytes, at + 1);
    const unsigned top = littleEndian16(bytes, at + 3);
    const unsigned width = littleEndian16(bytes, at + 5);
    const unsigned height = littleEndian16(bytes, at + 7);
    const unsigned frameFlags = byteAt(bytes, at + 9);
    at += 10;
    const bool hasLocal = frameFlags & 0x80;
    if (hasLocal && !readColours(bytes, at, 2u << (frameFlags & 7), local))
        return nullptr;
    if ((!hasLocal && !hasGlobal) || at >= bytes.size())
        return nullptr;
    const int minimumCodeSize = int(byteAt(bytes, at++));
    if (minimumCodeSize < 1 || minimumCodeSize > 11)
        return nullptr;

    DecodedPixbuf picture(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, int(screenWidth), int(screenHeight)));
    if (!picture)
        return nullptr;
    std::memset(gdk_pixbuf_get_pixels(picture.get()), 0, gdk_pixbuf_get_byte_length(picture.get()));
    FramePainter painter(picture.get(), hasLocal ? local : global, transparent, left, top, width, height,
                         frameFlags & 0x40);
    CodeReader codes(bytes, at);
    if (!decodeCodes(codes, minimumCodeSize, painter, deadline))
        return nullptr;
    return picture;
}

} // namespace Platform
