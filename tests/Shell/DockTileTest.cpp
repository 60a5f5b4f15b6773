// The tile as drawn, read back pixel by pixel, and how often the icon redraws.

#include "Client/Shell/DockIcon.hpp"
#include "Client/Shell/DockTileView.hpp"
#include "Client/Shell/DockTileWindowIcon.hpp"
#include "Platform/UI/DockBadge.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm/window.h>

namespace {

// Colours are judged by wide bands, so shading and blending at edges don't upset the tests. Grey
// needs neighbouring channels less than 8 apart and red above 150: 200, 203, 198 passes, while a
// dark neutral such as 90, 90, 90 does not. White passes as grey too.
struct Pixel {
    int r, g, b;
    bool blue() const { return b > 150 && g > 120 && r < 120; }
    bool grey() const { return std::abs(r - g) < 8 && std::abs(g - b) < 8 && r > 150; }
};

// Takes x from the left and y from the top, cuts both down to whole pixels and checks no bounds,
// so the point must lie on the surface.
Pixel pixelAt(const Cairo::RefPtr<Cairo::ImageSurface> &surface, double x, double y)
{
    // Rows are stride bytes apart, which may be more than width times four.
    const unsigned char *row = surface->get_data() + int(y) * surface->get_stride();
    const unsigned char *p = row + int(x) * 4; // premultiplied BGRA, opaque here
    // The bytes lie in memory as blue, green, red, so they are read in reverse order.
    return {p[2], p[1], p[0]};
}

// A point of the badge at `fraction` of its radius, `degrees` clockwise from twelve o'clock.
Pixel badgePixel(const Cairo::RefPtr<Cairo::ImageSurface> &surface, double degrees, double fraction = 0.8)
{
    // badgeRect counts y from the bottom, but the surface from the top, hence the flip. With the
    // badge at 72, 5 and 51 wide, the radius is 25.5 and the centre is x = 97.5, y = 128 - 30.5 =
    // 97.5.
    const auto badge = DockTileView::badgeRect(128, 128);
    const double radius = badge.height / 2, cx = badge.x + badge.width / 2,
                 cy = 128 - (badge.y + badge.height / 2);
    const double angle = degrees * 3.14159265358979 / 180;
    // Sine for x and minus cosine for y put zero degrees at the top and turn clockwise: 90 degrees
    // at 0.8 gives x = 97.5 + 20.4 = 117.9 with y unchanged at 97.5.
    return pixelAt(surface, cx + fraction * radius * std::sin(angle),
                   cy - fraction * radius * std::cos(angle));
}

// Draws one tile and also saves it under the given name in the test output folder, where it can be
// looked at. Two calls with the same name would overwrite each other's picture.
Cairo::RefPtr<Cairo::ImageSurface> tile(int downloads, float progress, bool indeterminate, const char *png)
{
    DockTileView view;
    view.downloads = downloads;
    view.progress = progress;
    view.indeterminate = indeterminate;
    // badgePixel and the byte comparison below assume this size of 128.
    auto surface = view.render(128, 128);
    // write_to_png does not create folders and throws if the target's folder is missing.
    std::filesystem::create_directories(ORVELLE_TEST_OUTPUT);
    surface->write_to_png(std::string(ORVELLE_TEST_OUTPUT) + "/" + png + ".png");
    return surface;
}

TEST(DockTileViewTest, BadgeSitsInTheLowerRightCorner)
{
    const auto badge = DockTileView::badgeRect(128, 128);
    EXPECT_EQ(badge.width, 51);
    EXPECT_EQ(badge.height, 51);
    // 72 + 51 = 123 leaves 5 pixels on the right, the same margin as the 5 below, since y is
    // counted from the bottom edge.
    EXPECT_EQ(badge.x, 72);
    EXPECT_EQ(badge.y, 5);
}

TEST(DockTileViewTest, PieFillsClockwiseFromTwelve)
{
    // A quarter covers 0 to 90 degrees, so 30 and 80 are filled and 120 is not. The point at 330
    // catches a pie that runs anticlockwise.
    const auto quarter = tile(3, 0.25f, false, "dock-tile-quarter");
    EXPECT_TRUE(badgePixel(quarter, 30).blue());
    EXPECT_TRUE(badgePixel(quarter, 80).blue());
    EXPECT_TRUE(badgePixel(quarter, 120).grey());
    EXPECT_TRUE(badgePixel(quarter, 330).grey());

    const auto full = tile(3, 1.0f, false, "dock-tile-full");
    for (double degrees : {30.0, 120.0, 210.0, 330.0})
        EXPECT_TRUE(badgePixel(full, degrees).blue()) << degrees;

    // 0.6 would fill up to 216 degrees, past all three points, so grey there proves that
    // indeterminate overrides the progress.
    const auto waiting = tile(3, 0.6f, true, "dock-tile-indeterminate");
    for (double degrees : {30.0, 120.0, 210.0})
        EXPECT_TRUE(badgePixel(waiting, degrees).grey()) << degrees;
    // The white ring.
    const Pixel ring = badgePixel(waiting, 45, 1.0);
    // A sum above 600 means more than 200 per channel on average, which is brighter than the grey
    // test asks for.
    EXPECT_GT(ring.r + ring.g + ring.b, 3 * 200);
}

TEST(DockTileViewTest, NoDownloadsLeavesThePlainIcon)
{
    // The two plain tiles differ in progress and in the indeterminate flag, so equal bytes show
    // that neither matters while there are no downloads.
    const auto plain = tile(0, 1.0f, false, "dock-tile-plain");
    const auto alsoPlain = tile(0, 0.0f, true, "dock-tile-plain-again");
    const auto badged = tile(1, 1.0f, false, "dock-tile-one");
    const std::size_t bytes = std::size_t(plain->get_stride()) * 128;
    EXPECT_EQ(std::memcmp(plain->get_data(), alsoPlain->get_data(), bytes), 0);
    // Shows that a badge does change the bytes, without which the equality above would prove
    // little.
    EXPECT_NE(std::memcmp(plain->get_data(), badged->get_data(), bytes), 0);
    EXPECT_FALSE(badgePixel(plain, 30).blue());
}

TEST(DockTileViewTest, LongCountsShrinkTheFont)
{
    // Half of the 51-pixel badge, the radius a 128-pixel tile really uses.
    const double radius = 25.5;
    // A single digit fits, so the radius itself comes back as the font size and can be compared
    // exactly.
    EXPECT_EQ(DockTileView::countFontSize("1", radius), radius);
    double width = 0;
    const double size = DockTileView::countFontSize("1234", radius, &width);
    EXPECT_LT(size, radius);
    // The limit is 1.5 * 25.5 = 38.25 pixels for the whole text.
    EXPECT_LE(width, 1.5 * radius);
    tile(1234, 0.5f, false, "dock-tile-1234");
}

TEST(DockIconTest, RedrawsAtMostFiveTimesASecondUnlessTheCountChanges)
{
    Platform::ManualClock clock;
    int redraws = 0;
    DockIcon icon(clock, [&](const DockTileView &) { ++redraws; });
    icon.setDownloads(1);
    icon.updateIcon();
    EXPECT_EQ(redraws, 1);
    // Only 0.1 seconds after the first drawing, so a change of progress alone has to wait.
    clock.advance(0.1);
    icon.setProgress(0.5f);
    icon.updateIcon();
    EXPECT_EQ(redraws, 1);
    // Still at 0.1 seconds: a new count does not wait, and this drawing starts the interval again.
    icon.setDownloads(2);
    icon.updateIcon();
    EXPECT_EQ(redraws, 2);
    // Switching to indeterminate also draws at once, although the clock has not moved since the
    // last drawing.
    icon.setIndeterminate(true);
    icon.updateIcon();
    EXPECT_EQ(redraws, 3);
    // Now 0.2 seconds after the last drawing, one fifth of a second, so updateIcon draws again
    // even though no value was set in between.
    clock.advance(0.2);
    icon.updateIcon();
    EXPECT_EQ(redraws, 4);
    EXPECT_EQ(icon.view().downloads, 2);
}

// A tile that cannot be written (a full runtime folder, a folder in the way) is logged and
// the icon shown stays: cairomm's throw must not reach GTK's callbacks and end the client.
TEST(DockTileWindowIconTest, AnUnwritableTileKeepsTheIconShown)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    const auto root = OrvelleTest::makeTemporaryFolder("icons");
    Gtk::Window window;
    DockTileWindowIcon icon(root);
    DockTileView view;
    view.downloads = 2;
    view.progress = 0.5f;
    icon.show(view);
    // Kept to compare later: a new tile gets a new name, and a failed one must leave this name in
    // place.
    const std::string written = icon.shownName();
    const auto folder = root / "hicolor" / "128x128" / "apps";
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / (written + ".png")));
    // The window is never handed to the icon, yet it carries the tile's name.
    EXPECT_EQ(std::string(window.get_icon_name()), written);

    // Where the next picture would go there is now a file, as good as a full disk to cairo.
    std::filesystem::rename(folder, root / "held");
    // With a plain file in the folder's place no path below it can be created. Unlike taking away
    // write permission, this also stops a test run as root.
    std::ofstream(folder) << "in the way";
    view.downloads = 3;
    EXPECT_NO_THROW(icon.show(view));
    EXPECT_EQ(icon.shownName(), written);
    EXPECT_EQ(std::string(window.get_icon_name()), written);

    // Once it can be written again, the tile follows the count.
    std::filesystem::remove(folder);
    // The real folder was renamed to held and the blocking file is now removed, so show has to
    // create the folder again before it can write.
    EXPECT_NO_THROW(icon.show(view));
    EXPECT_NE(icon.shownName(), written);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / (icon.shownName() + ".png")));
    // Without downloads the window goes back to the fixed icon name instead of a drawn tile.
    view.downloads = 0;
    icon.show(view);
    EXPECT_EQ(std::string(window.get_icon_name()), "orvelle");
}

TEST(DockBadgeTest, PublishesTheLauncherEntrySignalOnTheSessionBus)
{
    // Returns a reference to the process's shared session connection, or null when there is no
    // bus.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        GTEST_SKIP() << "no session bus";
    // The starting values are ones the signal is not expected to carry, so a field that was never
    // filled in stands out.
    struct Seen {
        std::string uri;
        gint64 count = -1;
        double progress = -1;
        // A gboolean, not a bool, because the "b" lookup writes through a gboolean pointer, which
        // is wider.
        gboolean progressVisible = false;
    } seen;
    // The null sender, path and first argument match any value, so the interface and the signal
    // name alone select what arrives. Signals are delivered through the main loop, hence the waits
    // below.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, nullptr, Platform::DockBadge::interfaceName, "Update", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
           GVariant *parameters, gpointer data) {
            auto *seen = static_cast<Seen *>(data);
            const gchar *uri = nullptr;
            GVariant *properties = nullptr;
            // "&s" lends the string, which stays owned by parameters, while "@a{sv}" hands out a
            // new reference that has to be released.
            g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
            seen->uri = uri;
            // A lookup leaves its target untouched when the key is missing or has another type, so
            // an absent count would stay at -1.
            g_variant_lookup(properties, "count", "x", &seen->count);
            g_variant_lookup(properties, "progress", "d", &seen->progress);
            g_variant_lookup(properties, "progress-visible", "b", &seen->progressVisible);
            g_variant_unref(properties);
        },
        &seen, nullptr);

    DockIcon::sharedDockIcon().setDownloads(4);
    DockIcon::sharedDockIcon().setProgress(0.75f);
    DockIcon::sharedDockIcon().updateIcon();
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return seen.count == 4; }));
    EXPECT_EQ(seen.uri, "application://net.orvelle.client.desktop");
    EXPECT_DOUBLE_EQ(seen.progress, 0.75);
    EXPECT_TRUE(seen.progressVisible);

    // With no downloads a count of 0 is still published, so a launcher can drop the old number,
    // and the progress bar is hidden along with it.
    DockIcon::sharedDockIcon().setDownloads(0);
    DockIcon::sharedDockIcon().updateIcon();
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return seen.count == 0; }));
    EXPECT_FALSE(seen.progressVisible);
    // The callback holds a pointer to seen on this stack frame, so it must be disconnected before
    // the function returns.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_object_unref(bus);
}

} // namespace

TEST(DockTileIcon, TheBundleShipsTheIconRenderedAtEverySize)
{
    // The application bundle is looked up beside the test output folder.
    const std::filesystem::path resources =
        std::filesystem::path(ORVELLE_TEST_OUTPUT).parent_path() / "Orvelle.app/Contents/Resources";
    // Gives 0 for a missing or unreadable file, so the comparison fails with the file's size in
    // the message instead of crashing on a null pixbuf.
    auto width = [](const std::filesystem::path &file) {
        GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        const int answer = pixbuf ? gdk_pixbuf_get_width(pixbuf) : 0;
        if (pixbuf)
            g_object_unref(pixbuf);
        return answer;
    };
    EXPECT_EQ(width(resources / "orvelle.png"), 256) << "the tile's icon";
    // In an icon theme the folder name promises a size, so each picture's real width is checked
    // against the folder it lies in.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto name = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(width(resources / "icons/hicolor" / name / "apps/orvelle.png"), size) << name;
    }
}
