// Where the keyboard is once the menu bar is done with it, the bar driven as a person drives
// it: an item picked with the mouse or the keys and the page or window it opened closed again
// (Ctrl+W, Escape), or a menu opened and dismissed with Escape.
// The keyboard is back on the sidebar row it was on, one moved to with the arrow keys rather
// than the chosen one, and Return chooses that row instead of opening a menu again.

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/MainWindow/VDAboutWindow.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <functional>
#include <optional>
#include <string>

using OrvelleTest::runMainLoopUntil;

namespace {

class MenuBarKeyboardWindowTest : public OrvelleTest::MainWindowFixture {};

// The store's section of the sidebar.
constexpr std::size_t storeSection = 0;

// The row of the store's section that carries the name.
std::optional<std::size_t> storeRowNamed(const VDSidebarController &sidebar, const std::string &name)
{
    const auto &rows = sidebar.tree().parents().at(storeSection)->children;
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (rows[row]->name == name)
            return row;
    return std::nullopt;
}

TEST_F(MenuBarKeyboardWindowTest, TheKeyboardGoesBackWhereItWasAndReturnChoosesThatRowNotAMenu)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        Gtk::Window &window = controller->mainWindow();
        auto &bar = controller->mainMenu()->bar();
        auto *sidebar = controller->sidebar();
        OrvelleTest::WindowDriver driver(window);
        const auto top100 = storeRowNamed(*sidebar, "Top 100");
        const auto rewards = storeRowNamed(*sidebar, "Rewards");
        ASSERT_TRUE(top100 && rewards && *top100 < *rewards);
        const auto press = [&](const char *keys) {
            return runMainLoopUntil([&] { return window.is_active(); }, patience) && driver.key(keys);
        };
        const auto keyboardOnStoreRow = [&](std::size_t row) {
            return [&, row] {
                auto *focus = window.get_focus();
                auto *widget = sidebar->rowWidget(storeSection, row);
                return focus && widget && (focus == widget || widget->is_ancestor(*focus));
            };
        };
        const auto about = [&] { return controller->aboutWindow(); };
        const auto aboutShown = [&] { return about() && about()->get_visible() && about()->is_active(); };
        const auto aboutKey = [&](const char *keys) {
            return [&, keys] { return runMainLoopUntil(aboutShown, patience) && driver.key(keys); };
        };
        const auto pick = [&](const char *menu, const char *item) {
            return [&, menu, item] { return OrvelleTest::chooseMenuBarItem(driver, bar, menu, item); };
        };
        const auto keys = [&](std::vector<const char *> sequence) {
            return [&, sequence] {
                for (const char *key : sequence)
                    if (!press(key))
                        return false;
                return true;
            };
        };
        const auto storePage = [&](const char *path) {
            const auto url = Platform::URLComponents::parse(controller->storeView().url());
            return controller->currentView() == VDMainViewStore && url && url->path == path &&
                   !controller->storeView().isLoading();
        };
        // What the way shows once it has opened: a page, About, or nothing (a menu dismissed).
        const std::function<bool()> preferences = [&] {
            return controller->currentView() == VDMainViewPreferences;
        };
        const std::function<bool()> help = [&] { return storePage("/support/store/"); };
        const std::function<bool()> aboutWindow = aboutShown;
        const std::function<bool()> nothing = [] { return true; };

        const struct {
            const char *name;
            std::function<bool()> open;
            const std::function<bool()> &shown;
            std::function<bool()> close;
        } ways[] = {
            {"F1, Ctrl+W", keys({"F1"}), help, keys({"ctrl+w"})},
            {"Ctrl+comma, Ctrl+W", keys({"ctrl+comma"}), preferences, keys({"ctrl+w"})},
            {"Orvelle › Preferences… clicked, Ctrl+W", pick("Orvelle", "Preferences…"), preferences,
             keys({"ctrl+w"})},
            {"Help › Orvelle Help clicked, Ctrl+W", pick("Help", "Orvelle Help"), help, keys({"ctrl+w"})},
            // F10 opens the first menu, Left goes round to Help, Return picks its first item.
            {"F10 Left Return, Ctrl+W", keys({"F10", "Left", "Return"}), help, keys({"ctrl+w"})},
            {"About clicked, Escape", pick("Orvelle", "About Orvelle"), aboutWindow, aboutKey("Escape")},
            {"About clicked, Ctrl+W", pick("Orvelle", "About Orvelle"), aboutWindow, aboutKey("ctrl+w")},
            {"Store menu clicked open, Escape",
             [&] { return OrvelleTest::openMenuBarMenu(driver, bar, "Store") && driver.key("Escape"); },
             nothing, [] { return true; }},
            {"F10, Escape", keys({"F10", "Escape"}), nothing, [] { return true; }},
        };
        for (const auto &way : ways) {
            SCOPED_TRACE(way.name);
            // Top 100 chosen with a click, the keyboard moved down to Rewards with the arrows.
            ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, storeSection, top100, patience));
            ASSERT_TRUE(waitForPage(*controller, "/top-100/"));
            ASSERT_TRUE(runMainLoopUntil(keyboardOnStoreRow(*top100), patience));
            for (std::size_t row = *top100; row < *rewards; ++row)
                ASSERT_TRUE(press("Down"));
            ASSERT_TRUE(runMainLoopUntil(keyboardOnStoreRow(*rewards), patience));

            ASSERT_TRUE(way.open());
            ASSERT_TRUE(runMainLoopUntil(way.shown, patience));
            ASSERT_TRUE(way.close());
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    return storePage("/top-100/") && !aboutShown() && !OrvelleTest::menuBarMenuOpen(bar) &&
                           window.is_active();
                },
                patience))
                << "top 100 " << storePage("/top-100/") << ", about " << (about() && about()->get_visible())
                << ", menu " << OrvelleTest::menuBarMenuOpen(bar) << ", window active " << window.is_active()
                << ", window shown " << window.get_visible();

            // Where it was, and Return reaches that row: its page comes, no menu opens.
            EXPECT_TRUE(runMainLoopUntil(keyboardOnStoreRow(*rewards), patience));
            ASSERT_TRUE(press("Return"));
            EXPECT_TRUE(waitForPage(*controller, "/rewards/"));
            EXPECT_FALSE(OrvelleTest::menuBarMenuOpen(bar));
            if (OrvelleTest::menuBarMenuOpen(bar)) {
                ASSERT_TRUE(press("Escape"));
            }
        }
    });
    EXPECT_EQ(status, 0);
}

// Words typed in the search field, then a menu opened with a click and dismissed with Escape:
// the keyboard is back in the field with its words unselected, so the next key adds to them.
TEST_F(MenuBarKeyboardWindowTest, TheSearchFieldGetsTheKeyboardBackWithItsWordsUnselected)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        Gtk::Window &window = controller->mainWindow();
        auto &bar = controller->mainMenu()->bar();
        auto &field = controller->layout().searchTextField;
        OrvelleTest::WindowDriver driver(window);
        const auto keyboardInField = [&] {
            auto *focus = window.get_focus();
            return window.is_active() && focus && (focus == &field || focus->is_ancestor(field));
        };
        ASSERT_TRUE(driver.click(field));
        ASSERT_TRUE(runMainLoopUntil(keyboardInField, patience));
        ASSERT_TRUE(driver.type("ab"));
        ASSERT_TRUE(runMainLoopUntil([&] { return field.get_text() == "ab"; }, patience));

        ASSERT_TRUE(OrvelleTest::openMenuBarMenu(driver, bar, "Store"));
        ASSERT_TRUE(driver.key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !OrvelleTest::menuBarMenuOpen(bar) && keyboardInField(); },
                                     patience));
        ASSERT_TRUE(driver.type("c"));
        EXPECT_TRUE(runMainLoopUntil([&] { return field.get_text() == "abc"; }, patience)) << field.get_text();
    });
    EXPECT_EQ(status, 0);
}

} // namespace
