// Folders dragged from another program onto My Games: a folder's search takes bundles,
// desktop entries and AppImages wherever they lie, plain executables only at its top (a game's
// folder gives its launcher, named after the folder, not its binary, crash handler or support
// scripts), never a shared library; a drop that adds nothing says why, and Ctrl+Q during the search of a large folder
// quits at once, adding nothing.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/LibraryViews/VDMyGamesDragAndDrop.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/OutsideFileDrag.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <dlfcn.h>
#include <fstream>
#include <glib.h>
#include <glibmm/main.h>
#include <set>
#include <unistd.h>

using OrvelleTest::runMainLoopUntil;
namespace fs = std::filesystem;

namespace {

fs::path writeFile(const fs::path &path, const std::string &text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
    return path;
}

class FolderDropWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // My Games (its All Games), chosen in the sidebar, with the window active.
    static bool showAllGames(VDUIController &controller, OrvelleTest::WindowDriver &driver)
    {
        return controller.sidebar() &&
               OrvelleTest::clickSidebarRow(driver, *controller.sidebar(), 1, std::nullopt) &&
               runMainLoopUntil([&] { return controller.currentTag() == std::optional<std::string>("all"); }) &&
               driver.click(controller.layout().searchTextField) &&
               runMainLoopUntil([&] { return controller.mainWindow().is_active(); });
    }
    static std::set<std::string> appPaths()
    {
        std::set<std::string> paths;
        for (const auto &game : VDGameArrayController::sharedController()->content())
            if (const auto path = game->appURL())
                paths.insert(*path);
        return paths;
    }
};

TEST_F(FolderDropWindowTest, AFolderGivesEveryProgramInItAndADropThatAddsNothingSaysWhy)
{
    // A downloads folder as a person has one: a desktop entry and an AppImage beside a text
    // file, and a game's own folder with its program and a shared library marked executable,
    // which a drop of the downloads folder does not take (only the game's folder dropped itself
    // would give its program).
    const fs::path downloads = Platform::StandardFolders::home() / "Downloads";
    const auto script = writeFile(Platform::StandardFolders::home() / "bin/space-game", "#!/bin/sh\nexit 0\n",
                                  fs::perms(0755));
    const auto entry = writeFile(downloads / "Space.desktop",
                                 "[Desktop Entry]\nType=Application\nName=Space Game\nExec=" + script.string() + "\n");
    const auto image = writeFile(downloads / "Racer.AppImage", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    const auto readme = writeFile(downloads / "readme.txt", "words\n");
    const auto tanks = downloads / "Tanks/tanks.x86_64";
    fs::create_directories(tanks.parent_path());
    fs::copy_file("/bin/true", tanks);
    Dl_info glib{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&g_main_context_default), &glib), 0);
    fs::copy_file(glib.dli_fname, downloads / "Tanks/libglib-2.0.so.0");
    fs::permissions(downloads / "Tanks/libglib-2.0.so.0", fs::perms(0755));
    const fs::path notes = Platform::StandardFolders::home() / "Notes";
    writeFile(notes / "todo.txt", "words\n");

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showAllGames(*controller, driver));
        auto &table = controller->gameViewController()->tableView();
        const auto before = appPaths();

        // The folder gives its desktop entry and its AppImage, each once.
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({downloads}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        auto added = appPaths();
        for (const auto &path : before)
            added.erase(path);
        EXPECT_EQ(added, (std::set<std::string>{entry.string(), image.string()}));
        savePNG(*controller, "folder-drop-added.png");
        OrvelleTest::runMainLoopFor(0.3);
        EXPECT_EQ(visibleAlert(), nullptr) << "a drop that added games needs no word";

        // Drops that add nothing say why, each in an alert the person answers.
        const struct {
            const char *name;
            fs::path dropped;
            std::string title;
            std::string message;
        } rows[] = {
            {"no-programs", notes, "No games were found in “Notes”.",
             "My Games looks in a folder and its subfolders for application bundles (folders whose name ends "
             "in “.app”), desktop entries (“.desktop”) and AppImages, and at the folder’s top for other "
             "executable files, such as a game’s launcher."},
            {"all-known", downloads, "Nothing was added to My Games.",
             "The games found in “Downloads” are already in My Games."},
            {"not-a-program", readme, "“readme.txt” can’t be added to My Games.",
             "My Games takes only programs this computer can start"},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.name);
            const auto count = VDGameArrayController::sharedController()->content().size();
            EXPECT_EQ(OrvelleTest::dropFilesFromOutside({row.dropped}, table, table.get_width() / 2.0, 120),
                      std::optional<bool>(false));
            Gtk::MessageDialog *alert = nullptr;
            ASSERT_TRUE(runMainLoopUntil([&] {
                return (alert = visibleAlert()) != nullptr && alert->get_mapped() && alert->get_width() > 0;
            }));
            OrvelleTest::runMainLoopFor(0.3); // drawn
            EXPECT_EQ(alert->property_text().get_value().raw(), row.title);
            EXPECT_EQ(alert->property_secondary_text().get_value().raw().rfind(row.message, 0), 0u)
                << alert->property_secondary_text().get_value().raw();
            EXPECT_TRUE(OrvelleTest::WindowDriver(*alert).savePNG(outputPath(std::string("folder-drop-") +
                                                                              row.name + ".png")));
            auto *ok = alert->get_widget_for_response(1000);
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(OrvelleTest::WindowDriver(*alert).click(*ok));
            ASSERT_TRUE(runMainLoopUntil([&] { return visibleAlert() == nullptr; }));
            EXPECT_EQ(VDGameArrayController::sharedController()->content().size(), count);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FolderDropWindowTest, AGameFolderAsShippedGivesItsLauncherAloneNamedAfterTheFolderAndLogsNoError)
{
    // A game's folder as Linux games are shipped: a launcher script at its top beside its
    // notes and a library, the game's binary, crash handler and libraries in a subfolder, and
    // support scripts and a desktop entry template in another.
    const fs::path game = Platform::StandardFolders::home() / "Downloads/Star Tanks";
    const auto launcher =
        writeFile(game / "start.sh", "#!/bin/bash\ncd \"$(dirname \"$0\")\"/game && exec ./StarTanks.x86_64\n",
                  fs::perms(0755));
    writeFile(game / "gameinfo", "Star Tanks\n1.0\n");
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&getpid), &libc), 0);
    for (const char *program : {"game/StarTanks.x86_64", "game/crashpad_handler"}) {
        fs::create_directories((game / program).parent_path());
        fs::copy_file("/bin/true", game / program);
    }
    // Shared libraries marked executable, the C library among them, which also runs.
    for (const char *library : {"libsteam_api.so", "game/lib/libc.so.6"}) {
        fs::create_directories((game / library).parent_path());
        fs::copy_file(libc.dli_fname, game / library);
        fs::permissions(game / library, fs::perms(0755));
    }
    writeFile(game / "support/postinst.sh", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    writeFile(game / "support/xdg-open", "#!/bin/sh\nexit 0\n", fs::perms(0755));
    FoundationIITest::LogCapture capture;

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showAllGames(*controller, driver));
        auto *list = VDGameArrayController::sharedController();
        ASSERT_FALSE(list->sortDescriptors().empty());
        ASSERT_EQ(list->sortDescriptors().front().key, "title");
        auto &table = controller->gameViewController()->tableView();
        const auto before = appPaths();

        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({game}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        // What the drop queued for later has run once work queued after it has.
        bool ran = false;
        Platform::MainQueue::async([&] { ran = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return ran; }));
        auto added = appPaths();
        for (const auto &path : before)
            added.erase(path);
        EXPECT_EQ(added, std::set<std::string>{launcher.string()});
        // Named as the folder the person dropped, not as its script.
        for (const auto &game : VDGameArrayController::sharedController()->content()) {
            if (game->appURL() == launcher.string()) {
                EXPECT_EQ(game->title(), "Star Tanks");
            }
        }
        for (const auto &line : capture.log->lines(VDLogLevelError))
            EXPECT_EQ(line.find("sort descriptor"), std::string::npos) << line;
        savePNG(*controller, "folder-drop-game-folder.png");
    });
    EXPECT_EQ(status, 0);
}

TEST_F(FolderDropWindowTest, CtrlQWhileALargeFolderIsSearchedQuitsAtOnceAddingNothing)
{
    // Thousands of folders, the one game last in the search's order.
    const fs::path everything = Platform::StandardFolders::home() / "Everything";
    for (int i = 0; i < 150; ++i)
        for (int j = 0; j < 150; ++j)
            fs::create_directories(everything / std::to_string(i) / std::to_string(j));
    const auto last = writeFile(everything / "zzz/Last.AppImage", "#!/bin/sh\nexit 0\n", fs::perms(0755));

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showAllGames(*controller, driver));
        auto &table = controller->gameViewController()->tableView();
        auto *drops = controller->gameViewController()->dragAndDrop();
        ASSERT_NE(drops, nullptr);

        // Once the search is under way the person presses Ctrl+Q.
        bool pressed = false;
        auto watch = Glib::signal_timeout().connect(
            [&] {
                if (!drops->searchingFolder())
                    return true;
                pressed = driver.key("ctrl+q");
                return false;
            },
            10);
        const auto dropped = OrvelleTest::dropFilesFromOutside({everything}, table, table.get_width() / 2.0, 120);
        watch.disconnect();
        EXPECT_TRUE(pressed);
        EXPECT_NE(dropped, std::optional<bool>(true));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(appPaths().count(last.string()), 0u) << "the search went on to its end after the quit";
        EXPECT_FALSE(controller->mainWindow().get_visible()) << "the quit did not go through";
    });
    EXPECT_EQ(status, 0);
}

} // namespace
