#pragma once
// What a picture from outside claims to be, read from its own first bytes (never from its name
// or a server's type): a PNG, a JPEG or a GIF, with the size its header announces. Anything
// else (SVG, BMP, TIFF, icons...) is no such picture. A GIF is cut after its first frame, a PNG
// keeps only the chunks its pixels need at the lengths they need, and a JPEG with more scans
// than any real picture needs is refused, so that the memory and work of decoding follow from
// the announced size alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct PictureHeader {
    enum class Kind { Png, Jpeg, Gif };
    Kind kind;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The bytes to decode: the whole file, a PNG without the chunks its pixels do not need,
    // or a GIF up to its first frame and a trailer.
    std::string bytes;
    // A JPEG's scans: each one is another pass over every pixel.
    int scans = 1;
    // A JPEG of more than one scan keeps the coefficients of all its colours for the whole
    // picture until its last scan: this many bytes of them.
    std::uint64_t coefficientBytes = 0;
};

// A progressive JPEG needs about ten scans; each one is another pass over every pixel.
inline constexpr int maximumJpegScans = 64;

// nullopt for bytes that are none of the three kinds, whose header is damaged, or a PNG or a
// GIF's first frame cut short.
std::optional<PictureHeader> readPictureHeader(std::string_view bytes);

// A Mac icon file ("icns") holds the same picture at several sizes, the larger ones as PNG
// files: the largest of those, or nullopt when the bytes are no icon file or hold no PNG.
std::optional<std::string_view> largestPngInIcon(std::string_view bytes);

} // namespace Platform
