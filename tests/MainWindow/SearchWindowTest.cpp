// The search of My Games in the real window, typed and emptied as a person does: emptying the
// field (its last letter deleted, or Escape) brings back the list shown before the typing,
// with its order, its chosen game and its sidebar row; a key that narrows a long list shows
// only what it found in every frame, while the rows past it go after the frames.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/TableFrames.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

// The title cell of the game's row, once the table shows it.
VDGameTitleCell *titleCellOf(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
{
    if (auto *cell = dynamic_cast<VDGameTitleCell *>(&root); cell && cell->game() == game && cell->get_mapped())
        return cell;
    for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto *found = titleCellOf(*child, game))
            return found;
    return nullptr;
}

class SearchWindowTest : public OrvelleTest::MainWindowFixture {};

TEST_F(SearchWindowTest, AnEmptiedSearchBringsBackTheListWithItsOrderChosenGameAndRow)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        const auto games = addOwnGames({"Tux Racer", "Marble Run", "Zed Zone"});
        ASSERT_EQ(games.size(), 3u);
        const auto &marble = games[1];
        auto *list = VDGameArrayController::sharedController();
        auto *sidebar = controller->sidebar();
        auto &field = controller->layout().searchTextField;
        auto &table = controller->gameViewController()->tableView();
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // My Games, All Games, and a click on Marble Run's row.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 3; }, patience));
        VDGameTitleCell *title = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (title = titleCellOf(table, marble)) != nullptr; }, patience));
        ASSERT_TRUE(driver.click(*title));
        const std::vector<std::shared_ptr<VDGame>> chosen{marble};
        ASSERT_TRUE(runMainLoopUntil([&] { return list->selectedObjects() == chosen; }, patience));
        const auto shown = list->arrangedObjects();
        const auto allGamesChosen = [&] {
            auto *row = sidebar->rowWidget(1, 1);
            return row && row->has_css_class("sb-selected");
        };
        ASSERT_TRUE(allGamesChosen());
        savePNG(*controller, "search-1-all-games.png");

        // The list the person was looking at comes back as it was.
        const auto listBack = [&] {
            return runMainLoopUntil(
                [&] {
                    return field.get_text().empty() && controller->currentView() == VDMainViewMyGames &&
                           list->arrangedObjects() == shown && list->selectedObjects() == chosen &&
                           allGamesChosen();
                },
                10);
        };
        const auto describe = [&] {
            std::string titles;
            for (const auto &game : list->arrangedObjects())
                titles += game->title() + "; ";
            return "view " + std::to_string(controller->currentView()) + ", rows " + titles + "overlay " +
                   controller->gameViewController()->overlayView().text();
        };
        struct Case {
            const char *typed;
            std::size_t found;
            const char *emptiedBy;
            int presses;
        } cases[] = {
            {"tux", 1, "BackSpace", 3},
            {"zz", 0, "Escape", 1},
        };
        for (const Case &row : cases) {
            SCOPED_TRACE(row.typed);
            ASSERT_TRUE(driver.click(field));
            ASSERT_TRUE(driver.type(row.typed));
            ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == row.found; }, patience));
            EXPECT_EQ(controller->currentView(), VDMainViewSearchResults);
            savePNG(*controller, std::string("search-2-typed-") + row.typed + ".png");
            for (int i = 0; i < row.presses; ++i)
                ASSERT_TRUE(driver.key(row.emptiedBy));
            EXPECT_TRUE(listBack()) << describe();
            EXPECT_EQ(controller->currentTag(), std::optional<std::string>("all"));
            savePNG(*controller, std::string("search-3-emptied-") + row.typed + ".png");
        }
    });
    EXPECT_EQ(status, 0);
}

// A long list narrowed by a key to a few rows or none: each frame shows, from the top, only
// the titles found, and the table's other rows go after the first of those frames.
TEST_F(SearchWindowTest, AKeyThatNarrowsALongListShowsOnlyWhatItFoundInEveryFrame)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        std::vector<std::string> titles;
        for (int i = 0; i < 300; ++i)
            titles.push_back("Game " + std::to_string(1000 + i));
        ASSERT_EQ(addOwnGames(titles).size(), titles.size());
        auto *list = VDGameArrayController::sharedController();
        auto &field = controller->layout().searchTextField;
        auto &table = controller->gameViewController()->tableView();
        auto *scroll = table.get_parent();
        ASSERT_NE(scroll, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        const auto rowsMade = [&] { return OrvelleTest::titleCellsBound(table); };
        const auto rowsInModel = [&] { return std::size_t(g_list_model_get_n_items(G_LIST_MODEL(table.get_model()->gobj()))); };

        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, 1));
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == titles.size(); }, patience));
        // The table keeps rows well past those in sight.
        ASSERT_TRUE(runMainLoopUntil([&] { return rowsMade() > 150; }, patience));

        struct Frames {
            int wrong = 0;
            bool rowsPastTheList = false; // a frame of the list found came while rows past it lived
        } frames;
        std::size_t found = 0;
        OrvelleTest::AfterEachFrame painted(*scroll, [&] {
            const auto &arranged = list->arrangedObjects();
            const auto shown = OrvelleTest::titlesInSight(*scroll);
            bool followsList = shown.size() <= arranged.size();
            for (std::size_t k = 0; followsList && k < shown.size(); ++k)
                followsList = shown[k].second == arranged[k]->title();
            frames.wrong += !followsList;
            frames.rowsPastTheList |= arranged.size() == found && rowsMade() > found;
        });
        ASSERT_TRUE(painted.following());
        struct Case {
            const char *typed;
            std::size_t found;
        } cases[] = {
            {"129", 11}, // Game 1129 and Game 1290 to 1299
            {"zz", 0},
        };
        for (const Case &row : cases) {
            SCOPED_TRACE(row.typed);
            found = row.found;
            frames = {};
            ASSERT_TRUE(driver.click(field));
            ASSERT_TRUE(driver.type(row.typed));
            ASSERT_TRUE(runMainLoopUntil(
                [&] { return list->arrangedObjects().size() == row.found && rowsInModel() == row.found; }, patience));
            savePNG(*controller, std::string("search-4-narrowed-") + row.typed + ".png");
            EXPECT_EQ(frames.wrong, 0) << "a frame showed titles other than those found, from the top";
            EXPECT_TRUE(frames.rowsPastTheList) << "the list found waited for the rows past it to go";
            ASSERT_TRUE(driver.key("Escape"));
            ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == titles.size(); }, patience));
        }
    });
    EXPECT_EQ(status, 0);
}

} // namespace
