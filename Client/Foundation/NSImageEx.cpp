/*
 * Turns resource files and GDK textures into images the application can draw, and makes grey
 * copies of them. The conversions meet in Bitmap: imageWithTexture copies a texture's pixels into
 * one, the two grey functions read one and build another, and textureOfImage turns one back into a
 * texture. Their pixel loops run only after coversRows has found enough bytes. Loading goes
 * through Platform::ResourceImages instead, and a name found nowhere in the resources reaches the
 * alert handler, which hookMutex guards.
 */
#include "Client/Foundation/NSImageEx.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/ResourceFolder.hpp"

#include <cmath>
#include <cstring>
#include <gdk/gdk.h>
#include <gdkmm/memorytexture.h>
#include <gtkmm/init.h>
#include <mutex>

namespace NSImageEx {

namespace fs = std::filesystem;

namespace {

// A zero-filled, tightly packed bitmap of 8-bit samples.
std::shared_ptr<Bitmap> blankBitmap(int pixelsWide, int pixelsHigh, int samplesPerPixel)
{
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->pixelsWide = pixelsWide;
    bitmap->pixelsHigh = pixelsHigh;
    bitmap->bitsPerPixel = samplesPerPixel * 8;
    bitmap->bitsPerSample = 8;
    bitmap->samplesPerPixel = samplesPerPixel;
    // Rows carry no padding: 10 pixels of 4 samples take 40 bytes.
    bitmap->bytesPerRow = std::size_t(pixelsWide) * std::size_t(samplesPerPixel);
    bitmap->bytes.resize(bitmap->bytesPerRow * std::size_t(pixelsHigh));
    return bitmap;
}

// Guards damagedAppAlert, which one thread may set while another loads an image.
std::mutex hookMutex;
// Empty until setDamagedAppAlertHandler is called; raising the alert then does nothing.
std::function<void(int)> damagedAppAlert;

constexpr int damagedResourceError = 900;

// Copies the handler under the lock and calls the copy after releasing it. With the lock still
// held, a handler that sets a new handler would block on the non-recursive mutex.
void raiseDamagedAppAlert()
{
    std::function<void(int)> hook;
    {
        std::lock_guard lock(hookMutex);
        hook = damagedAppAlert;
    }
    if (hook)
        hook(damagedResourceError);
}

// Serves the log line of resourceImageNamed. Only the last path component counts: "boxes.v2/art"
// gives "png", "art.jpg" gives "jpg" without its dot.
std::string extensionOf(const std::string &name)
{
    const std::string extension = fs::path(name).filename().extension().string();
    return extension.empty() ? "png" : extension.substr(1);
}

// The last row needs its pixels but not its padding, which GdkPixbuf may leave out. With 3 RGB
// pixels a row, 12 bytes per row and 2 rows, 12 + 9 = 21 bytes are enough, not 24.
bool coversRows(const Bitmap &bitmap, std::size_t bytesPerPixel)
{
    // Must come before the casts: a height of 0 would make pixelsHigh - 1 a huge unsigned number.
    if (bitmap.pixelsWide <= 0 || bitmap.pixelsHigh <= 0)
        return false;
    const std::size_t rowBytes = std::size_t(bitmap.pixelsWide) * bytesPerPixel;
    return bitmap.bytesPerRow >= rowBytes &&
           bitmap.bytes.size() >= bitmap.bytesPerRow * std::size_t(bitmap.pixelsHigh - 1) + rowBytes;
}

// One sample as a fraction, for 8- and 16-bit samples (16-bit ones in native order).
double sampleAt(const Bitmap &bitmap, std::size_t offset, int sample)
{
    if (bitmap.bitsPerSample == 16) {
        // Copied bytewise, since the offset into the byte vector need not be aligned for a 16-bit
        // read.
        std::uint16_t value;
        std::memcpy(&value, &bitmap.bytes[offset + std::size_t(sample) * 2], 2);
        return value / 65535.0;
    }
    return bitmap.bytes[offset + std::size_t(sample)] / 255.0;
}

} // namespace

// The name and point size are kept even when no pixels can be had; only the bitmap is then null.
Image imageWithTexture(const Glib::RefPtr<Gdk::Texture> &texture, double width, double height,
                       const std::string &name)
{
    Image image{name, width, height, nullptr};
    if (!texture)
        return image;
    GdkPixbuf *pixbuf = gdk_pixbuf_get_from_texture(texture->gobj());
    if (!pixbuf)
        return image;
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->pixelsWide = gdk_pixbuf_get_width(pixbuf);
    bitmap->pixelsHigh = gdk_pixbuf_get_height(pixbuf);
    bitmap->samplesPerPixel = gdk_pixbuf_get_n_channels(pixbuf);
    bitmap->bitsPerSample = gdk_pixbuf_get_bits_per_sample(pixbuf);
    bitmap->bitsPerPixel = bitmap->samplesPerPixel * bitmap->bitsPerSample;
    bitmap->bytesPerRow = std::size_t(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
    // The copy has to come before the unref, which may free the pixels.
    bitmap->bytes.assign(pixels, pixels + gdk_pixbuf_get_byte_length(pixbuf));
    g_object_unref(pixbuf);
    image.bitmap = std::move(bitmap);
    return image;
}

// Spreads each pixel to four bytes: one sample becomes opaque grey, two become grey with alpha,
// three get alpha 255 and four pass through. A grey and alpha pixel 90, 128 becomes 90, 90, 90,
// 128.
Glib::RefPtr<Gdk::Texture> textureOfImage(const Image &image)
{
    const Bitmap *bitmap = image.bitmap.get();
    if (!bitmap || bitmap->bitsPerSample != 8 || !coversRows(*bitmap, std::size_t(bitmap->bitsPerPixel / 8)))
        return {};
    // Memory textures here take no grey formats: grey samples are spread to RGBA.
    std::vector<std::uint8_t> rgba(std::size_t(bitmap->pixelsWide) * std::size_t(bitmap->pixelsHigh) * 4);
    const int spp = bitmap->samplesPerPixel;
    for (int y = 0; y < bitmap->pixelsHigh; ++y) {
        for (int x = 0; x < bitmap->pixelsWide; ++x) {
            const std::uint8_t *in =
                &bitmap->bytes[std::size_t(y) * bitmap->bytesPerRow + std::size_t(x * spp)];
            std::uint8_t *out =
                &rgba[(std::size_t(y) * std::size_t(bitmap->pixelsWide) + std::size_t(x)) * 4];
            const bool grey = spp <= 2;
            out[0] = in[0];
            out[1] = grey ? in[0] : in[1];
            out[2] = grey ? in[0] : in[2];
            out[3] = spp == 2 ? in[1] : spp == 4 ? in[3] : 255;
        }
    }
    // The C++ wrappers must be known also before (or without) the application object.
    static std::once_flag wrappers;
    std::call_once(wrappers, [] { Gtk::init_gtkmm_internals(); });
    // Glib::Bytes::create copies the buffer, so rgba may go out of scope while the texture lives
    // on.
    auto bytes = Glib::Bytes::create(rgba.data(), rgba.size());
    return Gdk::MemoryTexture::create(bitmap->pixelsWide, bitmap->pixelsHigh,
                                      Gdk::MemoryTexture::Format::R8G8B8A8, bytes,
                                      std::size_t(bitmap->pixelsWide) * 4);
}

Platform::ResourceImage resourceImageNamed(const std::string &name, const std::string &directory)
{
    if (name.empty())
        return {};
    Platform::ResourceImage image = Platform::ResourceImages::load(name, directory);
    if (image)
        return image;
    // The file was found but gave no image. It is not missing, so this logs without raising the
    // alert.
    if (!image.file.empty()) {
        VDLog(VDLogLevelError, "Image could not be created for {}", image.file.string());
        return {};
    }
    const fs::path resources = Platform::ResourceFolder::path();
    const fs::path bundle = resources.parent_path().parent_path();
    VDLog(VDLogLevelWarning, "Resource path could not be found for image {} ({})", name, extensionOf(name));
    VDLog(VDLogLevelWarning, "mainBundle: {}", bundle.string());
    VDLog(VDLogLevelWarning, "URL: {}", bundle.string());
    // The same name at the top of the resources: the caller asked in the wrong place. Not
    // there either: files of the application are missing.
    std::error_code error;
    // With the error code, a lookup that fails counts as not there instead of throwing.
    if (fs::exists(Platform::ResourceImages::resourcePath(name), error)) {
        VDLog(VDLogLevelWarning, "NSURL checkResourceIsReachableAndReturnError: YES");
    } else {
        VDLog(VDLogLevelWarning, "NSURL checkResourceIsReachableAndReturnError: NO");
        raiseDamagedAppAlert();
    }
    return {};
}

void setDamagedAppAlertHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(hookMutex);
    damagedAppAlert = std::move(handler);
}

// An image returned unchanged shares its bitmap with the caller's; only the 24 and 32 bit cases
// allocate new pixels.
std::optional<Image> monochromeImageUsingSoftware(const Image &image)
{
    const Bitmap *source = image.bitmap.get();
    if (!source)
        return image;
    if (source->bitsPerPixel == 8 && source->bitsPerSample == 8 && source->samplesPerPixel == 1) {
        VDLog(VDLogLevelInfo, "NSImageEx: {} appears to be grayscale/monochrome", image.name);
        return image;
    }
    const int bytesPerPixel = source->bitsPerPixel / 8;
    if (source->bitsPerSample != 8 || (source->bitsPerPixel != 32 && source->bitsPerPixel != 24) ||
        !coversRows(*source, std::size_t(bytesPerPixel))) {
        VDLog(VDLogLevelWarning, "NSImageEx: Unsupported bitdepth {} (bps = {} spp = {}) for image {}",
              source->bitsPerPixel, source->bitsPerSample, source->samplesPerPixel, image.name);
        return std::nullopt;
    }
    // The grid is the bitmap's own: a bitmap with fewer pixels than the image has points
    // must not be read past its end.
    auto grey = blankBitmap(source->pixelsWide, source->pixelsHigh, 2);
    // The weights add up to 1, so white stays 255. Red 200, green 100, blue 50 gives 59.8 + 58.7 +
    // 5.7 = 124.2, stored as 124.
    for (int row = 0; row < source->pixelsHigh; ++row) {
        for (int column = 0; column < source->pixelsWide; ++column) {
            const std::uint8_t *in =
                &source->bytes[std::size_t(row) * source->bytesPerRow + std::size_t(column * bytesPerPixel)];
            std::uint8_t *out = &grey->bytes[std::size_t(row) * grey->bytesPerRow + std::size_t(column) * 2];
            // Rounds to the nearest, ties to even (the default rounding mode).
            out[0] = std::uint8_t(std::nearbyint((0.299 * in[0] + 0.587 * in[1]) + 0.114 * in[2]));
            out[1] = bytesPerPixel == 4 ? in[3] : 255;
        }
    }
    return Image{image.name, image.width, image.height, std::move(grey)};
}

// Unlike the software version it never hands back the source bitmap: even grey input is redrawn as
// tinted RGBA, and unreadable input gives a null bitmap rather than nullopt.
Image monochromeImageUsingHardware(const Image &image)
{
    Image result{image.name, image.width, image.height, nullptr};
    const Bitmap *source = image.bitmap.get();
    if (!source || (source->bitsPerSample != 8 && source->bitsPerSample != 16) ||
        source->samplesPerPixel < 1 || source->samplesPerPixel > 4 ||
        source->bitsPerPixel != source->bitsPerSample * source->samplesPerPixel ||
        !coversRows(*source, std::size_t(source->bitsPerPixel / 8)))
        return result;
    // Darkens the grey but not the alpha: opaque white becomes 1 * 0.75 * 255 = 191.25, stored as
    // 191, with alpha 255.
    constexpr double tint = 0.75;
    auto tinted = blankBitmap(source->pixelsWide, source->pixelsHigh, 4);
    const int spp = source->samplesPerPixel;
    const std::size_t bytesPerPixel = std::size_t(source->bitsPerPixel / 8);
    for (int row = 0; row < source->pixelsHigh; ++row) {
        for (int column = 0; column < source->pixelsWide; ++column) {
            const std::size_t offset =
                std::size_t(row) * source->bytesPerRow + std::size_t(column) * bytesPerPixel;
            double luminance;
            // One or two samples are grey already, so the first is the luminance and no colour
            // weights apply.
            if (spp <= 2) {
                luminance = sampleAt(*source, offset, 0);
            } else {
                luminance = 0.2126 * sampleAt(*source, offset, 0) + 0.7152 * sampleAt(*source, offset, 1) +
                            0.0722 * sampleAt(*source, offset, 2);
            }
            const double alpha = spp == 2   ? sampleAt(*source, offset, 1)
                                 : spp == 4 ? sampleAt(*source, offset, 3)
                                            : 1;
            std::uint8_t *out =
                &tinted->bytes[std::size_t(row) * tinted->bytesPerRow + std::size_t(column) * 4];
            out[0] = out[1] = out[2] = std::uint8_t(std::lround(luminance * tint * 255));
            out[3] = std::uint8_t(std::lround(alpha * 255));
        }
    }
    result.bitmap = std::move(tinted);
    return result;
}

} // namespace NSImageEx
