// Pictures of news and promotions: decoded away from the main thread, and refused when their
// header announces more pixels than the cap, before any pixel memory is taken.

#include "Client/Helper/OVLNewsImage.hpp"
#include "Platform/UI/PictureHeader.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace {

std::string png(int width, int height)
{
    return OrvelleTest::savedPicture("png", width, height);
}

// Any format gdk-pixbuf can write, for pictures that are no news picture.
std::string saved(const char *type, int width, int height)
{
    return OrvelleTest::savedPicture(type, width, height, 0x3d6b99ff, false);
}

using OrvelleTest::pngClaiming;

class NewsImageTest : public ::testing::Test {
  protected:
    void SetUp() override { Gtk::init_gtkmm_internals(); }
};

} // namespace

TEST_F(NewsImageTest, PicturesWithinTheCapAreDecoded)
{
    const auto texture = OVLDecodeNewsImage(png(4, 3));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->get_width(), 4);
    EXPECT_EQ(texture->get_height(), 3);
    EXPECT_TRUE(OVLDecodeNewsImage(png(4, 3), 12));
}

TEST_F(NewsImageTest, OversizedAndBrokenPicturesAreRefused)
{
    EXPECT_FALSE(OVLDecodeNewsImage(png(4, 3), 11));
    EXPECT_FALSE(OVLDecodeNewsImage(pngClaiming(60000, 60000)));
    EXPECT_FALSE(OVLDecodeNewsImage(pngClaiming(OVLMaximumNewsImagePixels + 1, 1)));
    EXPECT_FALSE(OVLDecodeNewsImage("not a picture"));
    EXPECT_FALSE(OVLDecodeNewsImage(""));
}

TEST_F(NewsImageTest, BackgroundDecodingAnswersOnTheMainThread)
{
    std::optional<Glib::RefPtr<Gdk::Texture>> decoded;
    bool onMainThread = false;
    OVLDecodeNewsImageInBackground(png(8, 8), [&](Glib::RefPtr<Gdk::Texture> texture) {
        onMainThread = Platform::MainQueue::isMainThread();
        decoded = texture;
    });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return decoded.has_value(); }));
    EXPECT_TRUE(onMainThread);
    ASSERT_TRUE(*decoded);
    EXPECT_EQ((*decoded)->get_width(), 8);

    decoded.reset();
    OVLDecodeNewsImageInBackground(pngClaiming(60000, 60000),
                                   [&](Glib::RefPtr<Gdk::Texture> texture) { decoded = texture; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return decoded.has_value(); }));
    EXPECT_FALSE(*decoded);
}

// Only PNG, JPEG and GIF are decoded, known by their first bytes: an SVG, whose drawing costs
// whatever it asks for and not what its size says, or any other format is refused.
TEST_F(NewsImageTest, OnlyRasterPicturesAreDecoded)
{
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                            "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>";
    const struct {
        const char *name;
        std::string bytes;
    } refused[] = {
        {"svg", svg},
        {"svg with an XML declaration", "<?xml version=\"1.0\"?>" + svg},
        {"bmp", saved("bmp", 4, 4)},
        {"tiff", saved("tiff", 4, 4)},
        {"ico", saved("ico", 16, 16)},
        {"a PNG signature alone", "\x89PNG\r\n\x1a\n"},
        {"a JPEG start alone", "\xff\xd8\xff"},
        {"a GIF header alone", std::string("GIF89a\x02\x00\x01\x00", 10)},
        {"a GIF without a frame", std::string("GIF89a\x02\x00\x01\x00\x00\x00\x00;", 14)},
        {"a GIF frame over the cap", OrvelleTest::gifPicture(1, 1, {1}, 60000, 60000)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        EXPECT_FALSE(OVLDecodeNewsImage(c.bytes));
    }

    const auto jpeg = saved("jpeg", 5, 3);
    const auto decodedJpeg = OVLDecodeNewsImage(jpeg);
    ASSERT_TRUE(decodedJpeg);
    EXPECT_EQ(decodedJpeg->get_width(), 5);
    EXPECT_FALSE(OVLDecodeNewsImage(jpeg, 14)) << "the frame header's size is held to the cap";
    // A picture of endless scans would pass over every pixel again for each.
    std::string scans = jpeg.substr(0, jpeg.size() - 2);
    for (int i = 0; i < Platform::maximumJpegScans; ++i)
        scans += std::string("\xff\xda\x00\x02", 4);
    EXPECT_FALSE(OVLDecodeNewsImage(scans + "\xff\xd9"));

    // A GIF is its first frame only.
    const auto animated = OVLDecodeNewsImage(OrvelleTest::gifPicture(2, 1, {1, 0, 0}));
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->get_width(), 2);
    EXPECT_EQ(animated->get_height(), 1);
    GdkPixbuf *pixels = gdk_pixbuf_get_from_texture(animated->gobj());
    ASSERT_TRUE(pixels);
    EXPECT_EQ(gdk_pixbuf_get_pixels(pixels)[0], 0xff) << "white, the first frame's colour";
    g_object_unref(pixels);
}
