// Folders dragged from another program onto My Games: a folder's search takes every program a
// single dropped file would be taken as (desktop entries and AppImages, not only bundles, and
// never a shared library), a drop that adds nothing says why, and Ctrl+Q during the search of
// a large folder quits at once, adding nothing.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/LibraryViews/VDMyGamesDragAndDrop.hpp"
#include "Platform/Storage/StandardFolders.hpp"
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
    // file, and a game's own folder with its program and a shared library marked executable.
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

        // The folder gives its desktop entry, its AppImage and its game's program, each once.
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({downloads}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        auto added = appPaths();
        for (const auto &path : before)
            added.erase(path);
        EXPECT_EQ(added, (std::set<std::string>{entry.string(), image.string(), tanks.string()}));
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
             "My Games looks in a folder and its subfolders for application bundles"},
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
