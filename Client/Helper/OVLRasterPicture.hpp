#pragma once
// What a news picture claims to be, read from its own first bytes (never from its name or
// the server's type): a PNG, a JPEG or a GIF, with the size its header announces. Anything
// else (SVG, BMP, TIFF, icons...) is no news picture. A GIF is cut after its first frame, and
// a JPEG with more scans than any real picture needs is refused, so that the work of decoding
// follows from the announced size alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct OVLRasterPicture {
    enum class Kind { Png, Jpeg, Gif };
    Kind kind;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The bytes to decode: the whole file, or a GIF up to its first frame and a trailer.
    std::string bytes;

    // The gdk-pixbuf loader that reads the kind, and only it.
    const char *loaderName() const;
};

// A progressive JPEG needs about ten scans; each one is another pass over every pixel.
inline constexpr int OVLMaximumJpegScans = 64;

// nullopt for bytes that are none of the three kinds, or whose header is damaged.
std::optional<OVLRasterPicture> OVLReadRasterPicture(std::string_view bytes);
