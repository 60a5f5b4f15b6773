#include "Platform/UI/Image.hpp"

#include "Platform/UI/GtkmmWrappers.hpp"
#include "Platform/UI/IconDrawer.hpp"
#include "Platform/UI/PictureDecoder.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdkmm/memorytexture.h>
#include <glibmm/bytes.h>
#include <gtkmm/init.h>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>

namespace Platform {

namespace {

// Cairo refuses (by throwing) surfaces past 32,767 pixels a side, and any it has no memory for.
constexpr int largestSurfaceSide = 32767;

Cairo::RefPtr<Cairo::ImageSurface> newSurface(int width, int height)
{
    if (width <= 0 || height <= 0 || width > largestSurfaceSide || height > largestSurfaceSide)
        return {};
    try {
        return Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, height);
    } catch (const std::exception &) {
        return {};
    }
}

Cairo::RefPtr<Cairo::ImageSurface> surfaceFromTexture(const Glib::RefPtr<Gdk::Texture> &texture)
{
    auto surface = newSurface(texture->get_width(), texture->get_height());
    if (!surface)
        return {};
    surface->flush();
    // The downloaded format is cairo's ARGB32 (premultiplied, native order).
    texture->download(surface->get_data(), static_cast<gsize>(surface->get_stride()));
    surface->mark_dirty();
    return surface;
}

// RGB or RGBA of 8 bits (what the loaders give), premultiplied into cairo's ARGB32.
Cairo::RefPtr<Cairo::ImageSurface> surfaceFromPixbuf(const GdkPixbuf *pixbuf)
{
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3))
        return {};
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    auto surface = newSurface(width, height);
    if (!surface)
        return {};
    surface->flush();
    const guint8 *in = gdk_pixbuf_read_pixels(pixbuf);
    const auto inStride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const auto outStride = static_cast<std::size_t>(surface->get_stride());
    unsigned char *out = surface->get_data();
    for (int y = 0; y < height; ++y) {
        const guint8 *source = in + std::size_t(y) * inStride;
        auto *target = reinterpret_cast<std::uint32_t *>(out + std::size_t(y) * outStride);
        for (int x = 0; x < width; ++x, source += channels) {
            const std::uint32_t a = alpha ? source[3] : 0xFF;
            const auto premultiplied = [a](std::uint32_t value) { return (value * a + 127) / 255; };
            target[x] = a << 24 | premultiplied(source[0]) << 16 | premultiplied(source[1]) << 8 |
                        premultiplied(source[2]);
        }
    }
    surface->mark_dirty();
    return surface;
}

// A checked picture's encoding, kept to make its pixels whenever they are needed.
struct Encoded {
    PictureHeader header;
    std::string source;
    // Set once a decode failed: the picture is not tried (nor logged) again.
    std::atomic<bool> failed{false};
};

Cairo::RefPtr<Cairo::ImageSurface> decodePixels(Encoded &encoded)
{
    if (encoded.failed)
        return {};
    const auto pixbuf = decodeCheckedPicture(encoded.header);
    auto pixels = pixbuf ? surfaceFromPixbuf(pixbuf.get()) : nullptr;
    if (!pixels && !encoded.failed.exchange(true))
        logPictureRefusal(encoded.source, PictureRefusal::Undecodable);
    return pixels;
}

Cairo::RefPtr<Cairo::ImageSurface> decodeReducedPixels(Encoded &encoded, int reduction)
{
    if (encoded.failed)
        return {};
    const auto pixbuf = decodeReducedJpeg(encoded.header, reduction);
    return pixbuf ? surfaceFromPixbuf(pixbuf.get()) : nullptr;
}

std::size_t byteSize(const Cairo::RefPtr<Cairo::ImageSurface> &surface)
{
    return std::size_t(surface->get_stride()) * std::size_t(surface->get_height());
}

// Rec. 601 luma, alpha kept.
Cairo::RefPtr<Cairo::ImageSurface> greySurface(const Cairo::RefPtr<Cairo::ImageSurface> &source)
{
    if (!source)
        return {};
    const int width = source->get_width();
    const int height = source->get_height();
    auto grey = newSurface(width, height);
    if (!grey)
        return {};
    grey->flush();
    const int sourceStride = source->get_stride();
    const int greyStride = grey->get_stride();
    const unsigned char *in = source->get_data();
    unsigned char *out = grey->get_data();
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(in + y * sourceStride);
        auto *target = reinterpret_cast<std::uint32_t *>(out + y * greyStride);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = row[x];
            const std::uint32_t alpha = pixel >> 24;
            const std::uint32_t red = (pixel >> 16) & 0xFF;
            const std::uint32_t green = (pixel >> 8) & 0xFF;
            const std::uint32_t blue = pixel & 0xFF;
            // Premultiplied in, premultiplied out: luma of premultiplied values stays below alpha.
            const std::uint32_t luma = (299 * red + 587 * green + 114 * blue + 500) / 1000;
            target[x] = (alpha << 24) | (luma << 16) | (luma << 8) | luma;
        }
    }
    grey->mark_dirty();
    return grey;
}

// The pixels of the pictures drawn lately, least recently used dropped first past the limit.
class PixelCache {
  public:
    static PixelCache &shared()
    {
        static auto *instance = new PixelCache; // outlives every picture, also at exit
        return *instance;
    }

    Cairo::RefPtr<Cairo::ImageSurface> find(const void *owner)
    {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(owner);
        if (it == entries_.end())
            return {};
        recency_.splice(recency_.begin(), recency_, it->second.recency);
        return it->second.pixels;
    }

    void add(const void *owner, const Cairo::RefPtr<Cairo::ImageSurface> &pixels)
    {
        if (!pixels)
            return;
        std::lock_guard lock(mutex_);
        if (entries_.count(owner))
            return;
        const std::size_t size = byteSize(pixels);
        recency_.push_front(owner);
        entries_.emplace(owner, Entry{pixels, size, recency_.begin()});
        bytes_ += size;
        while (bytes_ > byteLimit && recency_.size() > 1)
            dropLocked(recency_.back());
    }

    void forget(const void *owner)
    {
        std::lock_guard lock(mutex_);
        dropLocked(owner);
    }

  private:
    static constexpr std::size_t byteLimit = 64u * 1024 * 1024;
    struct Entry {
        Cairo::RefPtr<Cairo::ImageSurface> pixels;
        std::size_t bytes;
        std::list<const void *>::iterator recency;
    };
    void dropLocked(const void *owner)
    {
        const auto it = entries_.find(owner);
        if (it == entries_.end())
            return;
        bytes_ -= it->second.bytes;
        recency_.erase(it->second.recency);
        entries_.erase(it);
    }

    std::mutex mutex_;
    std::unordered_map<const void *, Entry> entries_;
    std::list<const void *> recency_; // most recent first
    std::size_t bytes_ = 0;
};

} // namespace

Image::Image(double width, double height, Cairo::RefPtr<Cairo::ImageSurface> pixels, DrawHandler handler)
    : width_(width), height_(height), pixels_(std::move(pixels)), handler_(std::move(handler))
{
}

Image::~Image()
{
    if (maker_)
        PixelCache::shared().forget(this);
    if (reducedMaker_)
        for (const char &owner : reducedOwners_)
            PixelCache::shared().forget(&owner);
}

ImageRef Image::remade(int width, int height, PixelMaker maker,
                       const Cairo::RefPtr<Cairo::ImageSurface> &first, std::size_t encodedBytes,
                       ReducedPixelMaker reducedMaker)
{
    auto image = std::make_shared<Image>(width, height, nullptr, DrawHandler{});
    image->maker_ = std::move(maker);
    image->reducedMaker_ = std::move(reducedMaker);
    image->encodedBytes_ = encodedBytes;
    PixelCache::shared().add(image.get(), first);
    return image;
}

std::size_t Image::heldBytes() const
{
    return pixels_ ? byteSize(pixels_) : encodedBytes_;
}

Cairo::RefPtr<Cairo::ImageSurface> Image::pixels() const
{
    if (!maker_)
        return pixels_;
    auto &cache = PixelCache::shared();
    if (auto found = cache.find(this))
        return found;
    auto fresh = maker_();
    cache.add(this, fresh);
    return fresh;
}

Cairo::RefPtr<Cairo::ImageSurface> Image::pixelsToFill(double deviceWidth, double deviceHeight) const
{
    if (reducedMaker_) {
        // The largest reduction whose pixels are still at least as many as the drawing's.
        for (int index = 2; index >= 0; --index) {
            const int reduction = 2 << index;
            if (std::ceil(width_ / reduction) < deviceWidth || std::ceil(height_ / reduction) < deviceHeight)
                continue;
            auto &cache = PixelCache::shared();
            const void *owner = &reducedOwners_[index];
            if (auto found = cache.find(owner))
                return found;
            if (auto fresh = reducedMaker_(reduction)) {
                cache.add(owner, fresh);
                return fresh;
            }
            break;
        }
    }
    return pixels();
}

ImageRef Image::fromSurface(const Cairo::RefPtr<Cairo::ImageSurface> &surface)
{
    if (!surface || surface->get_width() <= 0 || surface->get_height() <= 0)
        return nullptr;
    return std::make_shared<Image>(surface->get_width(), surface->get_height(), surface, DrawHandler{});
}

ImageRef Image::fromTexture(const Glib::RefPtr<Gdk::Texture> &texture)
{
    if (!texture)
        return nullptr;
    return fromSurface(surfaceFromTexture(texture));
}

ImageRef Image::decode(std::string_view bytes, std::string_view source)
{
    auto checked = checkPicture(bytes);
    if (!checked.header) {
        logPictureRefusal(source, checked.refusal);
        return nullptr;
    }
    const int width = static_cast<int>(checked.header->width);
    const int height = static_cast<int>(checked.header->height);
    auto encoded = std::make_shared<Encoded>();
    encoded->header = std::move(*checked.header);
    encoded->source = std::string(source);
    // Pixels that take no more room than their encoding are made at once and kept.
    if (std::uint64_t(width) * std::uint64_t(height) * 4 <= bytes.size()) {
        auto pixels = decodePixels(*encoded);
        return pixels ? fromSurface(pixels) : nullptr;
    }
    // The rest are decoded only when drawn, once each time the shared cache lacks them: a
    // list fetches the pictures of the rows near its view, few of which are drawn.
    const std::size_t encodedBytes = encoded->header.bytes.size();
    // A JPEG drawn small (a list's art) is made small by its decoder, at a fraction of the time.
    ReducedPixelMaker reduced;
    if (encoded->header.kind == PictureHeader::Kind::Jpeg)
        reduced = [encoded](int reduction) { return decodeReducedPixels(*encoded, reduction); };
    return remade(width, height, [encoded] { return decodePixels(*encoded); }, nullptr, encodedBytes,
                  std::move(reduced));
}

ImageRef Image::decodeFile(const std::filesystem::path &file)
{
    const auto bytes = readPictureFile(file);
    if (!bytes)
        return nullptr;
    if (const auto png = largestPngInIcon(*bytes))
        return decode(*png, file.string());
    return decode(*bytes, file.string());
}

ImageRef Image::decodeIconFile(const std::filesystem::path &file, int side)
{
    const auto bytes = readPictureFile(file);
    if (!bytes)
        return nullptr;
    const DrawnIconKind kind = drawnIconKind(*bytes);
    if (kind == DrawnIconKind::None)
        return decode(largestPngInIcon(*bytes).value_or(*bytes), file.string());
    // An XPM's loader takes time in proportion to its bytes, within the bound; librsvg may
    // take minutes and gigabytes beyond any bound, and crash: an SVG is drawn apart.
    const auto drawn = kind == DrawnIconKind::Svg ? IconDrawer::draw(file, side)
                                                  : decodeDrawnIcon(*bytes, side).value_or(nullptr);
    auto pixels = drawn ? surfaceFromPixbuf(drawn.get()) : nullptr;
    if (!pixels) {
        logPictureRefusal(file.string(), PictureRefusal::Undecodable);
        return nullptr;
    }
    return fromSurface(pixels);
}

ImageRef Image::drawn(double width, double height, DrawHandler handler)
{
    if (width <= 0 || height <= 0 || !handler)
        return nullptr;
    return std::make_shared<Image>(width, height, nullptr, std::move(handler));
}

ImageRef Image::render(int width, int height, const DrawHandler &handler)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto surface = newSurface(width, height);
    if (!surface)
        return nullptr;
    {
        auto context = Cairo::Context::create(surface);
        if (handler)
            handler(context, {0, 0, double(width), double(height)});
    }
    surface->flush();
    return fromSurface(surface);
}

Cairo::RefPtr<Cairo::ImageSurface> Image::surface(int scale) const
{
    scale = std::max(scale, 1);
    if (!handler_ && (scale == 1 || (!pixels_ && !maker_)))
        return pixels();
    // A drawn picture is drawn afresh every time: its handler may read changing state.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!handler_) {
        lock.lock();
        if (auto it = rendered_.find(scale); it != rendered_.end())
            return it->second;
    }
    const int pixelWidth = static_cast<int>(width_ * scale + 0.5);
    const int pixelHeight = static_cast<int>(height_ * scale + 0.5);
    auto surface = newSurface(pixelWidth, pixelHeight);
    if (!surface)
        return {};
    {
        auto context = Cairo::Context::create(surface);
        context->scale(scale, scale);
        if (handler_)
            handler_(context, {0, 0, width_, height_});
        else
            drawInRect(context, {0, 0, width_, height_}, 1.0);
    }
    surface->flush();
    if (!handler_)
        rendered_[scale] = surface;
    return surface;
}

namespace {

Glib::RefPtr<Gdk::Texture> textureOf(const Cairo::RefPtr<Cairo::ImageSurface> &pixels)
{
    if (!pixels)
        return {};
    ensureGtkmmWrappers();
    const auto stride = static_cast<gsize>(pixels->get_stride());
    // Cairo's ARGB32 is B, G, R, A in memory on the little-endian machines we build for.
    auto bytes = Glib::Bytes::create(pixels->get_data(), stride * static_cast<gsize>(pixels->get_height()));
    return Gdk::MemoryTexture::create(pixels->get_width(), pixels->get_height(),
                                      Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED, bytes, stride);
}

} // namespace

Glib::RefPtr<Gdk::Texture> Image::texture(int scale) const
{
    return textureOf(surface(scale));
}

Glib::RefPtr<Gdk::Texture> Image::textureAtHand() const
{
    if (handler_)
        return {};
    return textureOf(maker_ ? PixelCache::shared().find(this) : pixels_);
}

ImageRef Image::monochrome() const
{
    // A picture that makes its pixels again makes its grey ones only when first drawn: a
    // list binds grey pictures for many more rows than it shows.
    if (maker_) {
        // Drawn small, the grey picture is made from the reduced pixels too.
        ReducedPixelMaker reduced;
        if (reducedMaker_)
            reduced = [maker = reducedMaker_](int reduction) { return greySurface(maker(reduction)); };
        return remade(
            static_cast<int>(width_), static_cast<int>(height_),
            [maker = maker_] { return greySurface(maker()); }, nullptr, encodedBytes_, std::move(reduced));
    }
    auto source = surface(1);
    if (!source)
        return nullptr;
    return std::make_shared<Image>(width_, height_, greySurface(source), DrawHandler{});
}

bool Image::drawInRect(const Cairo::RefPtr<Cairo::Context> &context, const ImageRect &rect,
                       double opacity) const
{
    if (rect.width <= 0 || rect.height <= 0 || width_ <= 0 || height_ <= 0)
        return true; // nothing to fill
    context->save();
    context->translate(rect.x, rect.y);
    context->scale(rect.width / width_, rect.height / height_);
    if (handler_) {
        context->push_group();
        handler_(context, {0, 0, width_, height_});
        context->pop_group_to_source();
    } else {
        double deviceWidth = width_, deviceHeight = height_;
        context->user_to_device_distance(deviceWidth, deviceHeight);
        const auto shown = pixelsToFill(std::abs(deviceWidth), std::abs(deviceHeight));
        if (!shown) {
            context->restore();
            return false;
        }
        // Reduced pixels stand for the whole picture.
        if (reducedMaker_ && (shown->get_width() != int(width_) || shown->get_height() != int(height_)))
            context->scale(width_ / shown->get_width(), height_ / shown->get_height());
        context->set_source(shown, 0, 0);
        // A picture drawn smaller than its pixels keeps its detail, and its edge pixels their
        // colour rather than fading into nothing past them.
        cairo_pattern_set_filter(context->get_source()->cobj(), CAIRO_FILTER_GOOD);
        cairo_pattern_set_extend(context->get_source()->cobj(), CAIRO_EXTEND_PAD);
        context->rectangle(0, 0, shown->get_width(), shown->get_height());
        context->clip();
    }
    context->set_operator(Cairo::Context::Operator::OVER);
    context->paint_with_alpha(opacity);
    context->restore();
    return true;
}

} // namespace Platform
