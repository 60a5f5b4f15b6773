#pragma once
// The one way pictures from outside (the store's box shots, badges and avatar, news, a game's
// own icon) become pixels: only PNG, JPEG and a GIF's first frame, known by their first
// bytes; the size their header announces is held to a cap before any pixel memory is taken;
// each is decoded in time and memory that grow with its bytes and its pixels (a PNG by
// gdk-pixbuf's loader a piece at a time, a JPEG by libjpeg, a GIF's frame by GifDecoder.hpp),
// and given up once it proves larger than announced or runs past a time bound, which is looked
// at while it decodes. Blocking; any thread.

#include "Platform/UI/PictureHeader.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _GdkPixbuf GdkPixbuf;

namespace Platform {

struct PictureLimits {
    // A full-screen picture on a large display, with room to spare: 64 MiB of pixels.
    std::uint64_t maximumPixels = 4096ull * 4096ull;
    // Well inside cairo's 32,767 pixels, also when drawn at twice or three times the size.
    std::uint32_t maximumSide = 8192;
    // A progressive JPEG's passes over its pixels, all scans together: about ten scans of
    // the largest picture, more of smaller ones.
    std::uint64_t maximumScanPixels = 16ull * 4096ull * 4096ull;
    // A JPEG of several scans keeps the coefficients of all its colours until the last one: no
    // more memory than the largest picture's pixels take (so a progressive grey or YCbCr 4:2:0
    // picture of the largest size, a CMYK one of half as many pixels).
    std::uint64_t maximumCoefficientBytes = 4ull * 4096ull * 4096ull;
    // The encoded picture: a file or a server's answer.
    std::size_t maximumBytes = 16u << 20;
    // A decode still going then is abandoned.
    std::chrono::milliseconds maximumTime = std::chrono::seconds(10);
};

enum class PictureRefusal {
    Empty,
    TooManyBytes,  // the encoding alone is over the byte limit
    UnknownFormat, // not PNG, JPEG or GIF, a header that cannot be read, or a file cut short
    TooLarge,      // the header announces more than the caps (pixels, or a JPEG's passes over them or memory)
    Undecodable,   // damaged, larger than announced, or too slow to decode
};

// Why, in a few words, for the log.
std::string_view describe(PictureRefusal refusal);

struct CheckedPicture {
    std::optional<PictureHeader> header; // set when the picture may be decoded
    PictureRefusal refusal = PictureRefusal::UnknownFormat;
};

// Reads the header only: cheap, takes no pixel memory.
CheckedPicture checkPicture(std::string_view bytes, const PictureLimits &limits = {});

// Whether pixels of that size are within the caps.
bool withinPictureCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits);

struct PixbufRelease {
    void operator()(GdkPixbuf *pixbuf) const;
};
using DecodedPixbuf = std::unique_ptr<GdkPixbuf, PixbufRelease>;

// Decodes a checked picture; nullptr when it turns out damaged, larger than its header said
// or slower than the limit allows.
DecodedPixbuf decodeCheckedPicture(const PictureHeader &header, const PictureLimits &limits = {});
// A JPEG's pixels at 1/2, 1/4 or 1/8 of its size (rounded up), made without those of the
// whole; nullptr for any other kind of picture, and as decodeCheckedPicture.
DecodedPixbuf decodeReducedJpeg(const PictureHeader &header, int reduction, const PictureLimits &limits = {});

// A picture file's bytes; nullopt when it is no regular file, cannot be read or holds more than
// the byte limit (refused and logged under the file's name).
std::optional<std::string> readPictureFile(const std::filesystem::path &file, const PictureLimits &limits = {});

// A program's own icon file, never a picture from outside, may also be an SVG (drawn by
// librsvg to fit a square of `side` pixels) or an XPM, read under the same limits.
enum class DrawnIconKind { None, Svg, Xpm };
DrawnIconKind drawnIconKind(std::string_view bytes);
// nullopt when the bytes are neither; nullptr when they are refused or undecodable. librsvg
// draws the whole picture at once and cannot be stopped: the time bound is only looked at
// afterwards (IconDrawer.hpp draws an SVG in a program of its own).
std::optional<DecodedPixbuf> decodeDrawnIcon(std::string_view bytes, int side,
                                             const PictureLimits &limits = {});

// Where refusals are told: the program's own log, handed down at wiring (nothing is told
// before). `source` names the picture (its address or file) and comes from outside.
using PictureRefusalLog = std::function<void(std::string_view source, std::string_view why)>;
void setPictureRefusalLog(PictureRefusalLog log);
void logPictureRefusal(std::string_view source, PictureRefusal refusal);

} // namespace Platform
