/*
 * Turns downloaded picture bytes into textures in two steps: the header is checked against the
 * pixel limit first, and only a picture that passed is decoded. The blocking and the background
 * call share one helper that returns a plain GDK reference, which each of them then wraps for C++.
 */
#include "Client/Helper/OVLNewsImage.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/UI/PictureDecoder.hpp"

#include <gdk/gdk.h>
#include <thread>

namespace {

// The decoded picture as a new reference, or nullptr.
GdkTexture *decode(const std::string &bytes, std::uint64_t maximumPixels, const std::string &source)
{
    Platform::PictureLimits limits;
    limits.maximumPixels = maximumPixels;
    const auto checked = Platform::checkPicture(bytes, limits);
    // Without a header the check itself refused the bytes, and its own reason is logged. A header
    // without a pixbuf means the decoding failed, logged as Undecodable.
    const auto pixbuf = checked.header ? Platform::decodeCheckedPicture(*checked.header, limits) : nullptr;
    if (!pixbuf) {
        Platform::logPictureRefusal(source, checked.header ? Platform::PictureRefusal::Undecodable
                                                           : checked.refusal);
        return nullptr;
    }
    return gdk_texture_new_for_pixbuf(pixbuf.get());
}

} // namespace

Glib::RefPtr<Gdk::Texture> OVLDecodeNewsImage(const std::string &bytes, std::uint64_t maximumPixels,
                                              const std::string &source)
{
    GdkTexture *texture = decode(bytes, maximumPixels, source);
    // The wrapper takes over the reference that decode() returned, so nothing is unreferenced
    // here.
    return texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>();
}

void OVLDecodeNewsImageInBackground(std::string bytes, std::function<void(Glib::RefPtr<Gdk::Texture>)> done,
                                    std::uint64_t maximumPixels, std::string source)
{
    std::thread([bytes = std::move(bytes), done = std::move(done), maximumPixels,
                 source = std::move(source)]() mutable {
        // Until the queued block wraps it, this bare pointer is the only hold on the texture. A
        // failure travels the same way as nullptr, so done still hears of it.
        GdkTexture *texture = decode(bytes, maximumPixels, source);
        // The C++ wrapper is made on the main thread, where the picture is used.
        Platform::MainQueue::async([texture, done = std::move(done)] {
            done(texture ? Glib::wrap(texture) : Glib::RefPtr<Gdk::Texture>());
        });
    }).detach();
}
