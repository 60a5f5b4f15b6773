// A program's own SVG icon drawn apart, by the bundle's drawing program: a sound drawing
// comes back at the size asked, and one that crashes librsvg, takes gigabytes, is still
// drawing at the time bound or meets no program to draw it is refused without touching the
// caller.

#include "Platform/UI/IconDrawer.hpp"

#include "Platform/System/Task.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <iterator>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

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

// A drawing program of the test's own: a shell script.
fs::path writtenProgram(const std::string &script)
{
    const fs::path program = OrvelleTest::makeTemporaryFolder("programs") / "draw";
    std::ofstream(program) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

// Draws with the program given in place of the bundle's.
DecodedPixbuf drawnBy(const fs::path &program, const fs::path &file)
{
    const fs::path bundled = IconDrawer::programPath();
    IconDrawer::setProgramPath(program);
    auto drawn = IconDrawer::draw(file, 256);
    IconDrawer::setProgramPath(bundled);
    return drawn;
}

// This process's children running the drawing program.
int drawingProgramsRunning()
{
    const fs::path program = IconDrawer::programPath();
    int running = 0;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // "PID (NAME) STATE PPID ...": the name may hold spaces and parentheses.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        std::error_code unreadable;
        if (parent == getpid() && fs::read_symlink(entry.path() / "exe", unreadable) == program)
            ++running;
    }
    return running;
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

TEST(IconDrawer, ADrawingStillGoingAtTheTimeBoundIsRefusedAndItsProgramEnded)
{
    // Minutes of filters: the program's own processor limit is far off, only the bound ends it.
    PictureLimits limits;
    limits.maximumTime = std::chrono::milliseconds(300);
    EXPECT_FALSE(IconDrawer::draw(written("slow.svg", OrvelleTest::svgOfSlowFilters(50000)), 256, limits));
    EXPECT_EQ(drawingProgramsRunning(), 0);
}

// A drawing program that gets no processor time by the bound (a busy machine) is ended, and
// the icon is drawn when next asked for: only what the file costs the program counts against it.
TEST(IconDrawer, ADrawingCutByTheClockAloneIsTriedAgain)
{
    PictureLimits limits;
    limits.maximumTime = std::chrono::milliseconds(200);
    const fs::path icon = written("icon.svg", rectangle(48, 48, "#ff0000"));
    const fs::path bundled = IconDrawer::programPath();
    IconDrawer::setProgramPath(writtenProgram("exec sleep 30"));
    EXPECT_FALSE(IconDrawer::draw(icon, 48, limits));
    IconDrawer::setProgramPath(bundled);
    EXPECT_TRUE(IconDrawer::draw(icon, 48, limits));
}

// The program's answer is read as a drawing only when it is one: a size that wraps past 32 bits
// is no size, and a program writing past the largest drawing is ended there, the rest of what
// it would write never read (it notes when it has written all).
TEST(IconDrawer, AnAnswerThatIsNoDrawingIsRefusedAndNotReadPastTheLargestOne)
{
    // An icon of its own for each answer: a refusal is remembered for the file.
    const auto icon = [] { return written("icon.svg", rectangle(48, 48, "#ff0000")); };
    EXPECT_TRUE(drawnBy(writtenProgram("printf '1 1\\n\\377\\0\\0\\377'"), icon())) << "a sound answer";
    EXPECT_FALSE(drawnBy(writtenProgram("printf '4294967297 1\\n\\377\\0\\0\\377'"), icon()));

    const fs::path wroteAll = OrvelleTest::makeTemporaryFolder("notes") / "wrote-all";
    EXPECT_FALSE(drawnBy(writtenProgram("printf '4096 4096\\n'; head -c 80000000 /dev/zero; touch '" +
                                        wroteAll.string() + "'"),
                         icon()));
    EXPECT_FALSE(fs::exists(wroteAll));
}

// A drawing refused is not drawn again, by this start or a later one, until its file changes:
// the program notes each start and draws as the bundle's does.
TEST(IconDrawer, ADrawingRefusedIsNotDrawnAgainUntilItsFileChanges)
{
    const fs::path starts = OrvelleTest::makeTemporaryFolder("notes") / "starts";
    const fs::path program =
        writtenProgram("echo >> '" + starts.string() + "'; exec '" + IconDrawer::programPath().string() + "' \"$@\"");
    const auto startCount = [&] {
        std::ifstream in(starts);
        return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    };
    const fs::path icon = written("icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\"><rect <<<");
    EXPECT_FALSE(drawnBy(program, icon));
    EXPECT_FALSE(drawnBy(program, icon));
    EXPECT_EQ(startCount(), 1);

    std::ofstream(icon, std::ios::trunc) << rectangle(48, 48, "#ff0000");
    EXPECT_TRUE(drawnBy(program, icon));
    EXPECT_EQ(startCount(), 2);
}
