#pragma once
// An immutable picture with a size in points: either decoded pixels (a cairo image surface)
// or a drawing handler that paints it on demand, so a composed picture costs nothing until
// something renders it. Rendering needs no display.
// A decoded picture (and its grey version) keeps only its encoded bytes; its pixels are made
// again when drawn, and those drawn lately stay in a cache of bounded size shared by all
// pictures: a library holds two pictures per record and few of them are ever on screen.

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gdkmm/texture.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace Platform {

class Image;
using ImageRef = std::shared_ptr<const Image>;

struct ImageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

class Image {
public:
    // Paints the picture into the rectangle it is asked for (points, origin top left).
    using DrawHandler = std::function<void(const Cairo::RefPtr<Cairo::Context> &, const ImageRect &)>;

    // A picture from outside, through the bounded decoder (PictureDecoder.hpp): nullptr, and
    // the refusal logged under `source`, when it is no PNG, JPEG or GIF or its header
    // announces more than the caps. Only the header is read here: the pixels are decoded
    // when first drawn (and again once the shared cache let them go). One that proves
    // undecodable then draws nothing from then on and is logged once.
    static ImageRef decode(std::string_view bytes, std::string_view source = {});
    // The same for a file; a Mac icon file gives the largest PNG it holds.
    static ImageRef decodeFile(const std::filesystem::path &file);
    // A local program's own icon file: as decodeFile, or an SVG drawn to fit `side` pixels
    // square or an XPM, whose pixels are made at once.
    static ImageRef decodeIconFile(const std::filesystem::path &file, int side);
    static ImageRef fromTexture(const Glib::RefPtr<Gdk::Texture> &texture);
    // Pixels of an ARGB32 image surface; its pixel size is the point size.
    static ImageRef fromSurface(const Cairo::RefPtr<Cairo::ImageSurface> &surface);
    // A picture drawn by the handler whenever it is rendered.
    static ImageRef drawn(double width, double height, DrawHandler handler);
    // A new picture of that size with the handler run once into its pixels.
    static ImageRef render(int width, int height, const DrawHandler &handler);

    double width() const { return width_; }
    double height() const { return height_; }
    bool isDrawnOnDemand() const { return bool(handler_); }
    // The memory the picture keeps alive itself: its encoding, or the pixels it holds; not
    // what the shared cache holds for it, nor what a drawn picture's handler holds.
    std::size_t heldBytes() const;

    // The pixels at the given scale (device pixels per point); decoded pictures keep them,
    // drawn ones are drawn again on every call.
    Cairo::RefPtr<Cairo::ImageSurface> surface(int scale = 1) const;
    // For widgets; made on demand from surface().
    Glib::RefPtr<Gdk::Texture> texture(int scale = 1) const;
    // The texture at scale 1 when it takes no decoding nor drawing (its pixels kept or
    // cached), else nullptr.
    Glib::RefPtr<Gdk::Texture> textureAtHand() const;

    // A grey version (Rec. 601 luma, alpha kept); nullptr for an empty picture.
    ImageRef monochrome() const;

    // Paints the whole picture scaled into the rectangle, source-over at that opacity; false
    // when it had nothing to paint (a picture that proved undecodable).
    bool drawInRect(const Cairo::RefPtr<Cairo::Context> &context, const ImageRect &rect, double opacity) const;

    Image(double width, double height, Cairo::RefPtr<Cairo::ImageSurface> pixels, DrawHandler handler);
    ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

private:
    using PixelMaker = std::function<Cairo::RefPtr<Cairo::ImageSurface>()>;
    // The pixels at 1/2, 1/4 or 1/8 of the picture's size, made without those of the whole
    // (a JPEG's); nullptr when they cannot be.
    using ReducedPixelMaker = std::function<Cairo::RefPtr<Cairo::ImageSurface>(int reduction)>;
    // A picture of that size whose pixels the maker makes again whenever they are needed
    // and not in the shared cache; `first` (the pixels made already) goes into the cache.
    static ImageRef remade(int width, int height, PixelMaker maker, const Cairo::RefPtr<Cairo::ImageSurface> &first,
                           std::size_t encodedBytes, ReducedPixelMaker reducedMaker = {});
    // The pixels at scale 1: kept, cached or made again.
    Cairo::RefPtr<Cairo::ImageSurface> pixels() const;
    // The fewest pixels that still fill a drawing of the picture at that size in device
    // pixels: reduced ones where the picture can make them, else pixels().
    Cairo::RefPtr<Cairo::ImageSurface> pixelsToFill(double deviceWidth, double deviceHeight) const;

    double width_;
    double height_;
    Cairo::RefPtr<Cairo::ImageSurface> pixels_;
    DrawHandler handler_;
    PixelMaker maker_;
    ReducedPixelMaker reducedMaker_;
    // The shared cache keeps each reduced size under one of these addresses, the picture's own.
    char reducedOwners_[3] = {};
    std::size_t encodedBytes_ = 0; // what the maker keeps to make the pixels from
    mutable std::mutex mutex_;
    mutable std::map<int, Cairo::RefPtr<Cairo::ImageSurface>> rendered_;
};

} // namespace Platform
