#include "Platform/UI/PictureDecoder.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <mutex>
#include <system_error>

namespace Platform {

namespace {

bool withinCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits)
{
    return width > 0 && height > 0 && width <= limits.maximumSide && height <= limits.maximumSide &&
           width * height <= limits.maximumPixels;
}

bool withinCaps(const PictureHeader &header, const PictureLimits &limits)
{
    return withinCaps(header.width, header.height, limits) &&
           std::uint64_t(header.width) * header.height * std::uint64_t(std::max(header.scans, 1)) <=
               limits.maximumScanPixels;
}

struct SizeCheck {
    const PictureLimits *limits;
    int fitSide = 0; // a drawing made to fit a square of that many pixels
    bool tooLarge = false;
};

void sizePrepared(GdkPixbufLoader *loader, int width, int height, gpointer data)
{
    auto *check = static_cast<SizeCheck *>(data);
    if (check->fitSide > 0) {
        const double scale = double(check->fitSide) / std::max({width, height, 1});
        // A drawing of no size of its own fills the square.
        gdk_pixbuf_loader_set_size(loader, width > 0 ? std::max(1, int(width * scale + 0.5)) : check->fitSide,
                                   height > 0 ? std::max(1, int(height * scale + 0.5)) : check->fitSide);
        return;
    }
    if (withinCaps(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0)), *check->limits))
        return;
    // A size of nothing makes every loader stop before it allocates the pixels.
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The loaders leave the pixels they never reach (a file cut short, an interlaced pass that
// never came) as the allocator gave them: cleared, they show as transparent, never as
// whatever the process's memory held.
void areaPrepared(GdkPixbufLoader *loader, gpointer)
{
    if (GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
        gdk_pixbuf_fill(pixbuf, 0);
}

// Bytes go to the loader a piece at a time, so that the time bound is looked at often: small
// pieces, as a few bytes of deflated PNG rows make a megabyte of pixels, and a JPEG's cut at
// each scan, as the loader draws every pixel again for each scan a piece completes. The GIF
// loader decodes all of its frame's data again after every piece, and moves what is left of a
// piece after each of its blocks: its pieces are few, and no larger than that moving allows.
struct Pieces {
    std::size_t bytes = 16 * 1024;
    bool cutAtScans = false;
};

Pieces piecesFor(PictureHeader::Kind kind)
{
    switch (kind) {
    case PictureHeader::Kind::Jpeg:
        return {16 * 1024, true};
    case PictureHeader::Kind::Gif:
        return {256 * 1024, false};
    case PictureHeader::Kind::Png:
        break;
    }
    return {};
}

std::size_t pieceEnd(std::string_view data, std::size_t at, const Pieces &pieces)
{
    const std::size_t end = std::min(at + pieces.bytes, data.size());
    if (!pieces.cutAtScans)
        return end;
    const std::size_t scan = data.find("\xFF\xDA", at);
    return scan == std::string_view::npos ? end : std::min(end, scan + 2);
}

// Runs the named loader over the bytes within the limits; nullptr when it fails, proves larger
// than the caps or runs past the time bound. The loaders of drawn icons hand over their pixels
// whole, once drawn: they are not cleared then.
DecodedPixbuf runLoader(const char *loaderName, std::string_view data, const Pieces &pieces, int fitSide,
                        bool wholeAtOnce, const PictureLimits &limits)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type(loaderName, nullptr);
    if (!loader)
        return nullptr;
    SizeCheck check{&limits, fitSide};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    if (!wholeAtOnce)
        g_signal_connect(loader, "area-prepared", G_CALLBACK(areaPrepared), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limits.maximumTime;
    bool written = true;
    for (std::size_t at = 0; written && at < data.size();) {
        const std::size_t end = pieceEnd(data, at, pieces);
        written = !check.tooLarge && std::chrono::steady_clock::now() < deadline &&
                  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(data.data() + at),
                                          end - at, nullptr);
        at = end;
    }
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    // A decode that ran past the bound is abandoned, however little was left.
    const bool inTime = std::chrono::steady_clock::now() < deadline;
    DecodedPixbuf decoded;
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixels must be what the header announced: the caps were held to that.
    if (written && closed && inTime && !check.tooLarge && pixbuf &&
        withinCaps(std::uint64_t(gdk_pixbuf_get_width(pixbuf)), std::uint64_t(gdk_pixbuf_get_height(pixbuf)),
                   limits))
        decoded.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    g_object_unref(loader);
    return decoded;
}

std::string_view withoutLeadingSpace(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const auto first = bytes.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : bytes.substr(first);
}

// An XPM's values line ("width height colours characters-per-pixel"), within the caps: its
// loader takes the pixels before it tells their size.
bool isXpmWithinCaps(std::string_view bytes, const PictureLimits &limits)
{
    const auto quote = bytes.find('"');
    if (quote == std::string_view::npos)
        return false;
    const std::string values(bytes.substr(quote + 1, bytes.find('"', quote + 1) - quote - 1));
    unsigned long width = 0, height = 0, colours = 0, characters = 0;
    return std::sscanf(values.c_str(), "%lu %lu %lu %lu", &width, &height, &colours, &characters) == 4 &&
           withinCaps(width, height, limits);
}

std::mutex logMutex;
PictureRefusalLog refusalLog;

} // namespace

std::string_view describe(PictureRefusal refusal)
{
    switch (refusal) {
    case PictureRefusal::Empty:
        return "empty";
    case PictureRefusal::TooManyBytes:
        return "too many bytes";
    case PictureRefusal::UnknownFormat:
        return "not a whole PNG, JPEG or GIF picture";
    case PictureRefusal::TooLarge:
        return "larger than the picture size cap";
    case PictureRefusal::Undecodable:
        return "undecodable";
    }
    return "refused";
}

CheckedPicture checkPicture(std::string_view bytes, const PictureLimits &limits)
{
    if (bytes.empty())
        return {std::nullopt, PictureRefusal::Empty};
    if (bytes.size() > limits.maximumBytes)
        return {std::nullopt, PictureRefusal::TooManyBytes};
    auto header = readPictureHeader(bytes);
    if (!header)
        return {std::nullopt, PictureRefusal::UnknownFormat};
    if (!withinCaps(*header, limits))
        return {std::nullopt, PictureRefusal::TooLarge};
    return {std::move(header), PictureRefusal::Undecodable};
}

void PixbufRelease::operator()(GdkPixbuf *pixbuf) const
{
    g_object_unref(pixbuf);
}

DecodedPixbuf decodeCheckedPicture(const PictureHeader &header, const PictureLimits &limits)
{
    if (!withinCaps(header, limits))
        return nullptr;
    return runLoader(header.loaderName(), header.bytes, piecesFor(header.kind), 0, false, limits);
}

std::optional<std::string> readPictureFile(const std::filesystem::path &file, const PictureLimits &limits)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in)
        return std::nullopt;
    if (size > limits.maximumBytes) {
        logPictureRefusal(file.string(), PictureRefusal::TooManyBytes);
        return std::nullopt;
    }
    // No more than the size read: a file that grows meanwhile stays within the limit.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

DrawnIconKind drawnIconKind(std::string_view bytes)
{
    const std::string_view start = withoutLeadingSpace(bytes);
    if (start.starts_with("/* XPM */"))
        return DrawnIconKind::Xpm;
    // An SVG's root element comes after its XML declaration, doctype and comments, if any.
    if (start.starts_with("<") && start.substr(0, 64 * 1024).find("<svg") != std::string_view::npos)
        return DrawnIconKind::Svg;
    return DrawnIconKind::None;
}

std::optional<DecodedPixbuf> decodeDrawnIcon(std::string_view bytes, int side, const PictureLimits &limits)
{
    const DrawnIconKind kind = drawnIconKind(bytes);
    if (kind == DrawnIconKind::None)
        return std::nullopt;
    const bool xpm = kind == DrawnIconKind::Xpm;
    const bool svg = kind == DrawnIconKind::Svg;
    if (bytes.size() > limits.maximumBytes || (xpm && !isXpmWithinCaps(withoutLeadingSpace(bytes), limits)) ||
        (svg && !withinCaps(std::uint64_t(std::max(side, 0)), std::uint64_t(std::max(side, 0)), limits)))
        return DecodedPixbuf();
    return runLoader(xpm ? "xpm" : "svg", bytes, Pieces{}, xpm ? 0 : side, true, limits);
}

void setPictureRefusalLog(PictureRefusalLog log)
{
    std::lock_guard lock(logMutex);
    refusalLog = std::move(log);
}

void logPictureRefusal(std::string_view source, PictureRefusal refusal)
{
    PictureRefusalLog log;
    {
        std::lock_guard lock(logMutex);
        log = refusalLog;
    }
    if (log)
        log(source, describe(refusal));
}

} // namespace Platform
