// Pictures from outside through the bounded decoder, as the client's pictures (box shots,
// badges, the avatar, a game's icon) are made: hostile ones are refused and logged once,
// never ending the process, and sound ones decode to their own pixels.

#include "Platform/UI/Image.hpp"
#include "Platform/UI/PictureDecoder.hpp"
#include "tests/support/HeapPeak.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Platform;
using namespace OrvelleTest;
namespace fs = std::filesystem;

namespace {

// The refusals told to the log while it lives, by source.
class RefusalRecorder {
  public:
    RefusalRecorder()
    {
        setPictureRefusalLog([this](std::string_view source, std::string_view why) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(std::string(source), std::string(why));
        });
    }
    ~RefusalRecorder() { setPictureRefusalLog({}); }

    std::vector<std::string> reasonsFor(const std::string &source) const
    {
        std::lock_guard lock(mutex_);
        std::vector<std::string> reasons;
        for (const auto &[named, why] : lines_)
            if (named == source)
                reasons.push_back(why);
        return reasons;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> lines_;
};

std::uint32_t pixelAt(const Cairo::RefPtr<Cairo::ImageSurface> &surface, int x, int y)
{
    return reinterpret_cast<const std::uint32_t *>(surface->get_data() + y * surface->get_stride())[x];
}

// The JPEG with its frame header claiming the size: the work of its scans is the size's.
std::string jpegClaiming(std::string jpeg, std::uint16_t width, std::uint16_t height)
{
    const auto frame = jpeg.find("\xFF\xC2");
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height & 0xff);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width & 0xff);
    return jpeg;
}

// The pixels gdk-pixbuf's own loader of the kind draws of the whole file.
DecodedPixbuf drawnByItsLoader(const char *kind, const std::string &bytes)
{
    GdkPixbufLoader *loader = gdk_pixbuf_loader_new_with_type(kind, nullptr);
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf *pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    DecodedPixbuf drawn(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
    g_object_unref(loader);
    return drawn;
}

// RGBA, opaque where the pixels have no alpha.
std::uint32_t rgbaAt(GdkPixbuf *pixbuf, int x, int y)
{
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guint8 *pixel = gdk_pixbuf_read_pixels(pixbuf) + std::size_t(y) * std::size_t(gdk_pixbuf_get_rowstride(pixbuf)) +
                          std::size_t(x) * std::size_t(channels);
    return std::uint32_t(pixel[0]) << 24 | std::uint32_t(pixel[1]) << 16 | std::uint32_t(pixel[2]) << 8 |
           (channels == 4 ? pixel[3] : 0xFF);
}

} // namespace

TEST(BoundedPictures, HostilePicturesAreRefusedAndLoggedOnce)
{
    RefusalRecorder log;
    const std::string png = savedPicture("png", 300, 300);
    const std::string tinyPng = savedPicture("png", 2, 2);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                            "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>";
    const struct {
        const char *name;
        std::string bytes;
        PictureRefusal refusal;
        // Refused only once drawn: its header is sound.
        bool refusedWhenDrawn = false;
    } cases[] = {
        // Past cairo's 32,767 pixels a side: these ended the client.
        {"a PNG of 32768 x 1", savedPicture("png", 32768, 1), PictureRefusal::TooLarge},
        {"a JPEG of 40000 x 8", savedPicture("jpeg", 40000, 8, 0xffffffff, false), PictureRefusal::TooLarge},
        // Decompression bombs: a few bytes that announce gigabytes of pixels.
        {"a GIF declaring 16384 x 16384", gifPicture(16384, 16384, {1}), PictureRefusal::TooLarge},
        {"a GIF frame of 16384 x 16384", gifPicture(2, 1, {1}, 16384, 16384), PictureRefusal::TooLarge},
        {"a PNG declaring 16384 x 16384", pngClaiming(16384, 16384), PictureRefusal::TooLarge},
        {"a PNG declaring 5000 x 5000", pngClaiming(5000, 5000), PictureRefusal::TooLarge},
        // Each scan is another pass over every pixel: more than a real picture of that size has.
        {"a 4096 x 4096 JPEG of 17 scans", jpegClaiming(jpegOfSquares(16, 16, 17), 4096, 4096),
         PictureRefusal::TooLarge},
        // Its scans keep the coefficients of its four colours, twice the memory of its pixels.
        {"a 4096 x 4096 CMYK JPEG of 13 scans", jpegClaiming(jpegOfSquares(16, 16, 13, 4), 4096, 4096),
         PictureRefusal::TooLarge},
        {"a palette PNG of 257 colours", pngOfRows(1, 1, 3, std::string(1, '\0'), {{"PLTE", std::string(257 * 3, '\0')}}),
         PictureRefusal::UnknownFormat},
        // Formats the store does not serve, whatever their size.
        {"a TIFF", savedPicture("tiff", 4, 4), PictureRefusal::UnknownFormat},
        {"a BMP", savedPicture("bmp", 4, 4), PictureRefusal::UnknownFormat},
        {"an SVG from the network", svg, PictureRefusal::UnknownFormat},
        {"an SVG with an XML declaration", "<?xml version=\"1.0\"?>" + svg, PictureRefusal::UnknownFormat},
        {"an HTML page", "<html><body>Not found</body></html>", PictureRefusal::UnknownFormat},
        {"nothing", "", PictureRefusal::Empty},
        // Cut short: before the header's end, or inside the data (a JPEG cut short shows what
        // it holds, the rest transparent, as everywhere).
        {"a PNG signature alone", "\x89PNG\r\n\x1a\n", PictureRefusal::UnknownFormat},
        {"a JPEG start alone", "\xff\xd8\xff", PictureRefusal::UnknownFormat},
        {"a GIF without a frame", std::string("GIF89a\x02\x00\x01\x00\x00\x00\x00;", 14),
         PictureRefusal::UnknownFormat},
        {"a PNG cut short", png.substr(0, png.size() / 2), PictureRefusal::UnknownFormat},
        // Whole, but damaged inside its data: known once decoded.
        {"a tiny damaged PNG", damagedPng(tinyPng), PictureRefusal::Undecodable},
        {"a damaged PNG", damagedPng(png), PictureRefusal::Undecodable, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.bytes.size() > 0 || c.refusal == PictureRefusal::Empty);
        const ImageRef image = Image::decode(c.bytes, c.name);
        if (c.refusedWhenDrawn) {
            ASSERT_TRUE(image);
            EXPECT_TRUE(log.reasonsFor(c.name).empty()) << "only the header is read before drawing";
            EXPECT_FALSE(image->texture());
            auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, 10, 10);
            EXPECT_FALSE(image->drawInRect(Cairo::Context::create(surface), {0, 0, 10, 10}, 1.0))
                << "drawn again, it answers that it drew nothing";
            EXPECT_FALSE(image->monochrome()->texture());
        } else {
            EXPECT_FALSE(image);
        }
        EXPECT_EQ(log.reasonsFor(c.name), std::vector<std::string>{std::string(describe(c.refusal))});
    }
}

TEST(BoundedPictures, SoundPicturesDecodeToTheirOwnPixels)
{
    // Half-transparent red: cairo's pixels are premultiplied.
    const auto png = Image::decode(savedPicture("png", 300, 200, 0xff000080));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width(), 300);
    EXPECT_EQ(png->height(), 200);
    const auto pixels = png->surface();
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixelAt(pixels, 150, 100), 0x80800000u);
    EXPECT_EQ(png->texture()->get_width(), 300);

    const auto jpeg = Image::decode(savedPicture("jpeg", 64, 48, 0xffffffff, false));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 64);
    ASSERT_TRUE(jpeg->surface());
    EXPECT_EQ(pixelAt(jpeg->surface(), 32, 24), 0xffffffffu);

    // A GIF is its first frame only.
    const auto gif = Image::decode(gifPicture(2, 1, {1, 0, 0}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width(), 2);
    ASSERT_TRUE(gif->surface());
    EXPECT_EQ(pixelAt(gif->surface(), 0, 0), 0xffffffffu) << "white, the first frame's colour";

    // At the caps exactly: announced and held to the same size.
    EXPECT_TRUE(Image::decode(pngClaiming(PictureLimits{}.maximumSide, 1)));
}

// A JPEG drawn smaller than half its size is decoded smaller: it still fills the rectangle it
// is drawn in, every part in its place, whatever the size and the device's scale.
TEST(BoundedPictures, AJpegDrawnSmallFillsItsRectangleWithItsOwnPicture)
{
    // Quadrants of red, green, blue and white.
    GdkPixbuf *quadrants = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            guchar *pixel = gdk_pixbuf_get_pixels(quadrants) + y * gdk_pixbuf_get_rowstride(quadrants) + x * 3;
            const int quadrant = (y >= 128) * 2 + (x >= 128);
            pixel[0] = quadrant == 0 || quadrant == 3 ? 255 : 0;
            pixel[1] = quadrant == 1 || quadrant == 3 ? 255 : 0;
            pixel[2] = quadrant >= 2 ? 255 : 0;
        }
    gchar *buffer = nullptr;
    gsize length = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(quadrants, &buffer, &length, "jpeg", nullptr, "quality", "95", nullptr));
    const std::string bytes(buffer, length);
    g_free(buffer);
    g_object_unref(quadrants);
    const auto jpeg = Image::decode(bytes, "quadrants.jpeg");
    ASSERT_TRUE(jpeg);

    // Its grey version (a game not installed) is drawn from the reduced pixels as well.
    const auto grey = jpeg->monochrome();
    ASSERT_TRUE(grey);
    const std::uint32_t colours[] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
    const std::uint32_t greys[] = {0xff4c4c4c, 0xff969696, 0xff1d1d1d, 0xffffffff};
    const auto near = [](std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > 40)
                return false;
        return true;
    };
    const struct {
        int side;     // in device pixels
        double scale; // device pixels per unit
    } cases[] = {{12, 1}, {31, 1}, {64, 1}, {100, 1}, {129, 1}, {256, 1}, {64, 2}, {40, 2.5}};
    for (const auto &c : cases) {
        for (const bool inGrey : {false, true}) {
            SCOPED_TRACE(std::to_string(c.side) + " pixels at scale " + std::to_string(c.scale) +
                         (inGrey ? ", grey" : ""));
            const auto &picture = inGrey ? grey : jpeg;
            const auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, 300, 300);
            const auto context = Cairo::Context::create(surface);
            context->scale(c.scale, c.scale);
            ASSERT_TRUE(
                picture->drawInRect(context, {4 / c.scale, 4 / c.scale, c.side / c.scale, c.side / c.scale}, 1.0));
            surface->flush();
            for (int quadrant = 0; quadrant < 4; ++quadrant) {
                const int x = 4 + c.side / 4 + (quadrant % 2) * c.side / 2;
                const int y = 4 + c.side / 4 + (quadrant / 2) * c.side / 2;
                EXPECT_PRED2(near, pixelAt(surface, x, y), (inGrey ? greys : colours)[quadrant])
                    << "quadrant " << quadrant;
            }
            EXPECT_GE(pixelAt(surface, 4 + c.side - 1, 4 + c.side - 1) >> 24, 0xf0u) << "its last corner filled";
            EXPECT_EQ(pixelAt(surface, 4 + c.side + 1, 4 + c.side + 1), 0u) << "nothing past it";
        }
    }
}

// A GIF's first frame and a JPEG come out as gdk-pixbuf's own loaders draw them: frames
// interlaced, at a place of their own, cut by the screen, with a transparent colour or colours
// of their own, or whose codes end early; JPEGs sequential or progressive, grey, colour or CMYK.
TEST(BoundedPictures, PicturesDecodeToThePixelsTheirKindsLoaderDraws)
{
    const auto noise = noiseIndexes(300 * 200, 4);
    const std::vector<std::uint8_t> half(noise.begin(), noise.begin() + noise.size() / 2);
    const struct {
        const char *name;
        const char *kind;
        std::string bytes;
    } cases[] = {
        {"a GIF", "gif", gifOf(300, 200, {}, noise, 4)},
        {"an interlaced GIF", "gif", gifOf(300, 200, {.interlaced = true}, noise, 4)},
        {"a GIF with a transparent colour", "gif", gifOf(300, 200, {.transparent = 3}, noise, 4)},
        {"a GIF frame of colours of its own", "gif", gifOf(300, 200, {.localColours = true}, noise, 4)},
        {"a GIF frame cut by the screen", "gif", gifOf(300, 200, {.left = 250, .top = 150}, noise, 4)},
        {"a GIF frame inside a larger screen", "gif", gifOf(400, 300, {.left = 20, .top = 30, .width = 300, .height = 200}, noise, 4)},
        {"a GIF frame wider than the screen", "gif", gifOf(100, 300, {.width = 300, .height = 200}, noise, 4)},
        {"a GIF whose codes end halfway", "gif", gifOf(300, 200, {}, half, 4)},
        {"a JPEG", "jpeg", savedPicture("jpeg", 301, 199, 0x3d6b99ff, false)},
        {"a progressive grey JPEG", "jpeg", jpegOfSquares(300, 200, 10)},
        {"a CMYK JPEG", "jpeg", jpegOfSquares(300, 200, 1, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = checkPicture(c.bytes);
        ASSERT_TRUE(checked.header);
        const auto decoded = decodeCheckedPicture(*checked.header);
        const auto expected = drawnByItsLoader(c.kind, c.bytes);
        ASSERT_TRUE(decoded);
        ASSERT_TRUE(expected);
        ASSERT_EQ(gdk_pixbuf_get_width(decoded.get()), gdk_pixbuf_get_width(expected.get()));
        ASSERT_EQ(gdk_pixbuf_get_height(decoded.get()), gdk_pixbuf_get_height(expected.get()));
        int differing = 0;
        for (int y = 0; y < gdk_pixbuf_get_height(expected.get()); ++y)
            for (int x = 0; x < gdk_pixbuf_get_width(expected.get()); ++x)
                differing += rgbaAt(decoded.get(), x, y) != rgbaAt(expected.get(), x, y);
        EXPECT_EQ(differing, 0);
    }
}

// A palette picture's transparency and a grey or RGB picture's transparent colour are kept; one
// longer than its pixels can use was never read, and still changes nothing.
TEST(BoundedPictures, APngsTransparencyIsKeptAtTheLengthsItsPixelsUse)
{
    const std::string blackAndWhite("\0\0\0\xFF\xFF\xFF", 6);
    const struct {
        const char *name;
        std::string bytes;
        std::uint32_t first; // premultiplied ARGB of the black pixel, beside a white one
    } cases[] = {
        {"a palette with its first colour transparent",
         pngOfRows(2, 1, 3, std::string("\0\1", 2), {{"PLTE", blackAndWhite}, {"tRNS", std::string(1, '\0')}}), 0},
        {"a transparency longer than the palette",
         pngOfRows(2, 1, 3, std::string("\0\1", 2), {{"PLTE", blackAndWhite}, {"tRNS", std::string(3, '\0')}}),
         0xFF000000},
        {"a transparent RGB colour", pngOfRows(2, 1, 2, blackAndWhite, {{"tRNS", std::string(6, '\0')}}), 0},
        {"a transparent RGB colour of seven bytes", pngOfRows(2, 1, 2, blackAndWhite, {{"tRNS", std::string(7, '\0')}}),
         0xFF000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = Image::decode(c.bytes);
        ASSERT_TRUE(image);
        ASSERT_TRUE(image->surface());
        EXPECT_EQ(pixelAt(image->surface(), 0, 0), c.first);
        EXPECT_EQ(pixelAt(image->surface(), 1, 0), 0xFFFFFFFFu);
    }
}

// What a file holds beside its pixels takes no memory to decode: the loaders kept a PNG's
// transparency whole, whatever its length, a copy of all of a GIF frame's codes, and room for
// every chunk of the colour profile a JPEG announced, beside the chunks themselves.
TEST(BoundedPictures, ADecodeTakesNoMoreMemoryThanItsPixelsWhateverElseItsFileHolds)
{
    std::string profiled = savedPicture("jpeg", 8, 8, 0x3d6b99ff, false);
    for (char chunk = 1; chunk <= 100; ++chunk)
        profiled = jpegWithMarker(profiled, 0xE2,
                                  std::string("ICC_PROFILE\0", 12) + chunk + '\xFF' + std::string(65000, '\x11'));
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"a PNG of one pixel with 8 MB of transparency",
         pngWithChunks(savedPicture("png", 1, 1, 0x3d6b99ff, false), "tRNS", std::string(7999000, '\x80'), 1)},
        {"a GIF of one pixel with 15 MiB of codes", gifOfIndexes(1, 1, {1}, 8, 15u << 20)},
        {"a JPEG with 100 of the 255 chunks of its profile", profiled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = checkPicture(c.bytes);
        ASSERT_TRUE(checked.header);
        HeapPeak heap;
        const auto decoded = decodeCheckedPicture(*checked.header);
        EXPECT_LE(heap.growth(), 1u << 20);
        EXPECT_TRUE(decoded);
    }
}

TEST(BoundedPictures, ADecodePastItsTimeLimitIsAbandonedNotAccepted)
{
    // Ten passes over four million pixels.
    const std::string jpeg = jpegOfSquares(2048, 2048, 10);
    ASSERT_LT(jpeg.size(), 64u << 10);
    const auto checked = checkPicture(jpeg);
    ASSERT_TRUE(checked.header);
    EXPECT_TRUE(decodeCheckedPicture(*checked.header)) << "sound, given its time";
    PictureLimits hurried;
    hurried.maximumTime = std::chrono::milliseconds(1);
    EXPECT_FALSE(decodeCheckedPicture(*checked.header, hurried));

    // A picture of more scans than most, of a size they fit.
    const auto scans = checkPicture(jpegOfSquares(256, 256, 64));
    ASSERT_TRUE(scans.header);
    EXPECT_TRUE(decodeCheckedPicture(*scans.header));
}

TEST(BoundedPictures, FilesAreHeldToTheByteLimitAndAnIconFileGivesItsLargestPng)
{
    RefusalRecorder log;
    const fs::path folder = makeTemporaryFolder("pictures");

    // Sparse: no disk is used for the bytes past the limit.
    const fs::path huge = folder / "huge.png";
    std::ofstream(huge, std::ios::binary) << savedPicture("png", 4, 4);
    fs::resize_file(huge, PictureLimits{}.maximumBytes + 1);
    EXPECT_FALSE(Image::decodeFile(huge));
    EXPECT_EQ(log.reasonsFor(huge.string()), std::vector<std::string>{std::string(describe(PictureRefusal::TooManyBytes))});

    // "icns", its length, then entries of a type, a length and data.
    const auto entry = [](const char *type, const std::string &data) {
        std::string bytes = std::string(type, 4) + std::string(4, '\0') + data;
        putBigEndian32(bytes, 4, static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    };
    std::string icon = "icns" + std::string(4, '\0') + entry("ic07", savedPicture("png", 16, 16)) +
                       entry("it32", std::string(40, '\x01')) + entry("ic08", savedPicture("png", 32, 32));
    putBigEndian32(icon, 4, static_cast<std::uint32_t>(icon.size()));
    std::ofstream(folder / "Game.icns", std::ios::binary) << icon;
    const auto decoded = Image::decodeFile(folder / "Game.icns");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 32);
    EXPECT_TRUE(decoded->texture());

    // An icon file whose only PNG announces a bomb is refused like any.
    std::string bomb = "icns" + std::string(4, '\0') + entry("ic10", pngClaiming(30000, 30000));
    putBigEndian32(bomb, 4, static_cast<std::uint32_t>(bomb.size()));
    std::ofstream(folder / "Bomb.icns", std::ios::binary) << bomb;
    EXPECT_FALSE(Image::decodeFile(folder / "Bomb.icns"));
}

// A FIFO in an icon file's place is not waited for: nothing but a regular file is read.
TEST(BoundedPictures, AnIconFileThatIsNoRegularFileIsNotWaitedFor)
{
    const fs::path fifo = makeTemporaryFolder("icons") / "Game.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> answered{false};
    ImageRef icon;
    std::thread reader([&] {
        icon = Image::decodeIconFile(fifo, 256);
        answered = true;
    });
    const bool inTime = waitUntil([&] { return answered.load(); });
    if (!inTime) {
        // A writer lets a reader waiting for one go.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    reader.join();
    EXPECT_TRUE(inTime) << "the FIFO held its reader";
    EXPECT_FALSE(icon);
}

TEST(BoundedPictures, PixelsPastCairosLimitAreNoneRatherThanAnError)
{
    const auto wide = Image::drawn(20000, 10, [](const Cairo::RefPtr<Cairo::Context> &, const ImageRect &) {});
    ASSERT_TRUE(wide);
    EXPECT_TRUE(wide->surface(1));
    EXPECT_FALSE(wide->surface(2)) << "40,000 pixels wide";
    EXPECT_FALSE(wide->texture(2));
    EXPECT_FALSE(Image::render(40000, 1, {}));
}
