// A program's own SVG icon drawn apart, by the bundle's drawing program: a sound drawing
// comes back at the size asked, and one that crashes librsvg, takes gigabytes or meets no
// program to draw it is refused without touching the caller.

#include "Platform/UI/IconDrawer.hpp"

#include "Platform/System/Task.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <string>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

fs::path written(const std::string &name, const std::string &bytes)
{
    const fs::path file = OrvelleTest::makeTemporaryFolder("icons") / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

std::string rectangle(int width, int height, const char *colour)
{
    const std::string w = std::to_string(width), h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h +
           "\"><rect width=\"" + w + "\" height=\"" + h + "\" fill=\"" + colour + "\"/></svg>";
}

// RGBA at the middle, as 0xRRGGBBAA.
std::uint32_t middleOf(GdkPixbuf *pixbuf)
{
    const guint8 *pixel =
        gdk_pixbuf_read_pixels(pixbuf) +
        std::size_t(gdk_pixbuf_get_height(pixbuf) / 2) * std::size_t(gdk_pixbuf_get_rowstride(pixbuf)) +
        std::size_t(gdk_pixbuf_get_width(pixbuf) / 2) * 4;
    return std::uint32_t(pixel[0]) << 24 | std::uint32_t(pixel[1]) << 16 | std::uint32_t(pixel[2]) << 8 |
           pixel[3];
}

} // namespace

TEST(IconDrawer, ASoundDrawingComesBackAtTheSizeAskedAndAnyOtherIsRefused)
{
    const struct {
        const char *name;
        std::string bytes;
        int side;
        int width = 0; // 0: refused
        int height = 0;
    } cases[] = {
        {"square", rectangle(48, 48, "#ff0000"), 256, 256, 256},
        {"wide", rectangle(96, 48, "#ff0000"), 100, 100, 50},
        {"broken", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><rect <<<", 256},
        {"png", OrvelleTest::savedPicture("png", 4, 4), 256},
        // librsvg aborts on a kernel this large: only the drawing program ends.
        {"convolved", OrvelleTest::svgOfLargeConvolutions(1), 256},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const auto pixbuf = IconDrawer::draw(written(std::string(row.name) + ".svg", row.bytes), row.side);
        if (!row.width) {
            EXPECT_FALSE(pixbuf);
            continue;
        }
        ASSERT_TRUE(pixbuf);
        EXPECT_EQ(gdk_pixbuf_get_width(pixbuf.get()), row.width);
        EXPECT_EQ(gdk_pixbuf_get_height(pixbuf.get()), row.height);
        EXPECT_EQ(middleOf(pixbuf.get()), 0xff0000ffu);
    }

    // Without its program, no icon is drawn at all.
    const fs::path program = IconDrawer::programPath();
    IconDrawer::setProgramPath(program.parent_path() / "no-such-program");
    EXPECT_FALSE(IconDrawer::draw(written("square.svg", rectangle(48, 48, "#ff0000")), 256));
    IconDrawer::setProgramPath(program);
}

TEST(IconDrawer, TheDrawingProgramEndsAtItsMemoryLimitRatherThanTakingGigabytes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory leaves the program no data limit";
#endif
    // A million empty groups: librsvg's tree of them takes over a gigabyte, however long.
    const auto result =
        Task::run({IconDrawer::programPath().string(),
                   {"256", written("groups.svg", OrvelleTest::svgOfEmptyGroups(990000)).string()},
                   {},
                   {}},
                  std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->succeeded()) << result->standardError;
}
