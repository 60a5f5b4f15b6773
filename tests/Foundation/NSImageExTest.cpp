/*
 * Checks the grey copies of images and the lookup of images in the resource folder. Bitmaps are
 * built in memory with known samples, so the software conversion can be compared byte by byte, and
 * cases it refuses are passed to the hardware variant, which acts as the fallback. The lookup test
 * writes real PNG files into a temporary bundle and follows each failure through two outputs, the
 * captured log and the damaged alert handler. The resource path and that handler are global, so
 * the test resets both at its end.
 */
#include "Client/Foundation/NSImageEx.hpp"

#include "Platform/Core/ResourceFolder.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gdkmm/memorytexture.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

using namespace NSImageEx;
namespace fs = std::filesystem;

namespace {

// Describes 8-bit samples in rows without padding. The size of the pixel data is not checked
// against the dimensions, and tests use this to build bitmaps whose bytes are filled in later or
// fall short.
std::shared_ptr<Bitmap> bitmapOf(int width, int height, int samplesPerPixel, std::vector<std::uint8_t> pixels)
{
    auto bitmap = std::make_shared<Bitmap>();
    bitmap->pixelsWide = width;
    bitmap->pixelsHigh = height;
    bitmap->samplesPerPixel = samplesPerPixel;
    bitmap->bitsPerSample = 8;
    bitmap->bitsPerPixel = 8 * samplesPerPixel;
    bitmap->bytesPerRow = std::size_t(width * samplesPerPixel);
    bitmap->bytes = std::move(pixels);
    return bitmap;
}

void writePng(const fs::path &file, int width, int height)
{
    // The gtkmm wrapper types must be registered before a Gdk texture can be made, and no display
    // is needed for that.
    Gtk::init_gtkmm_internals();
    std::vector<std::uint8_t> rgba(std::size_t(width * height * 4), 200);
    auto texture =
        Gdk::MemoryTexture::create(width, height, Gdk::MemoryTexture::Format::R8G8B8A8,
                                   Glib::Bytes::create(rgba.data(), rgba.size()), std::size_t(width * 4));
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(texture->save_to_png(file.string()));
}

} // namespace

TEST(NSImageEx, GreyCopyWeighsTheChannels)
{
    // The expected greys fit weights of 0.299, 0.587 and 0.114, rounded to the nearest value: 255
    // red gives 76.2, so 76, and {10, 20, 30} gives 2.99 + 11.74 + 3.42 = 18.15, so 18. Alpha is
    // carried over unchanged, 255 where the source has none, and does not scale the grey: the last
    // pixel keeps 18 at alpha 0.
    struct Case {
        std::vector<std::uint8_t> pixel;
        std::uint8_t grey;
        std::uint8_t alpha;
    } cases[] = {
        {{255, 0, 0}, 76, 255},      {{0, 255, 0}, 150, 255},     {{0, 0, 255}, 29, 255},
        {{255, 255, 255}, 255, 255}, {{255, 0, 0, 128}, 76, 128}, {{10, 20, 30, 0}, 18, 0},
    };
    for (const auto &c : cases) {
        const Image image{"pixel", 1, 1, bitmapOf(1, 1, int(c.pixel.size()), c.pixel)};
        const auto grey = monochromeImageUsingSoftware(image);
        ASSERT_TRUE(grey);
        ASSERT_TRUE(grey->bitmap);
        EXPECT_EQ(grey->bitmap->samplesPerPixel, 2);
        EXPECT_EQ(grey->bitmap->bytes, (std::vector<std::uint8_t>{c.grey, c.alpha}));
    }
}

TEST(NSImageEx, GreyCopyOfABitmapSmallerThanItsPointSizeStaysInsideIt)
{
    // 3 × 2 pixels drawn at 64 × 64 points, with padding at the end of each row.
    auto bitmap = bitmapOf(3, 2, 4, {});
    // A row holds 3 × 4 = 12 bytes of pixels and 4 of padding. The last row has no padding, so the
    // data is 28 bytes long, and reading two full rows of 16 would run past its end. The padding
    // stays 0, so any of it copied into the result would stand out against 255.
    bitmap->bytesPerRow = 16;
    bitmap->bytes.assign(16 + 12, 0);
    for (std::size_t row = 0; row < 2; ++row)
        for (std::size_t column = 0; column < 3; ++column)
            for (std::size_t s = 0; s < 4; ++s)
                bitmap->bytes[row * 16 + column * 4 + s] = 255;
    const Image image{"small", 64, 64, bitmap};
    const auto grey = monochromeImageUsingSoftware(image);
    ASSERT_TRUE(grey);
    // The size in points is kept at 64 × 64 while the bitmap keeps its own 3 × 2 pixels, and the
    // loops must follow the latter.
    EXPECT_EQ(grey->width, 64);
    EXPECT_EQ(grey->height, 64);
    EXPECT_EQ(grey->bitmap->pixelsWide, 3);
    EXPECT_EQ(grey->bitmap->pixelsHigh, 2);
    // 3 × 2 pixels of grey and alpha make 12 bytes, with the source's row padding gone.
    EXPECT_EQ(grey->bitmap->bytes, std::vector<std::uint8_t>(12, 255));
    EXPECT_TRUE(textureOfImage(*grey)); // shows as a texture of its own pixels
}

TEST(NSImageEx, GreyImagesPassAndOtherDepthsAnswerNil)
{
    FoundationIITest::LogCapture capture;
    const Image grey{"already", 2, 1, bitmapOf(2, 1, 1, {7, 9})};
    const auto same = monochromeImageUsingSoftware(grey);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->bitmap, grey.bitmap); // the image itself
    EXPECT_TRUE(capture.log->has(VDLogLevelInfo, "NSImageEx: already appears to be grayscale/monochrome"));

    // Three samples of 16 bits make 48 bits, or 6 bytes, for the single pixel. The data covers the
    // row, so the refusal comes from the depth alone.
    auto deep = bitmapOf(1, 1, 3, std::vector<std::uint8_t>(6, 0xFF));
    deep->bitsPerSample = 16;
    deep->bitsPerPixel = 48;
    deep->bytesPerRow = 6;
    const Image deepImage{"deep", 1, 1, deep};
    EXPECT_FALSE(monochromeImageUsingSoftware(deepImage));
    EXPECT_TRUE(capture.log->has(VDLogLevelWarning,
                                 "NSImageEx: Unsupported bitdepth 48 (bps = 16 spp = 3) for image deep"));
    // Its fallback still answers a grey image: light grey for white.
    const Image tinted = monochromeImageUsingHardware(deepImage);
    ASSERT_TRUE(tinted.bitmap);
    // White comes out at three quarters of full brightness, 255 × 0.75 = 191.25, and stays opaque.
    EXPECT_EQ(tinted.bitmap->bytes, (std::vector<std::uint8_t>{191, 191, 191, 255}));

    // Four rows of 16 bytes need 64 bytes, and only 20 are given.
    const Image truncated{"short", 4, 4, bitmapOf(4, 4, 4, std::vector<std::uint8_t>(20, 0))};
    EXPECT_FALSE(monochromeImageUsingSoftware(truncated)); // bytes do not cover the rows
    // With unreadable pixels the fallback answers an image that keeps its size but has no bitmap,
    // so callers must check the bitmap.
    const Image unreadable = monochromeImageUsingHardware(truncated);
    EXPECT_FALSE(unreadable.bitmap);
    EXPECT_EQ(unreadable.width, 4);
    EXPECT_FALSE(monochromeImageUsingHardware(Image{"none", 5, 5, nullptr}).bitmap);
}

TEST(NSImageEx, MissingResourceImagesRaiseTheDamagedAlertOnlyWhenNotInTheResources)
{
    const fs::path resources = OrvelleTest::makeTemporaryFolder("Orvelle.app") / "Contents" / "Resources";
    writePng(resources / "Badge.png", 8, 8);
    writePng(resources / "Status" / "Ready.png", 4, 4);
    writePng(resources / "Status" / "Ready@2x.png", 8, 8);
    {
        std::ofstream(resources / "Broken.png") << "not a png";
    }
    Platform::ResourceFolder::setPath(resources);
    std::vector<int> raised;
    setDamagedAppAlertHandler([&](int error) { raised.push_back(error); });
    FoundationIITest::LogCapture capture;

    // The width is 4, that of the plain file, although a file of twice the size lies beside it
    // under the @2x name.
    const auto ready = resourceImageNamed("Ready", "Status");
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready.width, 4);

    // The lookup fails in the sub-folder, but the check that follows finds the file at the top of
    // the resources. The installation is therefore not taken for damaged and no alert is raised.
    EXPECT_FALSE(resourceImageNamed("Badge", "Status")); // at the top, asked in a sub-folder
    EXPECT_TRUE(
        capture.log->has(VDLogLevelWarning, "Resource path could not be found for image Badge (png)"));
    EXPECT_TRUE(capture.log->has(VDLogLevelWarning, "NSURL checkResourceIsReachableAndReturnError: YES"));
    EXPECT_TRUE(raised.empty());

    // The file is found but cannot be decoded, which is logged as an error and not as a missing
    // path. An extension in the name is used as it is; without one, as with Badge, png is assumed.
    EXPECT_FALSE(resourceImageNamed("Broken.png"));
    EXPECT_TRUE(capture.log->has(VDLogLevelError,
                                 "Image could not be created for " + (resources / "Broken.png").string()));
    EXPECT_TRUE(raised.empty());

    // Nothing of this name exists anywhere in the resources, so this is the one case that raises
    // the alert, with error 900.
    EXPECT_FALSE(resourceImageNamed("Gone.tiff"));
    EXPECT_TRUE(
        capture.log->has(VDLogLevelWarning, "Resource path could not be found for image Gone.tiff (tiff)"));
    EXPECT_TRUE(capture.log->has(VDLogLevelWarning, "NSURL checkResourceIsReachableAndReturnError: NO"));
    EXPECT_EQ(raised, std::vector<int>{900});

    // An empty name answers an empty image without a second alert.
    EXPECT_FALSE(resourceImageNamed(""));
    EXPECT_EQ(raised.size(), 1u);
    // The handler refers to the local vector, so it must be gone before the test returns.
    setDamagedAppAlertHandler(nullptr);
    Platform::ResourceFolder::setPath({});
}
