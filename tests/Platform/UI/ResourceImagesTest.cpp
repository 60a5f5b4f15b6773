#include "Platform/UI/ResourceImages.hpp"

#include "Platform/Core/ResourceFolder.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <array>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <vector>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

void writeImage(const fs::path &file, int width, int height, const char *type, guint32 rgba = 0xff0000ff)
{
    fs::create_directories(file.parent_path());
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), type, nullptr, nullptr)) << file;
    g_object_unref(pixbuf);
}

class ResourceImagesTest : public testing::Test {
  protected:
    void SetUp() override
    {
        resources = OrvelleTest::makeTemporaryFolder("Resources");
        writeImage(resources / "Badge.png", 16, 12, "png");
        writeImage(resources / "Badge@2x.png", 32, 24, "png");
        writeImage(resources / "Solo.png", 10, 10, "png");
        writeImage(resources / "Photo.tiff", 8, 4, "tiff");
        writeImage(resources / "Photo@2x.tiff", 16, 8, "tiff");
        writeImage(resources / "Status" / "Ready.png", 5, 5, "png");
        std::ofstream(resources / "Broken.png") << "not an image";
        std::ofstream(resources / "Halfway.png"); // replaced below with a real one
        writeImage(resources / "Halfway.png", 6, 6, "png");
        const char *glyph =
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="12" height="8"><rect width="12" height="8" fill="red"/></svg>)";
        std::ofstream(resources / "Glyph.svg") << glyph;
        std::ofstream(resources / "Solo.svg") << glyph; // the PNG of the same name wins
        std::ofstream(resources / "Halfway@2x.png") << "not an image";
        // The build's renders of an SVG; Stale's are not of its SVG's size.
        std::ofstream(resources / "Drawn.svg") << glyph;
        writeImage(resources / "raster" / "Drawn.png", 12, 8, "png", blue);
        writeImage(resources / "raster" / "Drawn@2x.png", 24, 16, "png", blue);
        std::ofstream(resources / "Stale.svg") << glyph;
        writeImage(resources / "raster" / "Stale.png", 12, 8, "png");
        writeImage(resources / "raster" / "Stale@2x.png", 20, 16, "png");
        ResourceFolder::setPath(resources);
    }
    void TearDown() override { ResourceFolder::setPath({}); }

    fs::path resources;
    static constexpr guint32 blue = 0x0000ffff; // the renders', where the SVG is red
};

} // namespace

TEST_F(ResourceImagesTest, PicksTheFileForTheScale)
{
    struct Case {
        const char *name;
        const char *subfolder;
        int scale;
        int pixelWidth; // of the texture picked; 0: no texture
        int pointWidth;
        int pickedScale;
    } cases[] = {
        {"Badge", "", 1, 16, 16, 1},
        {"Badge", "", 2, 32, 16, 2},
        {"Badge.png", "", 3, 32, 16, 2},
        {"Some/Where/Badge", "", 1, 16, 16, 1}, // only the last component counts
        {"Solo", "", 2, 10, 10, 1},             // no @2x file: the standard one
        {"Halfway", "", 2, 6, 6, 1},            // unreadable @2x file: the standard one
        {"Photo.tiff", "", 2, 16, 8, 2},
        {"Ready", "Status", 1, 5, 5, 1},
        {"Ready", "", 1, 0, 0, 1},       // not at the top
        {"Badge", "Status", 1, 0, 0, 1}, // not in that sub-folder
        {"Missing", "", 1, 0, 0, 1},
        {"", "", 1, 0, 0, 1},
        {"Broken", "", 1, 0, 0, 1},
        {"Glyph", "", 1, 12, 12, 1}, // drawn from SVG at the scale asked
        {"Glyph", "", 2, 24, 12, 2},
        {"Glyph.svg", "", 3, 36, 12, 3},
        {"Glyph.png", "", 1, 0, 0, 1}, // an explicit extension is not replaced
        {"Drawn", "", 1, 12, 12, 1},   // the build's render for the scale
        {"Drawn.svg", "", 2, 24, 12, 2},
        {"Drawn", "", 3, 36, 12, 3}, // no render that large: drawn from SVG
        {"Stale", "", 1, 12, 12, 1},
        {"Stale", "", 2, 24, 12, 2}, // a render of the wrong size: drawn from SVG
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " in '" << c.subfolder << "' at " << c.scale);
        const ResourceImage image = ResourceImages::load(c.name, c.subfolder, c.scale);
        if (c.pixelWidth == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image.texture->get_width(), c.pixelWidth);
        EXPECT_EQ(image.width, c.pointWidth);
        EXPECT_EQ(image.scale, c.pickedScale);
    }
    // A file that is there but cannot be decoded is told apart from a missing one.
    EXPECT_EQ(ResourceImages::load("Broken").file, resources / "Broken.png");
    EXPECT_TRUE(ResourceImages::load("Missing").file.empty());
    EXPECT_EQ(ResourceImages::resourcePath("Ready", "Status"), resources / "Status" / "Ready.png");
    EXPECT_GE(ResourceImages::displayScale(), 1);
}

namespace {

// Red, green and blue of the texture's first pixel.
std::array<guchar, 3> resourceImageFirstPixel(const Glib::RefPtr<Gdk::Texture> &texture)
{
    std::vector<guchar> pixels(std::size_t(texture->get_width()) * texture->get_height() * 4);
    texture->download(pixels.data(), std::size_t(texture->get_width()) * 4);
    // download gives B, G, R, A bytes (premultiplied; these pixels are opaque).
    return {pixels[2], pixels[1], pixels[0]};
}

} // namespace

TEST_F(ResourceImagesTest, SvgArtShowsTheBuildsRenderAtOneAndTwoTimes)
{
    using Rgb = std::array<guchar, 3>;
    EXPECT_EQ(resourceImageFirstPixel(ResourceImages::load("Drawn", {}, 1).texture), (Rgb{0, 0, 255}));
    EXPECT_EQ(resourceImageFirstPixel(ResourceImages::load("Drawn", {}, 2).texture), (Rgb{0, 0, 255}));
    EXPECT_EQ(resourceImageFirstPixel(ResourceImages::load("Drawn", {}, 3).texture), (Rgb{255, 0, 0}));
    EXPECT_EQ(resourceImageFirstPixel(ResourceImages::load("Stale", {}, 2).texture), (Rgb{255, 0, 0}));
    EXPECT_EQ(ResourceImages::load("Drawn", {}, 1).file, resources / "Drawn.svg");
}

namespace {

// The texture's pixels, as GTK hands them to the renderer.
std::vector<guchar> resourceImagePixels(const Glib::RefPtr<Gdk::Texture> &texture)
{
    std::vector<guchar> pixels(std::size_t(texture->get_width()) * texture->get_height() * 4);
    texture->download(pixels.data(), std::size_t(texture->get_width()) * 4);
    return pixels;
}

} // namespace

// The bundle's renders show the client's SVG art pixel for pixel as the SVG drawn at 1x and 2x.
TEST(ResourceImagesArt, BuildRendersMatchTheSvgPictures)
{
    const fs::path resources = fs::path(ORVELLE_BUILD_APP_DIR) / "Contents/Resources";
    if (!fs::is_directory(resources / "raster"))
        GTEST_SKIP() << "the bundle's renders are made with the orvelle target";
    int compared = 0;
    for (const auto &entry : fs::directory_iterator(resources)) {
        if (entry.path().extension() != ".svg")
            continue;
        for (int scale : {1, 2}) {
            SCOPED_TRACE(testing::Message() << entry.path().filename() << " at " << scale);
            ResourceFolder::setPath(resources);
            const ResourceImage rendered = ResourceImages::load(entry.path().filename(), {}, scale);
            // The same SVG with no render beside it.
            const fs::path alone = OrvelleTest::makeTemporaryFolder("ArtAlone");
            fs::copy_file(entry.path(), alone / entry.path().filename());
            ResourceFolder::setPath(alone);
            const ResourceImage drawn = ResourceImages::load(entry.path().filename(), {}, scale);
            ResourceFolder::setPath({});
            ASSERT_TRUE(rendered && drawn);
            EXPECT_TRUE(fs::exists(resources / "raster" / (entry.path().stem().string() + ".png")));
            EXPECT_EQ(rendered.width, drawn.width);
            EXPECT_EQ(rendered.height, drawn.height);
            EXPECT_EQ(rendered.scale, drawn.scale);
            EXPECT_TRUE(resourceImagePixels(rendered.texture) == resourceImagePixels(drawn.texture));
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}
