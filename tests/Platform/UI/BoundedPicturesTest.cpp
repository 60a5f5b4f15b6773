// Pictures from outside through the bounded decoder, as the client's pictures (box shots,
// badges, the avatar, a game's icon) are made: hostile ones are refused and logged once,
// never ending the process, and sound ones decode to their own pixels.

#include "Platform/UI/Image.hpp"
#include "Platform/UI/PictureDecoder.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <mutex>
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

// A grey progressive JPEG of that size in `scans` scans (2 to 64): the first of the DC
// coefficients, then one more coefficient each, in the order an encoder writes them.
std::string progressiveJpeg(int width, int height, int scans)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> script(std::size_t(scans), jpeg_scan_info{1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int i = 1; i < scans; ++i)
        script[std::size_t(i)].Ss = script[std::size_t(i)].Se = i;
    info.scan_info = script.data();
    info.num_scans = scans;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            row[std::size_t(x)] = JSAMPLE((x / 64 + y / 64) % 2 ? 0x40 : 0xC0);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char *>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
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
        {"a 4096 x 4096 JPEG of 17 scans", jpegClaiming(progressiveJpeg(16, 16, 17), 4096, 4096),
         PictureRefusal::TooLarge},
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

TEST(BoundedPictures, ADecodePastItsTimeLimitIsAbandonedNotAccepted)
{
    // Small enough to be written to the loader at once, ten passes over four million pixels.
    const std::string jpeg = progressiveJpeg(2048, 2048, 10);
    ASSERT_LT(jpeg.size(), 64u << 10);
    const auto checked = checkPicture(jpeg);
    ASSERT_TRUE(checked.header);
    EXPECT_TRUE(decodeCheckedPicture(*checked.header)) << "sound, given its time";
    PictureLimits hurried;
    hurried.maximumTime = std::chrono::milliseconds(1);
    EXPECT_FALSE(decodeCheckedPicture(*checked.header, hurried));

    // A picture of more scans than most, of a size they fit.
    const auto scans = checkPicture(progressiveJpeg(256, 256, 64));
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

TEST(BoundedPictures, PixelsPastCairosLimitAreNoneRatherThanAnError)
{
    const auto wide = Image::drawn(20000, 10, [](const Cairo::RefPtr<Cairo::Context> &, const ImageRect &) {});
    ASSERT_TRUE(wide);
    EXPECT_TRUE(wide->surface(1));
    EXPECT_FALSE(wide->surface(2)) << "40,000 pixels wide";
    EXPECT_FALSE(wide->texture(2));
    EXPECT_FALSE(Image::render(40000, 1, {}));
}
