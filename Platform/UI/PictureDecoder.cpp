#include "Platform/UI/PictureDecoder.hpp"

#include <algorithm>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <mutex>

namespace Platform {

namespace {

bool withinCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits)
{
    return width > 0 && height > 0 && width <= limits.maximumSide && height <= limits.maximumSide &&
           width * height <= limits.maximumPixels;
}

struct SizeCheck {
    const PictureLimits *limits;
    bool tooLarge = false;
};

void sizePrepared(GdkPixbufLoader *loader, int width, int height, gpointer data)
{
    auto *check = static_cast<SizeCheck *>(data);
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

// Bytes go to the loader a piece at a time, so that the time bound is looked at often.
constexpr std::size_t pieceBytes = 64 * 1024;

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
    if (!withinCaps(header->width, header->height, limits))
        return {std::nullopt, PictureRefusal::TooLarge};
    return {std::move(header), PictureRefusal::Undecodable};
}

void PixbufRelease::operator()(GdkPixbuf *pixbuf) const
{
    g_object_unref(pixbuf);
}

DecodedPixbuf decodeCheckedPicture(const PictureHeader &header, const PictureLimits &limits)
{
    if (!withinCaps(header.width, header.height, limits))
        return nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type(header.loaderName(), nullptr);
    if (!loader)
        return nullptr;
    SizeCheck check{&limits};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    g_signal_connect(loader, "area-prepared", G_CALLBACK(areaPrepared), nullptr);
    const auto deadline = std::chrono::steady_clock::now() + limits.maximumTime;
    const std::string &data = header.bytes;
    bool written = true;
    for (std::size_t at = 0; written && at < data.size(); at += pieceBytes) {
        written = !check.tooLarge && std::chrono::steady_clock::now() < deadline &&
                  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(data.data() + at),
                                          std::min(pieceBytes, data.size() - at), nullptr);
    }
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    DecodedPixbuf decoded;
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixels must be what the header announced: the caps were held to that.
    if (written && closed && !check.tooLarge && pixbuf &&
        withinCaps(std::uint64_t(gdk_pixbuf_get_width(pixbuf)), std::uint64_t(gdk_pixbuf_get_height(pixbuf)),
                   limits))
        decoded.reset(GDK_PIXBUF(g_object_ref(pixbuf)));
    g_object_unref(loader);
    return decoded;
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
