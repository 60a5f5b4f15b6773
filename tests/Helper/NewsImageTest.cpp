// Pictures of news and promotions: decoded away from the main thread, and refused when their
// header announces more pixels than the cap, before any pixel memory is taken.

#include "Client/Helper/OVLNewsImage.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace {

std::string png(int width, int height)
{
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3d6b99ff);
    gchar *buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

std::uint32_t crc32Of(const std::string &bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(std::string &bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A small PNG whose header claims the size: what a hostile feed would send.
std::string pngClaiming(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = png(2, 2);
    putBigEndian(bytes, 16, width);
    putBigEndian(bytes, 20, height);
    putBigEndian(bytes, 29, crc32Of(bytes.substr(12, 17)));
    return bytes;
}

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
