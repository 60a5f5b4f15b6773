// A local game's icon as a Linux desktop has it: many programs ship only a scalable SVG or an
// old XPM, a theme may have a PNG of a fitting size in a system data folder beside a drawing
// in the user's, and an icon may be broken. My Games and the Remove Game question show the
// icon drawn, a PNG at least as large as the picture first and a drawing before a smaller PNG,
// and a broken icon is logged once.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/WindowDriver/ActionMenuFinder.hpp"
#include "tests/WindowDriver/ImageCellFinder.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/OutsideFileDrag.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/EnvironmentOverride.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <string>
#include <vector>

using OrvelleTest::runMainLoopUntil;
namespace fs = std::filesystem;

namespace {

void writeBytes(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string svgOf(const char *colour)
{
    return std::string("<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" "
                       "height=\"48\"><rect width=\"48\" height=\"48\" fill=\"") +
           colour + "\"/></svg>\n";
}

// The colour (0xAARRGGBB) at the middle of a texture.
std::uint32_t middleOf(const Glib::RefPtr<Gdk::Texture> &texture)
{
    std::vector<std::uint32_t> pixels(std::size_t(texture->get_width()) * std::size_t(texture->get_height()));
    texture->download(reinterpret_cast<guchar *>(pixels.data()), std::size_t(texture->get_width()) * 4);
    return pixels[std::size_t(texture->get_height() / 2) * std::size_t(texture->get_width()) +
                  std::size_t(texture->get_width() / 2)];
}

std::shared_ptr<VDGame> gameOf(const fs::path &entry)
{
    for (const auto &game : VDGameArrayController::sharedController()->content())
        if (game->appURL() == entry.string())
            return game;
    return nullptr;
}

// The warnings that refused the icon file.
std::ptrdiff_t refusalsOf(const FoundationIITest::LogCapture &capture, const fs::path &icon)
{
    const auto lines = capture.log->lines(VDLogLevelWarning);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.starts_with("Picture refused") && line.ends_with(icon.string());
    });
}

class LocalGameIconsWindowTest : public OrvelleTest::MainWindowFixture {
protected:
    // The main window once the person has opened My Games and its table shows; nullptr if not.
    VDUIController *openMyGames(OrvelleApplication &app)
    {
        VDUIController *controller = waitForMainWindow(app);
        if (!controller)
            return nullptr;
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        auto &table = controller->gameViewController()->tableView();
        const bool shown = OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt) &&
                           runMainLoopUntil([&] { return table.get_mapped() && table.get_width() > 0; }, patience);
        if (!shown)
            std::fprintf(stderr, "My Games not shown, view %d; the click %s\n", controller->currentView(),
                         OrvelleTest::WindowDriver::lastClickStory().c_str());
        return shown ? controller : nullptr;
    }
};

} // namespace

TEST_F(LocalGameIconsWindowTest, SvgAndXpmIconsAreDrawnAFittingPngComesFirstAndABrokenIconIsLoggedOnce)
{
    // A system data folder of the test's own, read by GLib at its first use.
    const fs::path system = OrvelleTest::makeTemporaryFolder("system-share");
    OrvelleTest::EnvironmentOverride dataFolders("XDG_DATA_DIRS", (system.string() + ":/usr/share").c_str());
    ASSERT_EQ(g_get_system_data_dirs()[0], system.string()) << "GLib read the folders before the test";

    const fs::path data = Platform::StandardFolders::dataHome();
    const fs::path applications = data / "applications";
    const auto entry = [&](const std::string &name) {
        const fs::path path = applications / (name + ".desktop");
        writeBytes(path, "[Desktop Entry]\nType=Application\nName=" + name +
                             "\nExec=/bin/true\nIcon=" + name + "\n");
        return path;
    };
    const fs::path scalable = data / "icons/hicolor/scalable/apps";
    const struct {
        fs::path entry;
        std::uint32_t colour; // 0: the placeholder
    } games[] = {
        // Most desktop games ship only a drawing.
        {entry("drawn-game"), 0xFFFF0000u},
        // An old program's pixmap.
        {entry("pixmap-game"), 0xFF00FF00u},
        // The theme's PNG of a fitting size in a system folder goes before the user's drawing.
        {entry("themed-game"), 0xFF0000FFu},
        // A PNG smaller than the picture shown would show blurred: the drawing goes before it.
        {entry("small-themed-game"), 0xFFFFFF00u},
        {entry("broken-game"), 0},
    };
    writeBytes(scalable / "drawn-game.svg", svgOf("#ff0000"));
    writeBytes(data / "pixmaps/pixmap-game.xpm",
               "/* XPM */\nstatic char *pixmap_game[] = {\n\"4 4 1 1\",\n"
               "\"a c #00FF00\",\n\"aaaa\",\n\"aaaa\",\n\"aaaa\",\n\"aaaa\"};\n");
    writeBytes(scalable / "themed-game.svg", svgOf("#ff0000"));
    writeBytes(system / "icons/hicolor/256x256/apps/themed-game.png",
               OrvelleTest::savedPicture("png", 256, 256, 0x0000ffff));
    writeBytes(scalable / "small-themed-game.svg", svgOf("#ffff00"));
    writeBytes(system / "icons/hicolor/48x48/apps/small-themed-game.png",
               OrvelleTest::savedPicture("png", 48, 48, 0x00ff00ff));
    const fs::path broken = scalable / "broken-game.svg";
    writeBytes(broken, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><rect <<<");

    FoundationIITest::LogCapture capture;
    const auto refusals = [&] { return refusalsOf(capture, broken); };

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = openMyGames(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        auto &table = controller->gameViewController()->tableView();

        // The person drops the folder of their programs' entries onto My Games.
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({applications}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        for (const auto &row : games)
            ASSERT_TRUE(runMainLoopUntil([&] { return gameOf(row.entry) != nullptr; }, patience))
                << row.entry;

        for (const auto &row : games) {
            SCOPED_TRACE(row.entry.string());
            const auto game = gameOf(row.entry);
            VDGameImageCell *cell = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    return (cell = OrvelleTest::shownImageCell(controller->mainWindow(), game)) != nullptr;
                },
                patience));
            if (row.colour) {
                EXPECT_TRUE(runMainLoopUntil(
                    [&] {
                        cell = OrvelleTest::shownImageCell(controller->mainWindow(), game);
                        return cell && middleOf(cell->art().pictureShown()) == row.colour;
                    },
                    patience))
                    << std::hex << (cell ? middleOf(cell->art().pictureShown()) : 0u);
            } else {
                ASSERT_TRUE(runMainLoopUntil([&] { return refusals() > 0; }, patience));
                EXPECT_FALSE(game->boxshotColor());
            }
        }
        savePNG(*controller, "local-game-icons.png");

        // The Remove Game question shows the drawn icon.
        const auto drawn = gameOf(games[0].entry);
        auto *actions = OrvelleTest::actionMenuOfGame(controller->mainWindow(), drawn);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Remove Game"));
        VDRemoveWindowController *remove = controller->libraryWindows()->removeSheet();
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return remove->sheet().window().get_mapped(); }, patience));
        Gtk::Picture &icon = remove->gameIcon();
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return icon.get_width() > 0 && OrvelleTest::WindowDriver::colourOnScreen(
                                                   icon, icon.get_width() / 2.0, icon.get_height() / 2.0) ==
                                                   std::optional<std::uint32_t>(games[0].colour & 0xFFFFFF);
            },
            patience))
            << std::hex
            << OrvelleTest::WindowDriver::colourOnScreen(icon, icon.get_width() / 2.0,
                                                         icon.get_height() / 2.0)
                   .value_or(0);
        OrvelleTest::WindowDriver removeDriver(remove->sheet().window());
        EXPECT_TRUE(removeDriver.savePNG(outputPath("local-game-icon-remove.png")));
        ASSERT_TRUE(removeDriver.key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !remove->sheet().window().get_mapped(); }, patience));
        EXPECT_TRUE(gameOf(games[0].entry));

        // Shown again and again, the broken icon is read and logged once.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt));
        OrvelleTest::runMainLoopFor(1.0);
        EXPECT_EQ(refusals(), 1);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(LocalGameIconsWindowTest, AnSvgIconThatDrawsForMinutesIsStoppedAndTheIconsQueuedBehindItAreDrawn)
{
    const fs::path data = Platform::StandardFolders::dataHome();
    const fs::path scalable = data / "icons/hicolor/scalable/apps";
    const auto entryIn = [&](const fs::path &folder, const std::string &name, const std::string &svg) {
        writeBytes(scalable / (name + ".svg"), svg);
        const fs::path path = folder / (name + ".desktop");
        writeBytes(path, "[Desktop Entry]\nType=Application\nName=" + name +
                             "\nExec=/bin/true\nIcon=" + name + "\n");
        return path;
    };
    // Each would hold the icons' worker for many minutes, crash the program that draws it or
    // take gigabytes.
    const fs::path first = OrvelleTest::makeTemporaryFolder("slow-icon");
    const fs::path slow = entryIn(first, "slow-game", OrvelleTest::svgOfSlowFilters(50000));
    const fs::path later = OrvelleTest::makeTemporaryFolder("icons-behind");
    const fs::path convolved = entryIn(later, "convolved-game", OrvelleTest::svgOfLargeConvolutions(5000));
    const fs::path greedy = entryIn(later, "greedy-game", OrvelleTest::svgOfEmptyGroups(990000));
    const fs::path drawn = entryIn(later, "drawn-game", svgOf("#ff0000"));

    FoundationIITest::LogCapture capture;
    const auto refusals = [&](const fs::path &entry) {
        return refusalsOf(capture, scalable / (entry.stem().string() + ".svg"));
    };

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = openMyGames(app);
        ASSERT_NE(controller, nullptr);
        auto &table = controller->gameViewController()->tableView();
        const auto shown = [&](const fs::path &entry) {
            return runMainLoopUntil(
                [&] {
                    const auto game = gameOf(entry);
                    return game && OrvelleTest::shownImageCell(controller->mainWindow(), game) != nullptr;
                },
                patience);
        };

        // The slow icon is asked for first; the others are dropped while it is drawn.
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({first}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        ASSERT_TRUE(shown(slow));
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({later}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        for (const auto &entry : {convolved, greedy, drawn})
            ASSERT_TRUE(shown(entry)) << entry;

        const auto game = gameOf(drawn);
        VDGameImageCell *cell = nullptr;
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                cell = OrvelleTest::shownImageCell(controller->mainWindow(), game);
                return cell && middleOf(cell->art().pictureShown()) == 0xFFFF0000u;
            },
            patience))
            << std::hex << (cell ? middleOf(cell->art().pictureShown()) : 0u);
        // Each refused icon shows the placeholder, told once in the log.
        for (const auto &entry : {slow, convolved, greedy}) {
            SCOPED_TRACE(entry.string());
            ASSERT_TRUE(runMainLoopUntil([&] { return refusals(entry) > 0; }, patience));
            EXPECT_FALSE(gameOf(entry)->boxshotColor());
            EXPECT_TRUE(OrvelleTest::shownImageCell(controller->mainWindow(), gameOf(entry)));
        }
        savePNG(*controller, "local-game-icons-refused.png");
        for (const auto &entry : {slow, convolved, greedy})
            EXPECT_EQ(refusals(entry), 1) << entry;
    });
    EXPECT_EQ(status, 0);
}
