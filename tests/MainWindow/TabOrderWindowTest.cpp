// Tab in the main window, pressed as a person does: from the search field to the sidebar's
// chosen row, to My Games' row (the chosen game's, else the first) and round again, with no
// stop on anything that shows no focus; Shift+Tab the other way.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

// The game whose row (or a part of it) holds the widget; none outside the table's rows.
std::shared_ptr<VDGame> gameOfRow(Gtk::Widget *widget)
{
    std::function<std::shared_ptr<VDGame>(Gtk::Widget &)> below = [&](Gtk::Widget &w) {
        if (auto *cell = dynamic_cast<VDGameCell *>(&w); cell && cell->game())
            return cell->game();
        for (auto *child = w.get_first_child(); child; child = child->get_next_sibling())
            if (auto game = below(*child))
                return game;
        return std::shared_ptr<VDGame>();
    };
    return widget ? below(*widget) : nullptr;
}

class TabOrderWindowTest : public OrvelleTest::MainWindowFixture {};

TEST_F(TabOrderWindowTest, TabGoesFromTheSearchToTheSidebarRowToTheGamesRowAndRound)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        const auto games = addOwnGames({"Tux Racer", "Marble Run", "Zed Zone"});
        ASSERT_EQ(games.size(), 3u);
        auto &window = controller->mainWindow();
        auto *sidebar = controller->sidebar();
        auto *list = VDGameArrayController::sharedController();
        auto &table = controller->gameViewController()->tableView();
        auto &field = controller->layout().searchTextField;
        OrvelleTest::WindowDriver driver(window);
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 3; }, patience));
        const auto first = list->arrangedObjects().front();

        // Where the keyboard is; each stop is a widget on screen that shows it has it.
        const auto focus = [&] { return window.get_focus(); };
        const auto inSearch = [&] { return focus() && focus()->is_ancestor(field); };
        const auto onAllGames = [&] {
            auto *row = sidebar->rowWidget(1, 1);
            return focus() && row && (row == focus() || row->is_ancestor(*focus())) && focus()->get_mapped() &&
                   focus()->has_visible_focus();
        };
        const auto onRowOf = [&](const std::shared_ptr<VDGame> &game) {
            return focus() && focus()->is_ancestor(table) && gameOfRow(focus()) == game &&
                   focus()->get_height() >= 40; // the whole row, not one of its buttons
        };
        const auto press = [&](const char *key, const std::function<bool()> &lands) {
            return driver.key(key) && runMainLoopUntil(lands, 5);
        };

        ASSERT_TRUE(driver.click(field));
        EXPECT_TRUE(press("Tab", onAllGames));
        savePNG(*controller, "tab-order-sidebar.png");
        EXPECT_TRUE(press("Tab", [&] { return onRowOf(first); }));
        savePNG(*controller, "tab-order-first-row.png");
        EXPECT_TRUE(press("Tab", inSearch));
        EXPECT_TRUE(press("shift+Tab", [&] { return onRowOf(first); }));
        EXPECT_TRUE(press("shift+Tab", onAllGames));
        EXPECT_TRUE(press("shift+Tab", inSearch));

        // A chosen game's row is where the keyboard enters the list.
        const auto zed = games[2];
        list->setSelectedObject(zed);
        EXPECT_TRUE(press("Tab", onAllGames));
        EXPECT_TRUE(press("Tab", [&] { return onRowOf(zed); }));
    });
    EXPECT_EQ(status, 0);
}

} // namespace
