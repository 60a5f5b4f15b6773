// The library's sheets (from the gear and Action menus), their help and My Games' help, the
// game inspector (from the Debug menu) and the helper's hand-off files, at a launch and while
// running, in the running application's main window, driven by pointer and keyboard through
// the X server.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/MyGamesHelpTexts.hpp"
#include "Client/LibraryViews/Sheets/VDAddLocalWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDLinkWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDActionMenuButton.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Shell/VDHelpController.hpp"
#include "Client/Shell/VDHelpTexts.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "tests/WindowDriver/ActionMenuFinder.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/WidgetFinder.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"

#include <cstdio>
#include <fstream>
#include <gdkmm/pixbuf.h>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;
using OrvelleTest::WindowDriver;

using OrvelleTest::buttonLabelled;

namespace {

// Each test puts its files in place, then hands runApplication a callback that acts on the live
// window, and checks the exit status afterwards. A fatal assertion leaves just the function or
// callback it stands in. So after a void helper such as typeInto or removeWithTheTrashBox a test
// asks HasFatalFailure where going on would act on a sheet or game that is not there.
class LibraryWindowsTest : public OrvelleTest::MainWindowFixture {
  protected:
    // Gives the first game with exactly this title, and null both when nothing matches and when
    // there is no shared controller yet. That lets the tests poll it while a game is being added
    // or removed.
    static std::shared_ptr<VDGame> gameTitled(const std::string &title)
    {
        auto *list = VDGameArrayController::sharedController();
        // Both branches give a vector by value, so the loop walks a temporary that lives until the
        // loop ends, and a missing controller counts as an empty list.
        for (const auto &game : list ? list->content() : std::vector<std::shared_ptr<VDGame>>{})
            if (game->title() == title)
                return game;
        return nullptr;
    }
    // A sheet of the main window: shown, transient for it and modal.
    static void expectSheetOfMainWindow(Gtk::Window &sheet, VDUIController &controller)
    {
        // A person acts on a sheet once it is in front with the keyboard: a help popover opened
        // before would close as the keyboard comes to the sheet.
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.get_mapped() && sheet.is_active(); }));
        // These two are not fatal: a wrong parent or a sheet that is not modal is recorded and the
        // test goes on, while a sheet that never becomes active stops this helper above.
        EXPECT_EQ(sheet.get_transient_for(), &controller.mainWindow());
        EXPECT_TRUE(sheet.get_modal());
    }
    // Empties the field and types into it, as a person selecting its text would.
    static void typeInto(WindowDriver &driver, Gtk::Entry &field, const std::string &text, bool enter = false)
    {
        // Focus scrolls the field into view, as a person would scroll to it.
        field.grab_focus();
        // The click goes to a place on the screen, so the scrolling that the focus may have
        // started needs time to end first. Otherwise the pointer could land where the field used
        // to be.
        OrvelleTest::runMainLoopFor(0.3);
        ASSERT_TRUE(driver.click(field));
        // In GTK 4 an entry hands the keyboard to a text widget inside it, so the entry itself is
        // not the focused widget. A focus child that is not null shows that the keys will arrive
        // in this field.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return gtk_widget_get_focus_child(GTK_WIDGET(field.gobj())) != nullptr; }));
        // The old text goes before the first key is sent, so the field ends up with the typed text
        // alone. With "Old" left in it, typing "New" could give "OldNew".
        field.set_text("");
        ASSERT_TRUE(driver.type(text, enter));
        // The keys travel through the X server and come back as events. The pause lets the main
        // loop take them in before a caller reads the field or presses a button.
        OrvelleTest::runMainLoopFor(0.3);
    }
    // A click on the sidebar's My Games section shows the games.
    static bool showMyGames(WindowDriver &driver, VDUIController &controller)
    {
        // Index 1 with no child index asks for the section's own row. It is looked up again on
        // each turn of the wait, and a row without a width is not accepted, as a click needs a
        // real area to aim at.
        VDSidebarRow *row = nullptr;
        if (!runMainLoopUntil([&] {
                row = controller.sidebar()->rowWidget(1, std::nullopt);
                return row && row->get_mapped() && row->get_width() > 0;
            })) {
            std::fprintf(stderr, "My Games: its sidebar row never showed\n");
            return false;
        }
        if (!driver.click(*row))
            return false;
        // A click that was sent is not yet a view that changed, so success is judged by the
        // controller's current view. Failure comes back as false and is for the caller's
        // ASSERT_TRUE to act on; the lines on stderr tell which of the steps went wrong.
        if (runMainLoopUntil([&] { return controller.currentView() == VDMainViewMyGames; }))
            return true;
        std::fprintf(stderr, "My Games: its row clicked, the view still %d; the click %s\n", controller.currentView(),
                     WindowDriver::lastClickStory().c_str());
        return false;
    }
    // The game row's Action menu, "Remove Game", and in the Remove sheet the box that also
    // moves the application to the Trash, then Remove; `picture` names the sheet's PNG.
    void removeWithTheTrashBox(WindowDriver &driver, VDUIController &controller,
                               const std::shared_ptr<VDGame> &game, const std::string &picture = {})
    {
        // The menu is looked up by game in the main window, so the game's row has to be on show:
        // callers go through showMyGames first.
        auto *actions = OrvelleTest::actionMenuOfGame(controller.mainWindow(), game);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Remove Game"));
        // The sheet is asked for after the menu choice, as choosing the item is what brings it up.
        // Asked for earlier, the pointer could be null or belong to an earlier removal.
        VDRemoveWindowController *remove = controller.libraryWindows()->removeSheet();
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return remove->sheet().window().get_mapped(); }));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(remove->sheet().window().get_transient_for(), &controller.mainWindow());
        // The sheet is a window of its own, so it needs its own driver; the one passed in works on
        // the main window.
        WindowDriver removeDriver(remove->sheet().window());
        ASSERT_TRUE(removeDriver.click(remove->moveToTrashCheckbox()));
        // The box has to be seen ticked before Remove is pressed. If Remove came first, the game
        // would be removed without its application going to the Trash.
        ASSERT_TRUE(runMainLoopUntil([&] { return remove->moveToTrashCheckbox().get_active(); }));
        if (!picture.empty()) {
            EXPECT_TRUE(removeDriver.savePNG(outputPath(picture)));
        }
        // The helper ends with the click and does not wait for the removal. The caller waits until
        // the game has left the list and then looks at the disk.
        ASSERT_TRUE(removeDriver.click(remove->removeButton()));
    }
    // The game's title cell in the table, once it is on screen.
    static VDGameTitleCell *shownTitleCell(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
    {
        // Table cells can be reused for other rows, so a cell counts only while it holds this very
        // game and is mapped with a width. Otherwise the search goes on into its children, depth
        // first, and a null result means "not yet" to a caller that polls.
        if (auto *cell = dynamic_cast<VDGameTitleCell *>(&root);
            cell && cell->game() == game && cell->get_mapped() && cell->get_width() > 0)
            return cell;
        for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto *found = shownTitleCell(*child, game))
                return found;
        return nullptr;
    }
};

// Follows one local game through its whole life in a single run: added from the gear menu,
// selected and inspected, then removed to the Trash. Each stage needs what the one before it left,
// so their order matters.
TEST_F(LibraryWindowsTest, AddYourOwnInspectRemoveToTrash)
{
    const fs::path applications = Platform::StandardFolders::home() / "Applications";
    BundleFixtures::writeTree(applications, BundleFixtures::bundleEntries(
                                                "Standin Quest", "net.example.quest", "1.0", "#!/bin/sh\n"));
    const fs::path bundle = applications / "Standin Quest.app";
    // Set before the application starts, because the Debug menu is opened later in the run to
    // reach the inspector.
    Platform::UserDefaults::standardUserDefaults().setBool(true, "VDDebugShowDebugMenu");

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_NE(library, nullptr);
        // The stored library has to be loaded before a game is added, so that the later checks on
        // the list are not mixed up with games still coming in.
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));

        // The gear menu's "Add Your Own Game".
        WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showMyGames(driver, *controller));
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, controller->gameViewController()->gearPopup(),
                                                      "Add Your Own Game"));
        VDAddLocalWindowController *add = controller->libraryWindows()->addLocalSheet();
        ASSERT_NE(add, nullptr);
        Gtk::Window &sheet = add->sheet().window();
        expectSheetOfMainWindow(sheet, *controller);
        // Stops here when the sheet did not come to the front, as the typing below would otherwise
        // go to whichever window has the keyboard.
        ASSERT_FALSE(HasFatalFailure());
        WindowDriver sheetDriver(sheet);
        typeInto(sheetDriver, add->pathField(), bundle.string());
        // typeInto empties the field first, so the title is exactly this text whatever the field
        // held once a path was entered.
        typeInto(sheetDriver, add->titleField(), "Standin Quest");
        EXPECT_TRUE(sheetDriver.savePNG(outputPath("add-local-main.png")));
        ASSERT_TRUE(sheetDriver.click(add->confirmButton()));
        // The new game in the shared list is the sign that the confirmation went through. The
        // sheet is looked at after that with no further wait, so it must already be hidden by
        // then.
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Standin Quest") != nullptr; }));
        EXPECT_FALSE(sheet.get_visible());
        auto game = gameTitled("Standin Quest");
        // The appURL is expected to be the plain path that was typed, with no scheme in front.
        EXPECT_EQ(game->appURL(), std::optional<std::string>(bundle.string()));

        // The inspector shows the game clicked in the table; a tag text that is no dictionary
        // is refused.
        auto *list = VDGameArrayController::sharedController();
        VDGameTitleCell *title = nullptr;
        // The assignment inside the condition is intended: the wait ends at the first cell that is
        // not null, and title then holds it for the click.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (title = shownTitleCell(controller->gameViewController()->tableView(), game)); }));
        ASSERT_TRUE(driver.click(*title));
        // The selection must have reached the array controller before the menu is used, since the
        // inspector is expected to show the clicked game.
        ASSERT_TRUE(runMainLoopUntil([&] { return list->firstSelectedObject() == game; }));
        // With a tag set beforehand the game surely has tags to lose, so the comparison below
        // would notice if the refused text had emptied them.
        game->addTag("custom03");
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, controller->mainMenu()->bar(), "Debug", "Inspect Game"));
        VDGameInspectorWindowController *inspector = controller->libraryWindows()->inspector();
        ASSERT_NE(inspector, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return inspector->window().get_mapped(); }));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(inspector->fieldForKey("title")->get_text(), "Standin Quest");
        WindowDriver inspectorDriver(inspector->window());
        ASSERT_TRUE(inspectorDriver.click(inspector->enabledCheckbox()));
        ASSERT_TRUE(runMainLoopUntil([&] { return inspector->enabledCheckbox().get_active(); }));
        // Taken just before the typing, so that equality afterwards means the refused text changed
        // nothing.
        const auto tags = game->categoryTags();
        // The text is a list that names a tag the game already has, so it is refused for its shape
        // and not for an unknown tag. The last argument sends Enter, which the calls for the add
        // sheet leave out.
        typeInto(inspectorDriver, *inspector->fieldForKey("categoryTags"), "[\"custom03\"]", true);
        EXPECT_EQ(game->categoryTags(), tags);
        EXPECT_TRUE(inspector->fieldForKey("categoryTags")->has_css_class("error"));
        EXPECT_TRUE(inspectorDriver.savePNG(outputPath("inspector-main.png")));
        ASSERT_TRUE(OrvelleTest::closeAsWindowManager(inspector->window()));
        // The inspector has to be off the screen before the main window is clicked again, as it
        // could lie over the row's Action menu and catch the pointer.
        ASSERT_TRUE(runMainLoopUntil([&] { return !inspector->window().get_visible(); }));

        // The row's Action menu: Remove, with the box that also moves the application to the Trash.
        removeWithTheTrashBox(driver, *controller, game, "remove-local-main.png");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Standin Quest") == nullptr; }));
        // The list and the disk are waited for one after the other, so the bundle may leave its
        // folder a little later than the game leaves the list.
        EXPECT_TRUE(runMainLoopUntil([&] { return !fs::exists(bundle); }));
        // Trash/files is the folder where the freedesktop trash layout keeps the trashed items
        // themselves. The bundle is expected under its own name there, with no number added.
        EXPECT_TRUE(fs::exists(Platform::StandardFolders::dataHome() / "Trash/files/Standin Quest.app"));
    });
    EXPECT_EQ(status, 0);
    // A failed assertion in the callback returns from the callback and not from the test, so the
    // setting is still taken back here.
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VDDebugShowDebugMenu");
}

// Uses the add sheet twice in one run, first with a folder that is refused and then with a desktop
// entry that is taken. The second half shows as well that a refusal does not stand in the way of
// the next attempt.
TEST_F(LibraryWindowsTest, AddYourOwnSaysWhatItTakesAndNamesADesktopEntryByItsName)
{
    // A plain folder, and a desktop entry whose file name is not its name, its icon beside it.
    const fs::path own = Platform::StandardFolders::home() / "Own";
    fs::create_directories(own / "Plain Folder");
    // The file name and the Name inside differ on purpose: a game called "starfield-launcher"
    // would show that the title came from the file, "Star Field" that it came from the entry.
    const fs::path entry = own / "starfield-launcher.desktop";
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, well before the application reads it. Icon has neither a folder nor an ending, so
    // the picture has to be found from the bare name "starfield".
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Star Field\nExec=/bin/true\nIcon=starfield\n";

    const int status = runApplication([&](OrvelleApplication &app) {
        // Drawn once the toolkit is up.
        auto icon = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 32, 32);
        // The value is read as red, green, blue and alpha, a byte each: 33, 66, cc and ff. The
        // picture has no alpha channel, so the last byte has no effect.
        icon->fill(0x3366ccff);
        icon->save((own / "starfield.png").string(), "png");
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));

        // A folder that is no application: refused with what is taken instead.
        WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showMyGames(driver, *controller));
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, controller->gameViewController()->gearPopup(),
                                                      "Add Your Own Game"));
        VDAddLocalWindowController *add = controller->libraryWindows()->addLocalSheet();
        ASSERT_NE(add, nullptr);
        Gtk::Window &sheet = add->sheet().window();
        expectSheetOfMainWindow(sheet, *controller);
        ASSERT_FALSE(HasFatalFailure());
        WindowDriver sheetDriver(sheet);
        typeInto(sheetDriver, add->pathField(), (own / "Plain Folder").string());
        typeInto(sheetDriver, add->titleField(), "Plain Folder");
        ASSERT_TRUE(sheetDriver.click(add->confirmButton()));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        Gtk::MessageDialog *refusal = visibleAlert();
        EXPECT_EQ(refusal->property_text().get_value(), "An invalid application was chosen.");
        const std::string why = refusal->property_secondary_text().get_value();
        // Each accepted kind is looked for on its own, so a failure names the one that is absent
        // and prints the whole text beside it.
        for (const char *named : {"“.app”", "“.desktop”", "AppImage", "executable"})
            EXPECT_NE(why.find(named), std::string::npos) << named << " in: " << why;
        EXPECT_TRUE(WindowDriver(*refusal).savePNG(outputPath("add-local-refused.png")));
        // The button is found by its response number and not by its label, so the wording on it
        // can change without breaking the test.
        ASSERT_TRUE(WindowDriver(*refusal).click(*refusal->get_widget_for_response(1000)));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        // Takes either outcome, a sheet still open after the refusal or one already gone. Both
        // ways the gear menu is next used with no modal sheet in front of the main window.
        if (sheet.get_visible())
            sheet.close();
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.get_visible(); }, patience));

        // The desktop entry, no title typed: named by its Name, pictured by its Icon.
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, controller->gameViewController()->gearPopup(),
                                                      "Add Your Own Game"));
        // The sheet is asked for anew and gets a driver of its own, so nothing here relies on the
        // second sheet being the same window as the first.
        add = controller->libraryWindows()->addLocalSheet();
        ASSERT_NE(add, nullptr);
        Gtk::Window &again = add->sheet().window();
        expectSheetOfMainWindow(again, *controller);
        ASSERT_FALSE(HasFatalFailure());
        WindowDriver againDriver(again);
        typeInto(againDriver, add->pathField(), entry.string());
        // Emptied after the path was typed, so a title filled in from the path could not hide
        // where the name comes from.
        add->titleField().set_text("");
        ASSERT_TRUE(againDriver.click(add->confirmButton()));
        // The text after << is put together only when the wait fails. It then shows the alert that
        // was up, which tells a refused entry from one that was merely slow.
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Star Field") != nullptr; }, patience))
            << (visibleAlert() ? visibleAlert()->property_text().get_value().raw() : std::string("no alert"));
        // No wait is needed for this absence: "Star Field" is already in the list, so the entry
        // has been taken in under its final title.
        EXPECT_EQ(gameTitled("starfield-launcher"), nullptr);
        // Tells that some picture was made for the entry, not which one: the colour drawn above is
        // not compared.
        EXPECT_NE(VDGameArt::imageFromAppIcon(entry.string(), VDGameArt::Family::Boxshot), nullptr);

        // Removed with the box that also moves it to the Trash: the entry's file goes there.
        removeWithTheTrashBox(driver, *controller, gameTitled("Star Field"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Star Field") == nullptr; }, patience))
            << (visibleAlert() ? visibleAlert()->property_text().get_value().raw() : std::string("no alert"));
        // Unlike the bundle in the test before, the file gets no wait of its own: it has to be
        // gone by the time the game leaves the list.
        EXPECT_FALSE(fs::exists(entry));
        EXPECT_TRUE(
            fs::exists(Platform::StandardFolders::dataHome() / "Trash/files/starfield-launcher.desktop"));
        // A removal that worked must leave no message behind, and one still open here would also
        // stand in front of the main window.
        EXPECT_EQ(visibleAlert(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

// A game the store's installer put in ~/Applications is removed as a person removes any store
// game. Its application goes to the Trash when it is surely the game's; one that is not (another
// application now at that place) stays, and the person is told where.
TEST_F(LibraryWindowsTest, RemovingAGameInstalledOutsideTheInstallFolderTrashesItOrSaysWhatStays)
{
    const fs::path applications = Platform::StandardFolders::home() / "Applications";
    BundleFixtures::writeTree(applications, BundleFixtures::bundleEntries(
                                                "Standin Quest", "net.example.quest", "1.0", "#!/bin/sh\n"));
    // This is the case that has to stay: the folder is called Castle.app but carries the
    // identifier org.example.editor, while the game added below says net.example.castle. The name
    // and place fit, the identifier does not. For Standin Quest both agree.
    BundleFixtures::writeTree(
        applications, BundleFixtures::bundleEntries("Castle", "org.example.editor", "1.0", "#!/bin/sh\n"));

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));
        auto *list = VDGameArrayController::sharedController();
        // Purchases the store's installer put there, found by their identifiers.
        auto selfInstalled = [&](const std::string &title, const std::string &productID,
                                 const std::string &identifier) {
            auto game = VDGame::create();
            game->setTitle(title);
            game->setProductID(productID);
            game->addTag("all");
            game->addTag("purchase");
            game->setAppType(Platform::Value(std::string("II")));
            // The path is built from the title, so "Castle" gives Castle.app in the applications
            // folder. Each title used here must therefore match a bundle written above.
            game->setAppURL((applications / (title + ".app")).string());
            // This is the value that differs between the two games: it equals the identifier in
            // the quest's bundle and differs from the one in the castle's.
            game->setBundleID(identifier);
            game->setStatus(std::string(VDGameStatus::GameReady));
            list->addGameToContent(game);
            return game;
        };
        auto quest = selfInstalled("Standin Quest", "4101", "net.example.quest");
        auto castle = selfInstalled("Castle", "4102", "net.example.castle");
        // Done once after both games are in, and before their rows are looked for: the Action
        // menus are found through rows in the table.
        list->rearrangeObjects();

        WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(showMyGames(driver, *controller));
        auto removeThroughTheAlert = [&](const std::shared_ptr<VDGame> &game) {
            auto *actions = OrvelleTest::actionMenuOfGame(controller->mainWindow(), game);
            ASSERT_NE(actions, nullptr);
            ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Remove Game"));
            ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
            Gtk::MessageDialog *question = visibleAlert();
            // Both games get the same question, so nothing is said beforehand about files that may
            // stay. That comes in a second alert, after the removal.
            EXPECT_EQ(question->property_secondary_text().get_value(),
                      "This will uninstall the game from this computer.");
            ASSERT_TRUE(WindowDriver(*question).click(*question->get_widget_for_response(1000)));
            // A removed purchase is not dropped from the list as a local game is. It stays and
            // becomes a cloud game, so the tag is what shows that the removal is through.
            ASSERT_TRUE(runMainLoopUntil([&] { return game->isTaggedWithCloud(); }, patience));
        };

        removeThroughTheAlert(quest);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(fs::exists(applications / "Standin Quest.app"));
        // Looks for a file deep inside the bundle, so an empty folder of the right name in the
        // Trash would not pass.
        EXPECT_TRUE(fs::exists(Platform::StandardFolders::dataHome() /
                               "Trash/files/Standin Quest.app/Contents/Info.plist"));
        // That nothing appears cannot be waited for, so a late alert is given half a second to
        // show itself before its absence is checked.
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(visibleAlert(), nullptr);

        removeThroughTheAlert(castle);
        ASSERT_FALSE(HasFatalFailure());
        // The question was answered and the game already tagged before this wait, so the alert
        // found here is the one that follows the removal.
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        Gtk::MessageDialog *told = visibleAlert();
        EXPECT_EQ(told->property_text().get_value(),
                  "Some files of \u201cCastle\u201d were left on this computer.");
        const std::string where = told->property_secondary_text().get_value();
        // The full path is asked for and not just the name, as the person must be able to find
        // what was left.
        EXPECT_NE(where.find((applications / "Castle.app").string()), std::string::npos) << where;
        EXPECT_TRUE(WindowDriver(*told).savePNG(outputPath("remove-left-behind.png")));
        ASSERT_TRUE(WindowDriver(*told).click(*told->get_widget_for_response(1000)));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        // The bundle must still be whole in its old place, as its identifier belongs to another
        // application.
        EXPECT_TRUE(fs::exists(applications / "Castle.app/Contents/Info.plist"));
    });
    EXPECT_EQ(status, 0);
}

// One run covers the help toggles of a table row and two sheets, then the link sheet's list. The
// purchases are in first, the cloud games are added next, and each help popover is closed again
// before the next one is opened, because shownHelp accepts just one.
TEST_F(LibraryWindowsTest, TheLinkSheetOffersTheCloudGamesAndTheHelpButtonsShowTheirTexts)
{
    const fs::path applications = Platform::StandardFolders::home() / "Applications";
    BundleFixtures::writeTree(
        applications, BundleFixtures::bundleEntries("Own Quest", "net.example.own", "1.0", "#!/bin/sh\n"));
    // Written now but added to the library much later, while the link sheet is open, to make the
    // rows of My Games move.
    BundleFixtures::writeTree(
        applications, BundleFixtures::bundleEntries("Late Quest", "net.example.late", "1.0", "#!/bin/sh\n"));
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));
        auto local =
            library->insertLocalGame((applications / "Own Quest.app").string(), "Own Quest", "", -1, false);
        ASSERT_NE(local, nullptr);
        // Linking asks for a signed-in account; its purchases are in before the cloud games.
        WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(signIn(*controller, driver));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return !endpoint.callsTo("account.purchases").empty(); }, patience));
        // The wait above sees the request, not the handling of its answer. The pause leaves time
        // for that, so the purchases do not come in on top of the games added next.
        OrvelleTest::runMainLoopFor(0.5);
        // Added in reverse order of title, Zeta before Alpha, so that the sheet's list can only
        // come out right if it is sorted.
        for (const auto &[productID, title] :
             {std::pair("5002", "Zeta Run"), std::pair("5001", "Alpha Run")}) {
            auto cloud = VDGame::createWithProductID(productID, title, false, "A", "", "", "", "", "");
            cloud->addTag("cloud");
            VDGameArrayController::sharedController()->addGameToContent(cloud);
        }

        auto &help = VDHelpController::sharedController();
        const auto shownHelp = [&]() -> std::string {
            // An empty string stands for no popover, for more than one, and for one whose child is
            // not a label. The waits below can thus use "not empty" to mean that exactly one
            // readable help text is open.
            auto *popover = help.openPopoverCount() == 1 ? help.openPopover() : nullptr;
            auto *label = popover ? dynamic_cast<Gtk::Label *>(popover->get_child()) : nullptr;
            return label ? label->get_text().raw() : std::string();
        };
        // A help toggle shows its text in the help popover; a second click closes it.
        const auto expectHelpToggle = [&](WindowDriver &on, Gtk::ToggleButton &button, const std::string &text) {
            ASSERT_TRUE(on.click(button));
            // Waits for some text and compares it afterwards, so a wrong text fails with both
            // strings printed and not as a bare timeout.
            ASSERT_TRUE(runMainLoopUntil([&] { return !shownHelp().empty(); }));
            EXPECT_EQ(shownHelp(), text);
            ASSERT_TRUE(on.click(button));
            EXPECT_TRUE(runMainLoopUntil([&] { return help.openPopoverCount() == 0; }));
        };
        ASSERT_TRUE(showMyGames(driver, *controller));

        // The small help button beside the game's size (a row with a size shows it).
        local->setAllocatedSizeOnDisk(Platform::Value(std::int64_t(52'428'800)));
        VDGameSizeCell *size = nullptr;
        // The table may still be building its cells, so the whole tree is searched again on each
        // turn. The wait ends when the cell of this game has a button on screen with a width,
        // which is what the click needs.
        ASSERT_TRUE(runMainLoopUntil([&] {
            std::function<VDGameSizeCell *(Gtk::Widget &)> find = [&](Gtk::Widget &widget) -> VDGameSizeCell * {
                if (auto *cell = dynamic_cast<VDGameSizeCell *>(&widget); cell && cell->game() == local)
                    return cell;
                for (auto *child = widget.get_first_child(); child; child = child->get_next_sibling())
                    if (auto *found = find(*child))
                        return found;
                return nullptr;
            };
            size = find(controller->gameViewController()->tableView());
            return size && size->sizeButton() && size->sizeButton()->get_mapped() &&
                   size->sizeButton()->get_width() > 0;
        }));
        expectHelpToggle(driver, *size->sizeButton(), MyGamesHelpTexts::sizeHelpText());
        ASSERT_FALSE(HasFatalFailure());

        // The gear menu's Add Your Own Game: its sheet's help; Escape puts the sheet away.
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, controller->gameViewController()->gearPopup(),
                                                      "Add Your Own Game"));
        ASSERT_NE(controller->libraryWindows()->addLocalSheet(), nullptr);
        VDSheetWindow &add = controller->libraryWindows()->addLocalSheet()->sheet();
        expectSheetOfMainWindow(add.window(), *controller);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(add.helpButton(), nullptr);
        WindowDriver addDriver(add.window());
        expectHelpToggle(addDriver, *add.helpButton(), VDHelpTexts()[static_cast<std::size_t>(VDAddLocalHelpIndex)]);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(addDriver.key("Escape"));
        // The sheet is modal, so the row's Action menu in the main window can be used only after
        // it has gone.
        ASSERT_TRUE(runMainLoopUntil([&] { return !add.window().get_visible(); }));

        // The Action menu's Link: a sheet on the main window listing the cloud games by title.
        auto *actions = OrvelleTest::actionMenuOfGame(controller->mainWindow(), local);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Link to Cloud Game"));
        VDLinkWindowController *link = controller->libraryWindows()->linkSheet();
        ASSERT_NE(link, nullptr);
        Gtk::Window &sheet = link->sheet().window();
        expectSheetOfMainWindow(sheet, *controller);
        ASSERT_FALSE(HasFatalFailure());
        // Fatal, because the next two lines index into the list. Exactly two also means that the
        // local game itself is not offered as a partner.
        ASSERT_EQ(link->candidates().size(), 2u);
        EXPECT_EQ(link->candidates()[0]->title(), "Alpha Run");
        EXPECT_EQ(link->candidates()[1]->title(), "Zeta Run");
        EXPECT_TRUE(WindowDriver(sheet).savePNG(outputPath("link-sheet-main.png")));
        ASSERT_NE(link->sheet().helpButton(), nullptr);
        WindowDriver linkDriver(sheet);
        expectHelpToggle(linkDriver, *link->sheet().helpButton(),
                         VDHelpTexts()[static_cast<std::size_t>(VDLinkHelpIndex)]);
        ASSERT_FALSE(HasFatalFailure());
        // My Games' rows move under the sheet (a game that came late arranges them again): the
        // sheet's help stays open, as nothing it points at moved.
        {
            const std::string linkHelp = VDHelpTexts()[static_cast<std::size_t>(VDLinkHelpIndex)];
            // Opened by hand and not through expectHelpToggle, which would close it again: here it
            // has to stay open while the rows move.
            ASSERT_TRUE(linkDriver.click(*link->sheet().helpButton()));
            ASSERT_TRUE(runMainLoopUntil([&] { return !shownHelp().empty(); }));
            auto &list = *VDGameArrayController::sharedController();
            // Read before the insertion, so an arrangement that happens inside insertLocalGame
            // itself still counts as a change.
            const auto arranged = list.arrangementVersion();
            ASSERT_NE(library->insertLocalGame((applications / "Late Quest.app").string(), "Late Quest", "", -1, false),
                      nullptr);
            ASSERT_TRUE(runMainLoopUntil([&] { return list.arrangementVersion() != arranged; }));
            // My Games hears of an arrangement in a turn of its own: this one comes after it.
            bool viewTold = false;
            // The main queue runs its blocks in the order they were added. Once this one has run,
            // the view's own turn, queued before it, is over, and a popover it might have closed
            // would be closed by now.
            Platform::MainQueue::async([&] { viewTold = true; });
            ASSERT_TRUE(runMainLoopUntil([&] { return viewTold; }));
            EXPECT_EQ(shownHelp(), linkHelp) << "My Games' rows moving closed the sheet's help";
            // The same button closes the help, so no popover is left open when the sheet's Close
            // is pressed.
            ASSERT_TRUE(linkDriver.click(*link->sheet().helpButton()));
            EXPECT_TRUE(runMainLoopUntil([&] { return help.openPopoverCount() == 0; }));
        }
        // Its Close cancels.
        Gtk::Button *close = buttonLabelled(sheet, "Close");
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(linkDriver.click(*close));
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.get_visible(); }));
        // An empty linked identifier shows that looking at the list and closing the sheet linked
        // nothing.
        EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    });
    EXPECT_EQ(status, 0);
}

// Sends two requests to an application that is already running. The first must work in the
// background without changing the view, the second must bring the store forward, so the difference
// lies in what the file holds.
TEST_F(LibraryWindowsTest, TheHelpersHandOffReachesTheRunningWindow)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));
        const int viewBefore = controller->currentView();
        // Calls made during the start are dropped, so the count of one below belongs to this
        // request alone.
        endpoint.clearCalls();

        // As the helper hands over an install request while the application runs: the file,
        // then "OVL.Helper" on the session bus.
        const auto written = OVLWriteNotificationFile({{"3001", Platform::Value(true)}}, "download");
        ASSERT_TRUE(written);
        // Put in the same folder with a name that also begins with "download", so a reader that
        // looked just at the start of the name would take it too.
        const auto ignored = fs::path(*written).parent_path() / "download.later.txt";
        std::ofstream(ignored) << "not a hand-off";
        // Posted once both files exist, so a reader that goes through the folder on this notice
        // meets the stray one as well.
        Platform::DistributedNotifications::defaultCenter().post("OVL.Helper", "");

        // The file's disappearance shows that the request was picked up; the call to the store
        // that follows from it is waited for separately.
        ASSERT_TRUE(runMainLoopUntil([&] { return !fs::exists(*written); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return !endpoint.callsTo("store.productDownloadRecord").empty(); },
                                     patience));
        const auto calls = endpoint.callsTo("store.productDownloadRecord");
        ASSERT_EQ(calls.size(), 1u);
        // The count and the parameters are checked fatally first, as the next line indexes both.
        ASSERT_FALSE(calls[0].params.empty());
        // A parameter that is not a string becomes an empty one here, so it fails the comparison
        // and no null pointer is followed.
        EXPECT_EQ(calls[0].params[0].string() ? *calls[0].params[0].string() : std::string(), "3001");
        // Through "OVL.Helper" the view stays as it was; other names stay in the folder.
        EXPECT_EQ(controller->currentView(), viewBefore);
        EXPECT_TRUE(fs::exists(ignored));

        // A page location brings the store's page forward.
        const auto page =
            OVLWriteNotificationFile({{"location", Platform::Value("/product/?pid=3001")}}, "locationurl");
        ASSERT_TRUE(page);
        Platform::DistributedNotifications::defaultCenter().post("OVL.Helper", "");
        ASSERT_TRUE(waitForPage(*controller, "/product/"));
        // Not waited for: the page can open only after the location was read from the file, so by
        // now the file should have been used up.
        EXPECT_FALSE(fs::exists(*page));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
    });
    EXPECT_EQ(status, 0);
}

// Nothing is posted on the session bus here, so the file alone has to be found at the start. It
// also leads to another view than the same request does in a running application, where the view
// stays as it was.
TEST_F(LibraryWindowsTest, AHandOffLeftBeforeTheLaunchShowsTheDownloadsWithMyGamesMarked)
{
    // The helper wrote its request while the application was not running.
    const auto written = OVLWriteNotificationFile({{"3001", Platform::Value(true)}}, "download");
    ASSERT_TRUE(written);
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewDownloads; }, patience));
        // The downloads have no page of their own in the container: they are shown on the one
        // named "mygames". The current view and the visible child therefore differ, and both are
        // checked.
        EXPECT_EQ(controller->layout().mainViewContainer.get_visible_child_name(), "mygames");
        EXPECT_FALSE(fs::exists(*written));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return !endpoint.callsTo("store.productDownloadRecord").empty(); }, patience));
        auto *sidebar = controller->sidebar();
        // Index 1 is the section that showMyGames clicks, so the sidebar marks My Games though the
        // view is Downloads.
        EXPECT_EQ(sidebar->tree().selectedParentIndex(), std::optional<std::size_t>(1));
        // The tree's selection is read at once, but the row's style gets a wait, as the widget may
        // take it on in a later turn of the main loop.
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto *section = sidebar->rowWidget(1, std::nullopt);
            return section && section->has_css_class("sb-selected");
        }));
        savePNG(*controller, "inbox-launch-downloads.png");
    });
    EXPECT_EQ(status, 0);
}

} // namespace
