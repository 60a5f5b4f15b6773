// The sidebar and the account toolbar in the real window, driven by pointer and keyboard
// through the X server: rows open the store's sections and switch to My Games, pages opened
// elsewhere move the selection, a custom category is added and renamed by clicks, a row's
// Action menu shows a game's DLC and takes a game out of its custom category, folders are
// dropped from another program; signing in fills the toolbar and a lost network leaves only
// the offline button.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/Games/VDSortDescriptor.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameRowDragPicture.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/LibraryViews/VDMyGamesDragAndDrop.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Shell/DockIcon.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Client/MainWindow/VDGlobalProgressController.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/WindowDriver/ActionMenuFinder.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/OutsideFileDrag.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowWatch.hpp"

#include <glibmm/main.h>
#include <algorithm>
#include <gtkmm/dragsource.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>
#include <map>
#include <thread>

using OrvelleTest::runMainLoopUntil;
namespace fs = std::filesystem;

namespace {

// The rightmost cell the table shows for the game (a plain text column, no buttons).
VDGameCell *cellOf(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
{
    // Stays null while no mapped cell shows the game. The table makes and fills its cells as the
    // main loop runs, so callers ask again through runMainLoopUntil rather than once.
    VDGameCell *found = nullptr;
    // Starts below zero so that a cell at the very left edge, x = 0, still counts as found.
    double rightmost = -1;
    // A std::function rather than auto, because the lambda calls itself by name to go down the
    // widget tree.
    std::function<void(Gtk::Widget &)> walk = [&](Gtk::Widget &widget) {
        if (auto *cell = dynamic_cast<VDGameCell *>(&widget);
            cell && cell->game() == game && cell->get_mapped()) {
            graphene_point_t origin{0, 0}, at{0, 0};
            // The cell's own corner (0, 0) is turned into the root's coordinates, so cells in
            // different columns can be compared by x. A cell whose position cannot be worked out
            // is passed over.
            if (gtk_widget_compute_point(GTK_WIDGET(cell->gobj()), root.gobj(), &origin, &at) &&
                at.x > rightmost) {
                rightmost = at.x;
                found = cell;
            }
        }
        for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
            walk(*child);
    };
    walk(root);
    return found;
}

// The cell of that kind in a table row.
template <typename Cell> Cell *cellOfType(Gtk::Widget &row)
{
    // A table row holds one slot widget per column, with the cell as the slot's first child. An
    // empty slot gives a null child, for which dynamic_cast also answers null, so it is skipped.
    for (auto *slot = row.get_first_child(); slot; slot = slot->get_next_sibling())
        if (auto *cell = dynamic_cast<Cell *>(slot->get_first_child()))
            return cell;
    return nullptr;
}

// The share of the widget's area in the row's picture that is pure red.
double paintedShare(const Glib::RefPtr<Gdk::Texture> &picture, Gtk::Widget &row, Gtk::Widget &widget)
{
    // The widget's corner in the row's coordinates is also its corner in the picture, as the
    // picture has the row's size. The answer -1 means the share could not be measured, which
    // differs from 0, where no pixel is red.
    graphene_point_t origin{0, 0}, at{0, 0};
    if (!gtk_widget_compute_point(widget.gobj(), row.gobj(), &origin, &at))
        return -1;
    const int width = picture->get_width(), height = picture->get_height();
    // Four bytes per pixel, with rows packed tightly: the stride given to download is width * 4,
    // and the index below counts on the same layout. The cast comes first so the product is
    // computed in size_t.
    std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4);
    picture->download(pixels.data(), static_cast<gsize>(width) * 4);
    std::size_t red = 0, all = 0;
    // The area is cut to the picture so that no index leaves the buffer. A widget at y = 10 with
    // height 30 in a picture 32 high is read from row 10 to row 31, since min(32, 40) = 32.
    for (int y = std::max(0, int(at.y)); y < std::min(height, int(at.y) + widget.get_height()); ++y)
        for (int x = std::max(0, int(at.x)); x < std::min(width, int(at.x) + widget.get_width()); ++x) {
            const guchar *p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4]; // B, G, R, A
            ++all;
            // Only the exact marker colour counts. A pixel where text or art blends with the red
            // is not pure red, so drawn content lowers the share.
            if (p[2] == 255 && p[1] == 0 && p[0] == 0)
                ++red;
        }
    // An area with no pixels has no share, so it answers -1 and the division by zero is avoided.
    return all ? double(red) / double(all) : -1;
}

// Drives the whole application: each test hands runApplication a lambda that waits for the main
// window, clicks through a WindowDriver and polls with runMainLoopUntil, as views, pages and tags
// change while the main loop runs. Application bundles are written before the start, and
// insertApplications adds them once the library has loaded. An ASSERT inside the lambda leaves
// only the lambda, so the check of the exit status after it still runs.
class SidebarWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // An application bundle per name in ~/Applications, for the library to take in.
    static fs::path writeApplications(std::initializer_list<const char *> names)
    {
        const fs::path applications = Platform::StandardFolders::home() / "Applications";
        // Each name gives its own bundle identifier, such as net.example.Alpha, and a one-line
        // shell script as its content.
        for (const char *name : names)
            BundleFixtures::writeTree(applications,
                                      BundleFixtures::bundleEntries(name, std::string("net.example.") + name,
                                                                    "1.0", "#!/bin/sh\n"));
        return applications;
    }
    // Waits for the library to load and adds the written applications; null where one failed.
    std::map<std::string, std::shared_ptr<VDGame>>
    insertApplications(const fs::path &applications, std::initializer_list<const char *> names)
    {
        std::map<std::string, std::shared_ptr<VDGame>> games;
        auto *library = VDGameManager::sharedManager();
        // Nothing is inserted before the saved library has loaded. No library or a wait that runs
        // out gives an empty map, while a failed insertion leaves a null entry, so callers check
        // both the size and each pointer.
        if (!library || !runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience))
            return games;
        for (const char *name : names)
            games[name] = library->insertLocalGame((applications / (std::string(name) + ".app")).string(),
                                                   name, "", -1, false);
        return games;
    }
    static bool shownSelected(VDSidebarController &sidebar, std::size_t parent,
                              std::optional<std::size_t> row)
    {
        // A row that is not on screen has no widget and counts as not selected. A false answer can
        // therefore mean a plain row or one whose section is closed.
        auto *widget = sidebar.rowWidget(parent, row);
        return widget && widget->has_css_class("sb-selected");
    }
};

// One long run in which each part starts from the selection and view the part before left behind,
// so the order of the parts matters.
TEST_F(SidebarWindowTest, RowsSwitchViewsAndPagesMoveTheSelection)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *sidebar = controller->sidebar();
        ASSERT_NE(sidebar, nullptr);
        // The default section (the store) opened its Home row.
        ASSERT_TRUE(waitForPage(*controller, "/"));
        // The tree holds the choice and the widget shows it; both are checked, since one could
        // change without the other.
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(0));
        EXPECT_TRUE(shownSelected(*sidebar, 0, 1));
        EXPECT_EQ(sidebar->rowWidget(1, 1), nullptr) << "only the chosen section shows its rows";
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // A store row loads its page, carrying the sidebar's position.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 0, 3));
        ASSERT_TRUE(waitForPage(*controller, "/top-100/"));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        EXPECT_TRUE(shownSelected(*sidebar, 0, 3));
        EXPECT_FALSE(shownSelected(*sidebar, 0, 1));
        // The first request for the page is the one made by the click. Its header names section 0,
        // row 3, the position that followPage compares with the selection to tell the sidebar's
        // own pages from others.
        const auto requests = store.requestsTo("/top-100/");
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().header("VDSidebarCoordinates"), std::optional<std::string>("0/3"));
        savePNG(*controller, "sidebar.png");

        // The header of a section cannot be chosen.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 0, 0));
        // The header's click leaves the earlier choice, row 3, as it was.
        EXPECT_TRUE(shownSelected(*sidebar, 0, 3));

        // A download's box art flies from the pointer into My Games, which counts it.
        controller->animateBoxshotWithName("");
        const VDBoxshotFlight *flight = nullptr;
        // The predicate fetches the flight anew each time and keeps it in the outer pointer, so
        // after the wait it points to the flight that was seen flying.
        ASSERT_TRUE(
            runMainLoopUntil([&] { return (flight = sidebar->boxshotFlight()) && flight->flying(); }));
        EXPECT_TRUE(flight->picture().get_visible());
        savePNG(*controller, "boxshot-flight.png");
        ASSERT_TRUE(runMainLoopUntil([&] { return !flight->flying(); }));
        // The picture is hidden once it has landed; only then is the badge on My Games awaited.
        EXPECT_FALSE(flight->picture().get_visible());
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *myGames = sidebar->rowWidget(1, std::nullopt);
            return myGames && myGames->badge().get_visible() && myGames->badge().get_text() == "1";
        }));

        // My Games: the section opens its remembered row, the main view switches.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        // Opening the section hides its badge at once, so this is checked without a wait.
        EXPECT_FALSE(sidebar->rowWidget(1, std::nullopt)->badge().get_visible());
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }))
            << "the click " << OrvelleTest::WindowDriver::lastClickStory();
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        // The tag "all" shows that the remembered row was row 1, All Games, without a click on it.
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("all"));
        // The store's rows went away with its section: only the chosen section has row widgets, so
        // a test must open a section before it asks for one of its rows.
        EXPECT_EQ(sidebar->rowWidget(0, 3), nullptr);
        EXPECT_TRUE(sidebar->customCategoryButtonsView().get_visible());
        // Typing shows the search results; a row chosen in the sidebar empties the field.
        auto &search = controller->layout().searchTextField;
        ASSERT_TRUE(driver.click(search));
        ASSERT_TRUE(driver.type("ma"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewSearchResults; }));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 3));
        // The sidebar answers the click within the click's own handling, so tag, view and the
        // emptied field can be read directly.
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("demo"));
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);
        EXPECT_TRUE(shownSelected(*sidebar, 1, 3));
        EXPECT_EQ(search.get_text(), "");

        // In the downloads list (the progress panel's click, while a demo downloads) the
        // field's clear icon only clears: the list stays.
        OrvelleTest::HeldDemoDownload download(downloads);
        // The download is held open so that the progress panel stays there to be clicked. It
        // starts from the store's pages, hence the callback that waits for a page, and the test
        // then returns to My Games.
        ASSERT_TRUE(download.start(*controller, driver, "3001",
                                   [&](const std::string &path) { return waitForPage(*controller, path); }));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }));
        ASSERT_TRUE(driver.click(search));
        ASSERT_TRUE(driver.type("ma"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewSearchResults; }));
        ASSERT_TRUE(driver.click(controller->globalProgressController()->view()));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewDownloads; }));
        // Moving to the downloads list leaves the search text in place, which is what gives the
        // clear icon something to clear.
        EXPECT_EQ(search.get_text(), "ma");
        auto *clear = controller->searchClearIcon();
        ASSERT_NE(clear, nullptr);
        // The icon must be laid out before it can be clicked: without a width there is no point to
        // aim at.
        ASSERT_TRUE(runMainLoopUntil([&] { return clear->get_mapped() && clear->get_width() > 0; }));
        ASSERT_TRUE(driver.click(*clear));
        ASSERT_TRUE(runMainLoopUntil([&] { return search.get_text().empty(); }));
        // A change that must not happen cannot be waited for. The loop runs on for a moment so
        // that a late switch of view would show before the next check.
        OrvelleTest::runMainLoopFor(0.3);
        EXPECT_EQ(controller->currentView(), VDMainViewDownloads);
        // The downloads list and My Games share one page of the main stack, so only currentView()
        // tells them apart.
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        // The demo is ready: its question about the archive, answered Keep.
        ASSERT_TRUE(download.finishAndKeep(*controller, patience));

        // "Show Purchased DLC" shows the game's DLC only; the sidebar marks My Games, no row.
        auto *list = VDGameArrayController::sharedController();
        auto castle = VDGame::createWithProductID("4001", "Castle", false, "A", "", "", "", "", "");
        auto moat = VDGame::createWithProductID("4002", "Castle: Moat", false, "A", "", "", "", "", "");
        // Installed: a purchase shows in All Games without the account's list.
        castle->addTag("purchase");
        // Status and tag are set before the game joins the list, so it arrives complete and can be
        // shown in All Games at once.
        castle->setStatus(Platform::Value(std::string(VDGameStatus::GameReady)));
        list->addGameToContent(castle);
        // The DLC's record names its parent, which then offers its DLC.
        moat->addTag("purchase");
        // 4001 is Castle's product ID. Castle is already in the list when Moat is added, so the
        // parent named here can be found.
        moat->setValueForKey("parentPID", Platform::Value(std::string("4001")));
        moat->addTag("dlc");
        list->addGameToContent(moat);
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        // The list is arranged by the running loop. Castle must be among the shown games before
        // its row, and with it the Action menu, can be looked up.
        ASSERT_TRUE(runMainLoopUntil([&] {
            const auto &shown = list->arrangedObjects();
            return std::find(shown.begin(), shown.end(), castle) != shown.end();
        }));
        auto *castleMenu = OrvelleTest::actionMenuOfGame(controller->mainWindow(), castle);
        ASSERT_NE(castleMenu, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *castleMenu, "Show Purchased DLC"));
        // The list narrows from the whole category to the one DLC. No sidebar row stands for such
        // a list, so the section keeps its mark and row 1 loses it.
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 1u; }));
        EXPECT_EQ(list->arrangedObjects()[0], moat);
        EXPECT_TRUE(shownSelected(*sidebar, 1, std::nullopt));
        EXPECT_FALSE(shownSelected(*sidebar, 1, 1));
        EXPECT_EQ(controller->currentView(), VDMainViewMyGames);

        // Choosing a section fades its rows in, without hover looks meanwhile; with the
        // animations off they are there at once.
        sidebar->activate(2, std::nullopt);
        // The flag is raised inside activate, before the loop runs, so it is checked straight
        // after the call.
        EXPECT_TRUE(VDSidebarAnimating);
        // Catches the fade half-way: the row is mapped but not yet at full opacity. This is
        // awaited first, as the next wait would otherwise tell nothing about a fade having run.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(2, 1);
            return row && row->get_mapped() && row->get_opacity() < 1.0;
        }));
        ASSERT_TRUE(runMainLoopUntil([&] { return !VDSidebarAnimating; }));
        // The fade must end at exactly 1.0, or the row would stay faintly transparent.
        EXPECT_EQ(sidebar->rowWidget(2, 1)->get_opacity(), 1.0);
        // The setting is read when a section is opened, so it has to be off before activate is
        // called.
        Platform::UserDefaults::standardUserDefaults().setBool(false, "SidebarAnimations");
        sidebar->activate(1, std::nullopt);
        EXPECT_FALSE(VDSidebarAnimating);
        // Put back on, so that the remaining parts run with the animations as before.
        Platform::UserDefaults::standardUserDefaults().setBool(true, "SidebarAnimations");

        // A page opened elsewhere moves the sidebar to its section and row.
        controller->onOpenURL(VDEndpoints::current()->storeBase + "support/store/");
        ASSERT_TRUE(waitForPage(*controller, "/support/store/"));
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(5));
        // The tree moves with the page, while the row's widget takes its selected look a little
        // later, hence a wait here and a direct check above.
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSelected(*sidebar, 5, 2); }));
        // The buttons that add and remove categories belong to My Games and go away with that
        // section.
        EXPECT_FALSE(sidebar->customCategoryButtonsView().get_visible());

        // A custom category is added, renamed in place and removed, all by clicks.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }));
        // The first custom category exists from the start; the new one takes the next number.
        const auto &myGames = *sidebar->tree().parents()[1];
        // Kept as a number, so it can be compared after the click has changed the list.
        const auto rowsBefore = myGames.children.size();
        EXPECT_EQ(myGames.children[VDCategoryFirstCustomRow]->tag, std::optional<std::string>("custom00"));
        ASSERT_TRUE(driver.click(sidebar->addCustomButton()));
        // The section is read through the tree on every turn, so the wait does not rest on the
        // reference taken before the click.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return sidebar->tree().parents()[1]->children.size() == rowsBefore + 1; }));
        // The new category is chosen as soon as it is added, so the remembered row is its index: 7
        // when the first custom category at row 6 is the only other one.
        const std::size_t customRow = sidebar->tree().parents()[1]->selectedChildIndex;
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("custom01"));
        // The new category is empty and says where games come from, by its name.
        auto &overlay = controller->gameViewController()->overlayView();
        // The overlay appears for an empty list. Its text carries the category's name, which is
        // checked again after the rename.
        ASSERT_TRUE(runMainLoopUntil([&] { return overlay.get_visible(); }));
        EXPECT_EQ(overlay.text(),
                  "To organize your collection, drag any game to “Custom Category 2” in the Sidebar.");
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSelected(*sidebar, 1, customRow); }));
        // Its name opened by itself; Escape leaves it as it was.
        VDSidebarRow *custom = nullptr;
        // The row widget is fetched within the wait, as it appears only after the new category has
        // been laid into the sidebar.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (custom = sidebar->rowWidget(1, customRow)) && custom->renaming(); }));
        ASSERT_TRUE(driver.key("Escape"));
        // The editor must be closed before the label is read, otherwise the check could run before
        // Escape took effect.
        ASSERT_TRUE(runMainLoopUntil([&] { return !custom->renaming(); }));
        EXPECT_EQ(custom->label().get_text(), "Custom Category 2");
        // A double-click opens it again, all of it chosen, so typing replaces it.
        ASSERT_TRUE(driver.doubleClick(*custom));
        ASSERT_TRUE(runMainLoopUntil([&] { return custom->renaming(); }));
        int start = 0, end = 0;
        EXPECT_TRUE(custom->editor().get_selection_bounds(start, end));
        // Both sides count characters: the selection bounds are character positions, and
        // Glib::ustring::size() counts characters, not bytes. For "Custom Category 2" the span is
        // 17.
        EXPECT_EQ(end - start, static_cast<int>(custom->editor().get_text().size()));
        ASSERT_TRUE(driver.type("Racing", true));
        // Asks for the row anew on each turn instead of using the pointer from before, so the wait
        // also holds when the rename brings a new widget.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *row = sidebar->rowWidget(1, customRow);
            return row && row->label().get_text() == "Racing";
        }));
        // The label alone could be a change on screen only; the name in the tree shows that the
        // rename reached the data.
        EXPECT_EQ(sidebar->tree().parents()[1]->children[customRow]->name,
                  std::optional<std::string>("Racing"));
        // The keyboard stays on the row just named.
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto *focus = controller->mainWindow().get_focus();
            auto *row = sidebar->rowWidget(1, customRow);
            return focus && row && (focus == row || row->is_ancestor(*focus));
        }));
        // The empty list's text names the category by its new name at once.
        EXPECT_TRUE(runMainLoopUntil([&] {
            return overlay.text() == "To organize your collection, drag any game to “Racing” in the Sidebar.";
        })) << overlay.text();
        // Renaming changes the name and not the tag. Games belong to a category by its tag, so
        // they stay in it under the new name.
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("custom01"));
        // Removing asks first: Cancel keeps the category, OK removes it and the row after it
        // (or the last) is chosen.
        const auto answerRemoval = [&](int response) {
            // Opens the question with the remove button, checks its words, clicks the button for
            // the given response and waits until the question is gone. It answers false when a
            // step fails, so callers assert on it. Here 1001 is Cancel and 1000 is OK.
            Gtk::MessageDialog *question = nullptr;
            if (!driver.click(sidebar->removeCustomButton()) ||
                !runMainLoopUntil([&] { return (question = visibleAlert()) != nullptr; }))
                return false;
            // The category is asked about by its new name, so the question was made after the
            // rename.
            EXPECT_EQ(question->property_text().get_value(),
                      "Are you sure you want to remove the category “Racing”?");
            EXPECT_EQ(question->property_secondary_text().get_value(),
                      "Games assigned to this category will not be affected.");
            auto *button = question->get_widget_for_response(response);
            // The question is a window of its own and needs its own driver; the main window's
            // driver works in the main window's coordinates. A response without a button stops the
            // chain before the click.
            return button && OrvelleTest::WindowDriver(*question).click(*button) &&
                   runMainLoopUntil([] { return visibleAlert() == nullptr; });
        };
        ASSERT_TRUE(sidebar->removeCustomButton().get_sensitive());
        ASSERT_TRUE(answerRemoval(1001));
        // Gives a wrong removal time to happen, so that the unchanged count below means something.
        OrvelleTest::runMainLoopFor(0.3);
        EXPECT_EQ(sidebar->tree().parents()[1]->children.size(), rowsBefore + 1);
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("custom01"));
        ASSERT_TRUE(answerRemoval(1000));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return sidebar->tree().parents()[1]->children.size() == rowsBefore; }));
        // The removed category was the last row, so the one before it is chosen: row 7 goes, and
        // row 6 with the tag custom00 takes its place, which is customRow - 1 below.
        EXPECT_EQ(controller->currentTag(), std::optional<std::string>("custom00"));
        ASSERT_TRUE(runMainLoopUntil([&] { return shownSelected(*sidebar, 1, customRow - 1); }));
    });
    EXPECT_EQ(status, 0);
}

// Games move between the table and the sidebar by tags, so most drags here are checked on the tags
// and not only on what is drawn. Later parts count on earlier ones: all three games must carry
// custom00 before that category is opened.
TEST_F(SidebarWindowTest, GamesDragOntoACustomCategoryAndWithinTheManualOrderAndFilesNotOntoPurchases)
{
    // Four bundles are written but only three are added to the library. Delta is kept back as the
    // new game for the file drops at the end.
    const fs::path applications = writeApplications({"Alpha", "Beta", "Gamma", "Delta"});
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        const auto games = insertApplications(applications, {"Alpha", "Beta", "Gamma"});
        ASSERT_EQ(games.size(), 3u);
        for (const auto &[name, game] : games)
            ASSERT_NE(game, nullptr) << name;
        auto *sidebar = controller->sidebar();
        auto *list = VDGameArrayController::sharedController();
        auto &table = controller->gameViewController()->tableView();
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // All Games, three games; the first custom category waits at row 6.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentTag() == std::optional<std::string>("all"); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 3; }));
        // A shared pointer copied out of the list, so it stays the same game when the list is
        // filtered or sorted later.
        const auto first = list->arrangedObjects()[0];
        VDGameCell *cell = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (cell = cellOf(table, first)) != nullptr; }));
        auto *custom = sidebar->rowWidget(1, VDCategoryFirstCustomRow);
        ASSERT_NE(custom, nullptr);

        // The drag picture: the row as drawn, only its box art and title on the selection colour.
        {
            // From the cell up to its slot and from the slot up to the row, the same two levels
            // that cellOfType goes down.
            auto *row = cell->get_parent() ? cell->get_parent()->get_parent() : nullptr;
            ASSERT_NE(row, nullptr);
            // Pure red stands in for the selection colour, since paintedShare counts exactly that
            // colour.
            const Gdk::RGBA marker(1, 0, 0);
            auto picture = VDGameRowDragPicture(*row, marker);
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->get_width(), row->get_width());
            EXPECT_EQ(picture->get_height(), row->get_height());
            picture->save_to_png(outputPath("drag-picture.png"));
            // A share of 1.0 means that nothing of the text column is left visible. Title and box
            // art must stay below 1.0, because their own pixels cover part of the red.
            EXPECT_EQ(paintedShare(picture, *row, *cell), 1.0) << "the text column is painted over";
            auto *title = cellOfType<VDGameTitleCell>(*row);
            auto *art = cellOfType<VDGameImageCell>(*row);
            ASSERT_TRUE(title && art);
            EXPECT_LT(paintedShare(picture, *row, *title), 1.0) << "the title shows";
            EXPECT_LT(paintedShare(picture, *row, *art), 1.0) << "the box art shows";
        }

        // A game dragged onto the custom category takes its tag; the row shows it is the target,
        // and the table's rows keep no hover look meanwhile.
        bool highlighted = false, hoverOff = false;
        // The callback looks at both widgets during the drag and answers true once it has seen
        // both looks together. The results are kept in outer variables, as the classes are gone
        // again by the time the drop can be checked.
        ASSERT_TRUE(OrvelleTest::WindowDriver::drag(*cell, cell->get_width() / 2.0, cell->get_height() / 2.0,
                                                    *custom, custom->get_width() / 2.0,
                                                    custom->get_height() / 2.0, [&] {
                                                        highlighted = custom->has_css_class("sb-drop-target");
                                                        hoverOff = table.has_css_class("vd-row-hover-off");
                                                        return highlighted && hoverOff;
                                                    }));
        EXPECT_TRUE(highlighted);
        EXPECT_TRUE(hoverOff);
        // The tag follows the drop through the main loop. Once it is there the drag is over, so
        // the drop look and the hover block must be gone too.
        ASSERT_TRUE(runMainLoopUntil([&] { return first->isTaggedWith("custom00"); }));
        EXPECT_FALSE(custom->has_css_class("sb-drop-target"));
        EXPECT_FALSE(table.has_css_class("vd-row-hover-off"));
        // Only the dragged game is tagged: nothing else was selected with it.
        EXPECT_FALSE(list->arrangedObjects()[1]->isTaggedWith("custom00"));

        // Dragging a row of a selection of several games tags every one of them.
        const auto second = list->arrangedObjects()[1], third = list->arrangedObjects()[2];
        ASSERT_TRUE(runMainLoopUntil([&] { return (cell = cellOf(table, second)) != nullptr; }));
        ASSERT_TRUE(driver.click(*cell));
        // The click's own selection has to arrive first; if it came after the next line it would
        // replace the selection of two games with one.
        ASSERT_TRUE(runMainLoopUntil([&] { return list->firstSelectedObject() == second; }));
        // The drag starts on the second game's cell, which belongs to this selection, so the drop
        // must tag both the second and the third game.
        list->setSelectedObjects({second, third});
        ASSERT_TRUE(OrvelleTest::WindowDriver::drag(*cell, cell->get_width() / 2.0, cell->get_height() / 2.0,
                                                    *custom, custom->get_width() / 2.0,
                                                    custom->get_height() / 2.0));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return second->isTaggedWith("custom00") && third->isTaggedWith("custom00"); }));

        // In the manual order a row dropped on the lower half of row 2 moves below it and is
        // selected there; the order is numbered again as shown.
        list->setSortDescriptors({VDSortDescriptor::gameSortByCategoryTags(true)});
        // Rows can be moved only in the manual order. Under another sort a new place would have no
        // meaning, so this has to hold before the drag.
        ASSERT_TRUE(list->dragAndDropAllowed());
        // The table arranges its rows anew after the change of sort. The pause lets that settle,
        // so the cells found next are at their final places.
        OrvelleTest::runMainLoopFor(0.5);
        // A copy of the order and not a reference, as it is compared with the list after the move.
        const auto before = list->arrangedObjects();
        VDGameCell *last = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (cell = cellOf(table, before[0])) && (last = cellOf(table, before[2])); }));
        // The drop lands at 85 % of the target's height: in a row 40 high that is y = 34, past the
        // middle at 20, so the game goes below it. The order [0, 1, 2] becomes [1, 2, 0].
        ASSERT_TRUE(OrvelleTest::WindowDriver::drag(*cell, cell->get_width() / 2.0, cell->get_height() / 2.0,
                                                    *last, last->get_width() / 2.0,
                                                    last->get_height() * 0.85));
        ASSERT_TRUE(runMainLoopUntil([&] {
            const auto &now = list->arrangedObjects();
            return now.size() == 3 && now[2] == before[0];
        }));
        EXPECT_EQ(list->arrangedObjects()[0], before[1]);
        EXPECT_EQ(list->arrangedObjects()[1], before[2]);
        // The selection goes with the moved game and does not stay at its old place.
        EXPECT_EQ(list->firstSelectedObject(), before[0]);
        // The manual order is stored in each game under the shown category's tag. After the move
        // the values under "all" must be 0, 1 and 2 from top to bottom.
        ASSERT_TRUE(runMainLoopUntil([&] {
            for (std::size_t i = 0; i < 3; ++i) {
                const auto tags = list->arrangedObjects()[i]->categoryTags();
                const auto found = tags.find("all");
                // A missing or unreadable number becomes -1, which equals no index, so the wait
                // goes on instead of accepting it.
                if (found == tags.end() || found->second.integerValue(-1) != static_cast<long long>(i))
                    return false;
            }
            return true;
        }));

        // In the custom category, chosen in the sidebar, a row's Action menu offers to take the
        // game out of it by the category's name: the game leaves the category, not the library.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, VDCategoryFirstCustomRow));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return controller->currentTag() == std::optional<std::string>("custom00"); }));
        // All three games are here because the first drag tagged one and the second drag the other
        // two.
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 3; }));
        auto *actions = OrvelleTest::actionMenuOfGame(table, first);
        ASSERT_NE(actions, nullptr);
        const std::string removeFromCustom = "Remove from “Custom Category 1”";
        // The labels are read before the choice, so a failure lists what the menu did offer.
        const auto offered = OrvelleTest::menuButtonLabels(driver, *actions);
        EXPECT_NE(std::find(offered.begin(), offered.end(), removeFromCustom), offered.end())
            << testing::PrintToString(offered);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, removeFromCustom));
        // The tag goes first, then the shown list shrinks from 3 to 2, while content(), the whole
        // library, keeps all 3.
        ASSERT_TRUE(runMainLoopUntil([&] { return !first->isTaggedWith("custom00"); }));
        EXPECT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 2; }));
        EXPECT_EQ(list->content().size(), 3u) << "the game stays in the library";

        // Ready games and demos, told from a worker as the records do, badge their rows and the
        // Dock; showing Purchases leaves the Dock with the demos' count.
        std::thread([] {
            // Posted away from the main thread, so the counts must find their way to the main loop
            // before any widget changes. The join makes sure all five posts are made before the
            // wait below begins.
            auto &centre = Platform::NotificationCenter::defaultCenter();
            for (int i = 0; i < 3; ++i)
                centre.post(VDGameStatus::GameReadyNotification);
            for (int i = 0; i < 2; ++i)
                centre.post(VDGameStatus::DemoReadyNotification);
        }).join();
        const auto &dock = DockIcon::sharedDockIcon().view();
        // 3 games + 2 demos = 5. Waiting for the full sum also means that both row badges have
        // their final numbers.
        ASSERT_TRUE(runMainLoopUntil([&] { return dock.badgeLabel == std::optional<std::string>("5"); }));
        EXPECT_EQ(sidebar->rowWidget(1, 2)->badge().get_text(), "3");
        EXPECT_EQ(sidebar->rowWidget(1, 3)->badge().get_text(), "2");

        // A desktop file dragged onto Purchases: the overlay while it hovers, the alert on drop.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 2));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return controller->currentTag() == std::optional<std::string>("purchase"); }));
        // Showing Purchases takes its 3 out of the sum, 5 - 3 = 2, and hides the badge on its own
        // row.
        EXPECT_EQ(dock.badgeLabel, std::optional<std::string>("2"));
        EXPECT_FALSE(sidebar->rowWidget(1, 2)->badge().get_visible());
        // A second top-level window plays the file manager: its label is the thing dragged, and
        // the drop crosses from one window to the other.
        Gtk::Window desktop;
        desktop.set_title("Files");
        desktop.set_default_size(160, 120);
        Gtk::Label file("Delta.app");
        desktop.set_child(file);
        auto source = Gtk::DragSource::create();
        // Called when the drag begins, to supply its content: a file list with Delta.app, the form
        // in which file managers offer files.
        source->signal_prepare().connect(
            [&](double, double) {
                GFile *delta = g_file_new_for_path((applications / "Delta.app").c_str());
                GSList *files = g_slist_append(nullptr, delta);
                GValue value = G_VALUE_INIT;
                g_value_init(&value, GDK_TYPE_FILE_LIST);
                // Setting the boxed value copies the list, and the provider copies the value
                // again. The value and the original list with its file reference therefore remain
                // this code's own and are released below.
                g_value_set_boxed(&value, files);
                auto provider = Glib::wrap(gdk_content_provider_new_for_value(&value));
                g_value_unset(&value);
                g_slist_free_full(files, g_object_unref);
                return provider;
            },
            false);
        file.add_controller(source);
        desktop.present();
        // The label needs a size before the drag, since its middle is where the pointer presses.
        ASSERT_TRUE(runMainLoopUntil([&] { return file.get_mapped() && file.get_width() > 0; }));
        OrvelleTest::runMainLoopFor(0.5);
        auto &overlay = controller->gameViewController()->overlayView();
        bool refusedWhileOver = false;
        ASSERT_TRUE(OrvelleTest::WindowDriver::drag(file, file.get_width() / 2.0, file.get_height() / 2.0,
                                                    table, table.get_width() / 2.0, 120, [&] {
                                                        // Answers false until the overlay is seen, then
                                                        // takes the picture once and answers true. Later
                                                        // calls return early, so the picture is not taken
                                                        // twice.
                                                        if (refusedWhileOver || !overlay.get_visible())
                                                            return refusedWhileOver;
                                                        refusedWhileOver = true;
                                                        savePNG(*controller, "mygames-drop-refused.png");
                                                        return true;
                                                    }));
        EXPECT_TRUE(refusedWhileOver);
        Gtk::MessageDialog *alert = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (alert = visibleAlert()) != nullptr; }));
        EXPECT_EQ(alert->property_text().get_value(),
                  "Games from the file manager can’t be dragged to this view.");
        EXPECT_EQ(list->content().size(), 3u) << "nothing was added";
        // Closes the alert before the next drop, so that the later waits for an alert cannot find
        // this one.
        alert->response(Gtk::ResponseType::OK);
        desktop.close();
        OrvelleTest::runMainLoopFor(0.3);

        // Folders dragged from the file manager into All Games sorted by title: one holding
        // no application adds nothing, is no success and says so; one holding the three games
        // and Delta adds Delta alone, quietly, where the title order puts it.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->currentTag() == std::optional<std::string>("all"); }));
        list->setSortDescriptors({VDSortDescriptor::title(true)});
        const fs::path notes = Platform::StandardFolders::home() / "Notes";
        fs::create_directories(notes / "Old");
        // The drop itself must report false. An empty optional would be a different answer, so the
        // comparison is with an engaged one.
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({notes}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(false));
        EXPECT_EQ(list->content().size(), 3u);
        // Waits for the alert, compares its text and closes it with OK. raw() gives the UTF-8
        // bytes as std::string, so the curly quotes are compared as they stand here.
        const auto answerNoGamesAlert = [&](const std::string &folder) {
            Gtk::MessageDialog *said = nullptr;
            ASSERT_TRUE(runMainLoopUntil([&] { return (said = visibleAlert()) != nullptr; }));
            EXPECT_EQ(said->property_text().get_value().raw(), "No games were found in “" + folder + "”.");
            auto *ok = said->get_widget_for_response(1000);
            ASSERT_NE(ok, nullptr);
            ASSERT_TRUE(OrvelleTest::WindowDriver(*said).click(*ok));
            ASSERT_TRUE(runMainLoopUntil([&] { return visibleAlert() == nullptr; }));
        };
        answerNoGamesAlert("Notes");
        auto *drops = controller->gameViewController()->dragAndDrop();
        ASSERT_NE(drops, nullptr);
        // A large folder is searched while the window's loop goes on (it draws, takes input).
        const fs::path crowd = Platform::StandardFolders::home() / "Crowd";
        // Makes 3000 folders with one folder in each, 6000 to search and not one application among
        // them.
        for (int i = 0; i < 3000; ++i)
            fs::create_directories(crowd / std::to_string(i) / "inner");
        int turns = 0;
        // The idle handler counts the turns of the main loop and returns true to stay connected.
        // addFiles returns only when it is done, so the count can rise only if the loop is run
        // during the search.
        auto ticking = Glib::signal_idle().connect([&] {
            ++turns;
            return true;
        });
        EXPECT_FALSE(drops->addFiles({crowd.string()}, 0));
        // Disconnected right after the call, as the handler holds a reference to the local counter
        // and is needed no longer.
        ticking.disconnect();
        EXPECT_GT(turns, 0) << "the window stood still while the folder was searched";
        EXPECT_EQ(list->content().size(), 3u);
        answerNoGamesAlert("Crowd");
        EXPECT_EQ(OrvelleTest::dropFilesFromOutside({applications}, table, table.get_width() / 2.0, 120),
                  std::optional<bool>(true));
        // The folder holds four bundles of which three are known, so the library grows from 3 to
        // 4.
        ASSERT_TRUE(runMainLoopUntil([&] { return list->content().size() == 4u; }));
        std::vector<std::string> titles;
        for (const auto &game : list->arrangedObjects())
            titles.push_back(game->title());
        // The expected order is Alpha, Beta, Delta, Gamma: the new game has to be put between the
        // old ones and not at the end.
        EXPECT_TRUE(std::is_sorted(titles.begin(), titles.end())) << testing::PrintToString(titles);
        // Leaves time for an alert about the three known games to come up before its absence is
        // checked.
        OrvelleTest::runMainLoopFor(0.3);
        EXPECT_EQ(visibleAlert(), nullptr) << "games already in the library are skipped quietly";
    });
    EXPECT_EQ(status, 0);
}

// Nothing is clicked here: the table must fill by itself after the store's first page, while the
// store stays the view on screen.
TEST_F(SidebarWindowTest, MyGamesIsMadeBehindTheStoreOnceItsFirstPageIsDrawn)
{
    const fs::path applications = writeApplications({"Alpha", "Beta"});
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto games = insertApplications(applications, {"Alpha", "Beta"});
        ASSERT_EQ(games.size(), 2u);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        // With the home page drawn, the table's rows get their cells (off screen: not mapped)
        // while the store stays shown.
        auto *view = controller->gameViewController();
        // Counts the cells bound to a game whether or not they are mapped. cellOf would not do, as
        // it passes over unmapped cells and these rows are off screen.
        const auto cellCount = [&](const std::shared_ptr<VDGame> &game) {
            std::size_t count = 0;
            std::function<void(Gtk::Widget &)> walk = [&](Gtk::Widget &widget) {
                if (auto *cell = dynamic_cast<VDGameCell *>(&widget); cell && cell->game() == game)
                    ++count;
                for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
                    walk(*child);
            };
            walk(view->tableView());
            return count;
        };
        const auto columns = g_list_model_get_n_items(view->tableView().get_columns()->gobj());
        for (const auto &[name, game] : games) {
            ASSERT_NE(game, nullptr) << name;
            // A finished row has one cell per column, so a game's count must equal the number of
            // columns; a smaller count means that its row is still being made.
            EXPECT_TRUE(runMainLoopUntil([&] { return cellCount(game) == columns; }, patience)) << name;
        }
        EXPECT_FALSE(view->holdsTable());
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        // The rows exist, yet the view around them is not mapped, so the work stayed behind the
        // store.
        EXPECT_FALSE(view->rootWidget().get_mapped());
    });
    EXPECT_EQ(status, 0);
}

// The bundles go in as Beta, Gamma, Alpha, which is neither the title order nor its reverse, so an
// order by title can only come from sorting.
TEST_F(SidebarWindowTest, MyGamesInTheMainWindowShowsItsRowsAndSortsByAHeaderClick)
{
    const fs::path applications = writeApplications({"Beta", "Gamma", "Alpha"});
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto games = insertApplications(applications, {"Beta", "Gamma", "Alpha"});
        ASSERT_EQ(games.size(), 3u);
        for (const auto &[name, game] : games)
            ASSERT_NE(game, nullptr) << name;
        auto *sidebar = controller->sidebar();
        auto *list = VDGameArrayController::sharedController();
        auto &table = controller->gameViewController()->tableView();
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // The sidebar's My Games, then All Games: the main window's own stack shows the table.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }));
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        ASSERT_TRUE(runMainLoopUntil([&] { return list->arrangedObjects().size() == 3; }));
        // Each game needs a mapped cell before positions are compared, as rowY has nothing to
        // measure without one.
        for (const auto &[name, game] : games)
            ASSERT_TRUE(runMainLoopUntil([&] { return cellOf(table, game) != nullptr; })) << name;

        // Where a game's row sits in the table, top to bottom.
        const auto rowY = [&](const std::shared_ptr<VDGame> &game) {
            // A game without a mapped cell answers -1, which would sort above every row. The waits
            // below therefore also ask for a position of at least 0.
            graphene_point_t origin{0, 0}, at{0, -1};
            auto *cell = cellOf(table, game);
            if (!cell ||
                !gtk_widget_compute_point(GTK_WIDGET(cell->gobj()), GTK_WIDGET(table.gobj()), &origin, &at))
                return -1.0f;
            return at.y;
        };
        Gtk::Label *header = nullptr;
        std::function<void(Gtk::Widget &)> walk = [&](Gtk::Widget &widget) {
            auto *label = dynamic_cast<Gtk::Label *>(&widget);
            // Takes the first mapped label that reads Title. Labels placed directly in a game's
            // cell are left out, so a game of that name could not be mistaken for the column
            // header.
            if (!header && label && label->get_text() == "Title" && label->get_mapped() &&
                !dynamic_cast<VDGameCell *>(label->get_parent()))
                header = label;
            for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
                walk(*child);
        };
        walk(table);
        ASSERT_NE(header, nullptr);

        // A click on the Title header sorts by title; a second turns the order round.
        const auto titleKey = VDSortDescriptor::title(true).key;
        // Gives the first sort key and its direction by value, so a result taken before a click
        // stays as it was. Without any sort it answers an empty key.
        const auto sort = [&] {
            const auto &descriptors = list->sortDescriptors();
            return descriptors.empty() ? std::pair<std::string, bool>()
                                       : std::pair(descriptors.front().key, descriptors.front().ascending);
        };
        // The wait asks for the title key and for a change. The key alone would already be there
        // at the second click, where only the direction turns.
        const auto clickHeader = [&] {
            const auto before = sort();
            return driver.click(*header) &&
                   runMainLoopUntil([&] { return sort().first == titleKey && sort() != before; });
        };
        ASSERT_TRUE(clickHeader());
        // Which direction comes first is left open: the expected top and bottom are chosen from
        // it. Ascending puts Alpha on top and Gamma at the bottom, descending the reverse.
        const bool ascending = sort().second;
        const auto top = ascending ? games["Alpha"] : games["Gamma"];
        const auto bottom = ascending ? games["Gamma"] : games["Alpha"];
        EXPECT_EQ(list->arrangedObjects().front(), top);
        // The list is in order before the table has moved its rows, so the positions on screen are
        // awaited separately.
        ASSERT_TRUE(runMainLoopUntil([&] { return rowY(top) >= 0 && rowY(top) < rowY(games["Beta"]); }));
        EXPECT_LT(rowY(games["Beta"]), rowY(bottom));
        savePNG(*controller, "mygames-main-window.png");

        // The second click must turn the direction, so the former bottom game leads both the list
        // and the table.
        ASSERT_TRUE(clickHeader());
        EXPECT_NE(sort().second, ascending);
        EXPECT_EQ(list->arrangedObjects().front(), bottom);
        ASSERT_TRUE(runMainLoopUntil([&] { return rowY(bottom) >= 0 && rowY(bottom) < rowY(top); }));
        savePNG(*controller, "mygames-main-window-sorted.png");
    });
    EXPECT_EQ(status, 0);
}

// The wishlist badge is set first, so that its loss offline can be seen; going back online at the
// end shows that the grey is not kept.
TEST_F(SidebarWindowTest, ALostNetworkGreysTheOnlineRowsAndClearsTheWishlistBadge)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *sidebar = controller->sidebar();
        // The sale check's answer, told on its worker.
        std::thread([] {
            Platform::NotificationCenter::defaultCenter().post(
                VDWishlistOnSaleNotification, nullptr,
                {{VDWishlistOnSaleNotification, Platform::Value(std::string("2"))}});
        }).join();
        // Waits until the worker's message has reached the row, otherwise the badge could arrive
        // after the network is gone.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *wishlist = sidebar->rowWidget(0, 7);
            return wishlist && wishlist->badge().get_visible() && wishlist->badge().get_text() == "2";
        }));

        ASSERT_NE(reachability, nullptr);
        // The fixture's reachability is set by hand, so the network is lost for the application
        // without touching a real connection.
        reachability->setStatus(Platform::Reachability::Status::NotReachable);
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *home = sidebar->rowWidget(0, 1);
                return home && home->has_css_class("sb-greyed");
            },
            patience));
        // The Home row turning grey marks the change as done, so the other offline looks are then
        // checked without further waits.
        EXPECT_FALSE(sidebar->rowWidget(0, 7)->badge().get_visible());
        EXPECT_TRUE(sidebar->rowWidget(0, std::nullopt)->has_css_class("sb-greyed"));
        // The store's section and its Home row need the network: no longer shown as chosen,
        // while the page stays.
        EXPECT_FALSE(shownSelected(*sidebar, 0, std::nullopt));
        EXPECT_FALSE(shownSelected(*sidebar, 0, 1));
        // Only the marks in the sidebar go. The view stays the store, so the user keeps the page
        // that was being read.
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
        EXPECT_FALSE(sidebar->rowWidget(1, std::nullopt)->has_css_class("sb-greyed"))
            << "My Games works offline";
        savePNG(*controller, "sidebar-offline.png");

        // My Games still opens; the store's rows cannot be chosen.
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }));
        // All Games works from the local library, so it is not grey even though the network is
        // still away.
        EXPECT_FALSE(sidebar->rowWidget(1, 1)->has_css_class("sb-greyed"));

        reachability->setStatus(Platform::Reachability::Status::Reachable);
        // A row that is missing for a moment does not count as ungreyed: the widget must exist and
        // have lost the class.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                auto *store = sidebar->rowWidget(0, std::nullopt);
                return store && !store->has_css_class("sb-greyed");
            },
            patience));
    });
    EXPECT_EQ(status, 0);
}

// The same round of clicks is made twice, signed in and signed out, since both changes load store
// pages while My Games is shown and must not leave a row without its view.
TEST_F(SidebarWindowTest, EveryRowBringsItsViewAfterSigningInAndOutFromMyGames)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *sidebar = controller->sidebar();
        auto *toolbar = controller->accountToolbar();
        ASSERT_NE(sidebar, nullptr);
        ASSERT_NE(toolbar, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        // Asks for the view and the tag together: the view alone would also be right with another
        // My Games row chosen.
        const auto showsMyGames = [&] {
            return runMainLoopUntil([&] {
                return controller->currentView() == VDMainViewMyGames &&
                       controller->currentTag() == std::optional<std::string>("all");
            });
        };
        // Each way into a view the sidebar offers, ending in My Games (the store's section
        // remembering its Home row).
        const struct {
            const char *name;
            std::size_t section;
            std::optional<std::size_t> row;
            const char *page; // none: My Games
        } clicks[] = {{"MY GAMES heading", 1, std::nullopt, nullptr},
                      {"STORE heading", 0, std::nullopt, "/"},
                      {"Top 100 row", 0, 3, "/top-100/"},
                      {"Home row", 0, 1, "/"},
                      {"MY GAMES heading again", 1, std::nullopt, nullptr},
                      {"All Games row", 1, 1, nullptr}};
        const auto everyRowWorks = [&](const char *when) {
            // The order counts. After Top 100 the store would remember row 3, so the Home row is
            // clicked next; that lets the STORE heading open "/" again in the second round. The
            // last click leaves All Games, where the sign-out begins.
            for (const auto &click : clicks) {
                // Adds the round and the click to each failure, such as "signed in, Home row",
                // because the same checks run for every entry.
                SCOPED_TRACE(std::string(when) + ", " + click.name);
                ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, click.section, click.row));
                if (click.page) {
                    EXPECT_TRUE(waitForPage(*controller, click.page));
                    EXPECT_EQ(controller->currentView(), VDMainViewStore);
                } else {
                    EXPECT_TRUE(showsMyGames());
                }
            }
        };

        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        ASSERT_TRUE(showsMyGames());
        // Signing in from My Games: the toolbar's button shows the store's form.
        ASSERT_TRUE(signIn(*controller, driver));
        savePNG(*controller, "sidebar-after-sign-in.png");
        everyRowWorks("signed in");

        // Signing out from My Games through the Store menu.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, controller->mainMenu()->bar(), "Store", "Sign Out"));
        // The sign-in button coming back tells that signing out is done; the second round must not
        // start while the account is still there.
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->signedOutBtn.get_visible(); }, patience));
        savePNG(*controller, "sidebar-after-sign-out.png");
        everyRowWorks("signed out");
    });
    EXPECT_EQ(status, 0);
}

// A ready demo is counted when it is new to the library. The test lets the first count appear,
// clears it by showing Demos, and then checks that installing the same demo again brings none
// back.
TEST_F(SidebarWindowTest, TheDemosBadgeCountsANewDemoAndNotItsReinstall)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *sidebar = controller->sidebar();
        auto *library = VDGameManager::sharedManager();
        ASSERT_NE(sidebar, nullptr);
        ASSERT_NE(library, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        const auto &dock = DockIcon::sharedDockIcon().view();
        // A hidden badge and a missing row both give an empty text. raw() makes both branches a
        // std::string.
        const auto demosBadge = [&] {
            auto *row = sidebar->rowWidget(1, 3);
            return row && row->badge().get_visible() ? row->badge().get_text().raw() : std::string();
        };
        // The ready demo asks about its disk image: Keep, clicked.
        const auto keepTheImage = [&] { ASSERT_TRUE(answerAlert(1001, patience)); };

        // A new demo, from the store's page, counts on the Demos row and the Dock.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#tile-3001"));
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#get-demo"));
        std::shared_ptr<VDGame> demo;
        // The record can exist long before the download is done, so the wait asks for both the
        // game and its ready state, and keeps the game for the later checks.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (demo = library->gameWithProductID("3001")) && demo->isDemoReady(); }, patience));
        keepTheImage();
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, std::nullopt));
        // The section opens at All Games, not Demos. That matters, as a chosen row hides its
        // badge.
        ASSERT_TRUE(runMainLoopUntil([&] { return demosBadge() == "1"; }));
        EXPECT_EQ(dock.badgeLabel, std::optional<std::string>("1"));
        // Seen: the Demos row shows it, the count goes.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 3));
        ASSERT_TRUE(runMainLoopUntil([&] { return !dock.badgeLabel.has_value(); }));
        // Leaves the Demos row again. While it is chosen its badge is hidden anyway, and the empty
        // badge at the end would prove nothing.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *sidebar, 1, 1));

        // Reinstalled from its Action menu, the same demo is ready again: no new demo.
        auto *actions = OrvelleTest::actionMenuOfGame(controller->gameViewController()->tableView(), demo);
        ASSERT_NE(actions, nullptr);
        // Counts the downloads the store has served: GET requests whose path begins with /dl/. The
        // demo is ready before and after, so only this number shows that it was fetched again.
        const auto fetched = [&] {
            std::size_t count = 0;
            for (const auto &request : store.requestLog())
                count += request.method == "GET" && request.path.rfind("/dl/", 0) == 0 ? 1 : 0;
            return count;
        };
        const auto fetchedBefore = fetched();
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Reinstall from Cloud"));
        Gtk::MessageDialog *sure = nullptr;
        ASSERT_TRUE(runMainLoopUntil([&] { return (sure = visibleAlert()) != nullptr; }, patience));
        auto *ok = sure->get_widget_for_response(Gtk::ResponseType(1000));
        ASSERT_NE(ok, nullptr);
        // Watches the question from before the click, because the dialog may be gone afterwards
        // and its pointer must not be used then.
        const OrvelleTest::WindowWatch asked(*sure);
        ASSERT_TRUE(OrvelleTest::WindowDriver(*sure).click(*ok));
        ASSERT_TRUE(runMainLoopUntil([&] { return asked.gone(); }, patience))
            << OrvelleTest::WindowDriver::windowsOnScreen(outputPath("sidebar-reinstall-failure-screen.png"));
        // Downloaded and installed anew, it asks about its disk image again.
        keepTheImage();
        // At least one more download than before; the exact number is left open.
        EXPECT_GT(fetched(), fetchedBefore) << "the demo was not downloaded again";
        EXPECT_TRUE(demo->isDemoReady()) << demo->status();
        // A wrong count could arrive after the demo is ready, so the loop runs on before the empty
        // badge and Dock label are checked.
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(demosBadge(), "");
        EXPECT_EQ(dock.badgeLabel, std::nullopt);
        savePNG(*controller, "sidebar-demo-reinstalled.png");
    });
    EXPECT_EQ(status, 0);
}

// Follows the toolbar through its three states, signed out, signed in and offline, and back to
// signed in. The panels are opened in between, as they need the account's data.
TEST_F(SidebarWindowTest, SignInFillsTheToolbarAndALostNetworkLeavesTheOfflineButton)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto *toolbar = controller->accountToolbar();
        ASSERT_NE(toolbar, nullptr);
        EXPECT_TRUE(toolbar->signedOutBtn.get_visible());
        EXPECT_FALSE(toolbar->loginNameBtn.get_visible());
        EXPECT_FALSE(toolbar->walletBtn.get_visible());
        savePNG(*controller, "toolbar-signed-out.png");

        // The sign-in button opens the store's form; signing in there fills the toolbar.
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.click(toolbar->signedOutBtn));
        ASSERT_TRUE(waitForPage(*controller, "/signin/"));
        ASSERT_TRUE(driver.clickField(controller->storeView(), "#username"));
        ASSERT_TRUE(driver.type("ada"));
        ASSERT_TRUE(driver.clickField(controller->storeView(), "#password"));
        ASSERT_TRUE(driver.type("secret", true));
        // The account is signed in before the toolbar has changed, so the two are awaited one
        // after the other.
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->userManager()->isLoggedIn(); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }));
        EXPECT_EQ(toolbar->loginNameBtn.title(), "ada");
        EXPECT_FALSE(toolbar->signedOutBtn.get_visible());
        EXPECT_TRUE(toolbar->wishlistBtn.get_visible());
        EXPECT_TRUE(toolbar->rewardsBtn.get_visible());
        EXPECT_TRUE(toolbar->walletBtn.get_visible());
        EXPECT_EQ(toolbar->walletText.get_text(),
                  "Your wallet balance is $12.50 USD. The balance can be applied to future purchases.");
        // The avatar the store named arrives.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Asks for a picture of width 56 and for a request to the avatar's address, so the
                // image shown is tied to one the store was asked for.
                auto picture = toolbar->loginAvatar.image();
                return picture && picture->get_intrinsic_width() == 56 &&
                       !store.requestsTo("/avatar/").empty();
            },
            patience));
        savePNG(*controller, "toolbar-signed-in.png");

        // The rewards panel opens from its button; the wallet's closes it.
        ASSERT_TRUE(driver.click(toolbar->rewardsBtn));
        // Shown once laid out: its progress bar has a width.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return toolbar->rewardsPopover.get_visible() && toolbar->rewardsProgressView.get_width() > 0;
        }));
        EXPECT_EQ(toolbar->rewardsText.get_text(), "850 points away from earning a $50 USD reward!");
        // The click left its button on: the pressed face, caps and all.
        EXPECT_TRUE(toolbar->rewardsBtn.get_active());
        EXPECT_EQ(toolbar->rewardsBtn.faceState(), ButtonFaceState::Pressed);
        // The bar agrees with the text above: with 850 points to go, 0.15 fits a goal of 1000
        // points, as 150 / 1000 = 0.15.
        EXPECT_DOUBLE_EQ(toolbar->rewardsProgressView.percentComplete(), 0.15);
        // A popover is a surface of its own: the window's picture does not hold it.
        savePNG(*controller, "rewards-panel-window.png");
        EXPECT_TRUE(
            OrvelleTest::saveWidgetSnapshot(toolbar->rewardsPopover, outputPath("rewards-panel.png")));
        // Only one panel is open at a time: turning the wallet's button on must turn the rewards
        // button off.
        toolbar->walletBtn.set_active(true);
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->walletPopover.get_visible(); }));
        EXPECT_FALSE(toolbar->rewardsBtn.get_active());
        // The wallet's panel is closed again before the wishlist's notice is awaited.
        toolbar->walletBtn.set_active(false);

        // The sale check's answer badges the Wishlist row and shows its notice.
        auto *sidebar = controller->sidebar();
        VDWishlistSaleCheck::shared()->answerReceived(Platform::Array{
            Platform::Value(Platform::Dictionary{{"NumSales", Platform::Value(std::string("2"))}})});
        // One answer feeds two places, the row's badge and the notice by the toolbar, and both
        // must show the same number.
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *wishlist = sidebar->rowWidget(0, 7);
            return wishlist && wishlist->badge().get_visible() && wishlist->badge().get_text() == "2";
        }));
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->wishlistPopover.get_visible(); }));
        EXPECT_EQ(toolbar->wishlistText.get_text(), "2 games on sale!");
        savePNG(*controller, "wishlist-popover-window.png");
        EXPECT_TRUE(
            OrvelleTest::saveWidgetSnapshot(toolbar->wishlistPopover, outputPath("wishlist-popover.png")));

        // The network goes: only the offline button stays, online-only rows grey.
        ASSERT_NE(reachability, nullptr);
        reachability->setStatus(Platform::Reachability::Status::NotReachable);
        // The offline button marks the change as done; the account's buttons must be gone by then.
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->offlineModeBtn.get_visible(); }, patience));
        EXPECT_FALSE(toolbar->loginNameBtn.get_visible());
        EXPECT_FALSE(toolbar->walletBtn.get_visible());
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto *home = sidebar->rowWidget(0, 1);
            return home && home->has_css_class("sb-greyed");
        }));
        // The count itself is dropped, not just hidden: the badge holds no value, so coming back
        // online does not show an old number.
        EXPECT_FALSE(sidebar->badges().wishlistBadge().has_value());
        EXPECT_FALSE(sidebar->rowWidget(0, 7)->badge().get_visible());
        savePNG(*controller, "sidebar-offline.png");

        reachability->setStatus(Platform::Reachability::Status::Reachable);
        // The name returns without a new sign-in, so losing the network hides the account but does
        // not sign it out.
        ASSERT_TRUE(runMainLoopUntil([&] { return toolbar->loginNameBtn.get_visible(); }, patience));
        EXPECT_FALSE(toolbar->offlineModeBtn.get_visible());
    });
    EXPECT_EQ(status, 0);
}

} // namespace
