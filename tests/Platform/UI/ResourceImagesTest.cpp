#include "Platform/UI/ResourceImages.hpp"

#include "Platform/Core/ResourceFolder.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

void writeImage(const fs::path &file, int width, int height, const char *type)
{
    fs::create_directories(file.parent_path());
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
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
        ResourceFolder::setPath(resources);
    }
    void TearDown() override { ResourceFolder::setPath({}); }

    fs::path resources;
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
