#include "Client/Helper/OVLNewsImage.hpp"

#include "Client/Helper/OVLRasterPicture.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <chrono>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <thread>

namespace {

struct SizeCheck {
    std::uint64_t maximumPixels;
    bool tooLarge = false;
};

void sizePrepared(GdkPixbufLoader *loader, int width, int height, gpointer data)
{
    auto *check = static_cast<SizeCheck *>(data);
    if (width > 0 && height > 0 &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= check->maximumPixels)
        return;
    // A size of nothing makes every loader stop before it allocates the pixels.
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Bytes go to the loader a piece at a time, and the decoding stops once it has taken this
// long: whatever a picture holds, it cannot keep a processor for longer.
constexpr std::size_t pieceBytes = 64 * 1024;
constexpr auto decodingTime = std::chrono::seconds(10);

// The decoded picture as a new reference, or nullptr. Only PNG, JPEG and the first frame of a
// GIF are decoded, by their own loader, and only once their header's size is within the cap.
GdkTexture *decode(const std::string &bytes, std::uint64_t maximumPixels)
{
    const auto picture = OVLReadRasterPicture(bytes);
    if (!picture || picture->width == 0 || picture->height == 0 ||
        std::uint64_t(picture->width) * picture->height > maximumPixels)
        return nullptr;
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type(picture->loaderName(), nullptr);
    if (!loader)
        return nullptr;
    SizeCheck check{maximumPixels};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(sizePrepared), &check);
    const auto deadline = std::chrono::steady_clock::now() + decodingTime;
    const std::string &data = picture->bytes;
    bool written = true;
    for (std::size_t at = 0; written && at < data.size(); at += pieceBytes) {
        written = !check.tooLarge && std::chrono::steady_clock::now() < deadline &&
                  gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(data.data() + at),
                                          std::min(pieceBytes, data.size() - at), nullptr);
    }
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkTexture *texture = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (written && closed && !check.tooLarge && pixbuf)
        texture = gdk_texture_new_for_pixbuf(pixbuf);
    g_object_unref(loader);
    return texture;
}

} // namespace

Glib::RefPtr<Gdk::Texture> OVLDecodeNewsImage(const std::string &bytes, std::uint64_t maximumPixels)
{
    GdkTexture *texture = decode(bytes, maximumPixels);
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}

void OVLDecodeNewsImageInBackground(std::string bytes, std::function<void(Glib::RefPtr<Gdk::Texture>)> done,
                                    std::uint64_t maximumPixels)
{
    std::thread([bytes = std::move(bytes), done = std::move(done), maximumPixels]() mutable {
        GdkTexture *texture = decode(bytes, maximumPixels);
        // The C++ wrapper is made on the main thread, where the picture is used.
        Platform::MainQueue::async([texture, done = std::move(done)] {
            done(texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>());
        });
    }).detach();
}
