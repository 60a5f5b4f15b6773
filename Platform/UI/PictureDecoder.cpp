#include "Platform/UI/PictureDecoder.hpp"

#include "Platform/UI/GifDecoder.hpp"
#include "Platform/UI/JpegDecoder.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

bool withinCaps(const PictureHeader &header, const PictureLimits &limits)
{
    return withinPictureCaps(header.width, header.height, limits) &&
           std::uint64_t(header.width) * header.height * std::uint64_t(std::max(header.scans, 1)) <=
               limits.maximumScanPixels &&
           header.coefficientBytes <= limits.maximumCoefficientBytes;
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
    if (withinPictureCaps(std::uint64_t(std::max(width, 0)), std::uint64_t(std::max(height, 0)), *check->limits))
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
        std::memset(gdk_pixbuf_get_pixels(pixbuf), 0, gdk_pixbuf_get_byte_length(pixbuf));
}

// A PNG's bytes go to its loader a piece at a time, so that the time bound is looked at often:
// small pieces, as a few bytes of deflated rows make a megabyte of pixels. The loaders of drawn
// icons take them all at once, and hand over their pixels whole, once drawn: they are not
// cleared then. Runs the named loader over the bytes within the limits; nullptr when it fails,
// proves larger than the caps or runs past the deadline.
constexpr std::size_t pieceBytes = 16 * 1024;

DecodedPixbuf runLoader(const char *loaderName, std::string_view data, int fitSide, bool wholeAtOnce,
                        const PictureLimits &limits, std::chrono::steady_clock::time_point deadline)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type(loaderName, nullptr);
    if (!loader)
        return nullptr;
    SizeCheck check{&limits, fitSide};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    if (!wholeAtOnce)
        g_signal_connect(loader, "area-prepared", G_CALLBACK(areaPrepared), nullptr);
    const std::size_t piece = wholeAtOnce ? data.size() : pieceBytes;
    bool written = true;
    for (std::size_t at = 0; written && at < data.size(); at += piece)
        written = !check.tooLarge && std::chrono::steady_clock::now() < deadline &&
                  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(data.data() + at),
                                          std::min(piece, data.size() - at), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    DecodedPixbuf decoded;
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (written && closed && !check.tooLarge && pixbuf)
        decoded.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    g_object_unref(loader);
    return decoded;
}

// A decode that ran past the bound is abandoned, however little was left; the pixels must be
// what the header announced: the caps were held to that.
DecodedPixbuf keptWithinLimits(DecodedPixbuf decoded, const PictureLimits &limits,
                               std::chrono::steady_clock::time_point deadline)
{
    if (!decoded || std::chrono::steady_clock::now() >= deadline ||
        !withinPictureCaps(std::uint64_t(gdk_pixbuf_get_width(decoded.get())),
                           std::uint64_t(gdk_pixbuf_get_height(decoded.get())), limits))
        return nullptr;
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
           withinPictureCaps(width, height, limits);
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

bool withinPictureCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits)
{
    return width > 0 && height > 0 && width <= limits.maximumSide && height <= limits.maximumSide &&
           width * height <= limits.maximumPixels;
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
    const auto deadline = std::chrono::steady_clock::now() + limits.maximumTime;
    switch (header.kind) {
    case PictureHeader::Kind::Png:
        return keptWithinLimits(runLoader("png", header.bytes, 0, false, limits, deadline), limits, deadline);
    case PictureHeader::Kind::Jpeg:
        return keptWithinLimits(decodeJpeg(header.bytes, limits, deadline), limits, deadline);
    case PictureHeader::Kind::Gif:
        return keptWithinLimits(decodeGifFrame(header, deadline), limits, deadline);
    }
    return nullptr;
}

DecodedPixbuf decodeReducedJpeg(const PictureHeader &header, int reduction, const PictureLimits &limits)
{
    if (header.kind != PictureHeader::Kind::Jpeg || !withinCaps(header, limits))
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + limits.maximumTime;
    return keptWithinLimits(decodeJpeg(header.bytes, limits, deadline, reduction), limits, deadline);
}

std::optional<std::string> readPictureFile(const std::filesystem::path &file, const PictureLimits &limits)
{
    // Opened without waiting and read only when it is a regular file: a FIFO or a device put in
    // its place would hold the reader until something wrote to it, or for ever.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return std::nullopt;
    const struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    if (std::uint64_t(status.st_size) > limits.maximumBytes) {
        logPictureRefusal(file.string(), PictureRefusal::TooManyBytes);
        return std::nullopt;
    }
    // No more than the size read: a file that grows meanwhile stays within the limit.
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t held = 0;
    while (held < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + held, bytes.size() - held);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        held += std::size_t(got);
    }
    bytes.resize(held);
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
        (svg && !withinPictureCaps(std::uint64_t(std::max(side, 0)), std::uint64_t(std::max(side, 0)), limits)))
        return DecodedPixbuf();
    const auto deadline = std::chrono::steady_clock::now() + limits.maximumTime;
    return keptWithinLimits(runLoader(xpm ? "xpm" : "svg", bytes, xpm ? 0 : side, true, limits, deadline), limits,
                            deadline);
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
