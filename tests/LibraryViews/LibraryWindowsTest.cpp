// The library's sheets, the game inspector and the helper's hand-off files in the running
// application's main window, driven by pointer and keyboard through the X server.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDAddLocalWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDLinkWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <fstream>
#include <gdkmm/pixbuf.h>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;
using OrvelleTest::WindowDriver;

namespace {

class LibraryWindowsTest : public OrvelleTest::MainWindowFixture {
  protected:
    static std::shared_ptr<VDGame> gameTitled(const std::string &title)
    {
        auto *list = VDGameArrayController::sharedController();
        for (const auto &game : list ? list->content() : std::vector<std::shared_ptr<VDGame>>{})
            if (game->title() == title)
                return game;
        return nullptr;
    }
    // A sheet of the main window: shown, transient for it and modal.
    static void expectSheetOfMainWindow(Gtk::Window &sheet, VDUIController &controller)
    {
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.get_mapped(); }));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(sheet.get_transient_for(), &controller.mainWindow());
        EXPECT_TRUE(sheet.get_modal());
    }
    // Empties the field and types into it, as a person selecting its text would.
    static void typeInto(WindowDriver &driver, Gtk::Entry &field, const std::string &text, bool enter = false)
    {
        // Focus scrolls the field into view, as a person would scroll to it.
        field.grab_focus();
        OrvelleTest::runMainLoopFor(0.3);
        ASSERT_TRUE(driver.click(field));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return gtk_widget_get_focus_child(GTK_WIDGET(field.gobj())) != nullptr; }));
        field.set_text("");
        ASSERT_TRUE(driver.type(text, enter));
        OrvelleTest::runMainLoopFor(0.3);
    }
};

TEST_F(LibraryWindowsTest, AddYourOwnInspectRemoveToTrash)
{
    const fs::path applications = Platform::StandardFolders::home() / "Applications";
    BundleFixtures::writeTree(applications, BundleFixtures::bundleEntries(
                                                "Standin Quest", "net.example.quest", "1.0", "#!/bin/sh\n"));
    const fs::path bundle = applications / "Standin Quest.app";

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));

        // The gear menu's "Add Your Own Game".
        library->performAction("onShowAddLocalWindow:", nullptr);
        VDAddLocalWindowController *add = controller->libraryWindows()->addLocalSheet();
        ASSERT_NE(add, nullptr);
        Gtk::Window &sheet = add->sheet().window();
        expectSheetOfMainWindow(sheet, *controller);
        ASSERT_FALSE(HasFatalFailure());
        WindowDriver sheetDriver(sheet);
        typeInto(sheetDriver, add->pathField(), bundle.string());
        typeInto(sheetDriver, add->titleField(), "Standin Quest");
        EXPECT_TRUE(sheetDriver.savePNG(outputPath("add-local-main.png")));
        ASSERT_TRUE(sheetDriver.click(add->confirmButton()));
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Standin Quest") != nullptr; }));
        EXPECT_FALSE(sheet.get_visible());
        auto game = gameTitled("Standin Quest");
        EXPECT_EQ(game->appURL(), std::optional<std::string>(bundle.string()));

        // The inspector shows the selected game; a tag text that is no dictionary is refused.
        controller->switchMainViewToFilteredWithTag(std::nullopt);
        auto *list = VDGameArrayController::sharedController();
        ASSERT_TRUE(list->setSelectedObject(game) || list->firstSelectedObject() == game);
        game->addTag("custom03");
        library->debugInspectGame(game);
        VDGameInspectorWindowController *inspector = controller->libraryWindows()->inspector();
        ASSERT_NE(inspector, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return inspector->window().get_mapped(); }));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(inspector->fieldForKey("title")->get_text(), "Standin Quest");
        WindowDriver inspectorDriver(inspector->window());
        ASSERT_TRUE(inspectorDriver.click(inspector->enabledCheckbox()));
        ASSERT_TRUE(runMainLoopUntil([&] { return inspector->enabledCheckbox().get_active(); }));
        const auto tags = game->categoryTags();
        typeInto(inspectorDriver, *inspector->fieldForKey("categoryTags"), "[\"custom03\"]", true);
        EXPECT_EQ(game->categoryTags(), tags);
        EXPECT_TRUE(inspector->fieldForKey("categoryTags")->has_css_class("error"));
        EXPECT_TRUE(inspectorDriver.savePNG(outputPath("inspector-main.png")));
        inspector->window().close();

        // Remove, with the box that also moves the application to the Trash.
        library->performAction("removeGame:", game);
        VDRemoveWindowController *remove = controller->libraryWindows()->removeSheet();
        ASSERT_NE(remove, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return remove->sheet().window().get_mapped(); }));
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_EQ(remove->sheet().window().get_transient_for(), &controller->mainWindow());
        WindowDriver removeDriver(remove->sheet().window());
        ASSERT_TRUE(removeDriver.click(remove->moveToTrashCheckbox()));
        ASSERT_TRUE(runMainLoopUntil([&] { return remove->moveToTrashCheckbox().get_active(); }));
        EXPECT_TRUE(removeDriver.savePNG(outputPath("remove-local-main.png")));
        ASSERT_TRUE(removeDriver.click(remove->removeButton()));
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Standin Quest") == nullptr; }));
        EXPECT_TRUE(runMainLoopUntil([&] { return !fs::exists(bundle); }));
        EXPECT_TRUE(fs::exists(Platform::StandardFolders::dataHome() / "Trash/files/Standin Quest.app"));
    });
    EXPECT_EQ(status, 0);
}

TEST_F(LibraryWindowsTest, AddYourOwnSaysWhatItTakesAndNamesADesktopEntryByItsName)
{
    // A plain folder, and a desktop entry whose file name is not its name, its icon beside it.
    const fs::path own = Platform::StandardFolders::home() / "Own";
    fs::create_directories(own / "Plain Folder");
    const fs::path entry = own / "starfield-launcher.desktop";
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Star Field\nExec=/bin/true\nIcon=starfield\n";

    const int status = runApplication([&](OrvelleApplication &app) {
        // Drawn once the toolkit is up.
        auto icon = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 32, 32);
        icon->fill(0x3366ccff);
        icon->save((own / "starfield.png").string(), "png");
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));

        // A folder that is no application: refused with what is taken instead.
        library->performAction("onShowAddLocalWindow:", nullptr);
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
        for (const char *named : {"“.app”", "“.desktop”", "AppImage", "executable"})
            EXPECT_NE(why.find(named), std::string::npos) << named << " in: " << why;
        EXPECT_TRUE(WindowDriver(*refusal).savePNG(outputPath("add-local-refused.png")));
        ASSERT_TRUE(WindowDriver(*refusal).click(*refusal->get_widget_for_response(1000)));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        if (sheet.get_visible())
            sheet.close();
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.get_visible(); }, patience));

        // The desktop entry, no title typed: named by its Name, pictured by its Icon.
        library->performAction("onShowAddLocalWindow:", nullptr);
        add = controller->libraryWindows()->addLocalSheet();
        ASSERT_NE(add, nullptr);
        Gtk::Window &again = add->sheet().window();
        expectSheetOfMainWindow(again, *controller);
        ASSERT_FALSE(HasFatalFailure());
        WindowDriver againDriver(again);
        typeInto(againDriver, add->pathField(), entry.string());
        add->titleField().set_text("");
        ASSERT_TRUE(againDriver.click(add->confirmButton()));
        ASSERT_TRUE(runMainLoopUntil([&] { return gameTitled("Star Field") != nullptr; }, patience))
            << (visibleAlert() ? visibleAlert()->property_text().get_value().raw() : std::string("no alert"));
        EXPECT_EQ(gameTitled("starfield-launcher"), nullptr);
        EXPECT_NE(VDGameArt::imageFromAppIcon(entry.string(), VDGameArt::Family::Boxshot), nullptr);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(LibraryWindowsTest, TheLinkSheetOffersTheCloudGamesOnTheMainWindow)
{
    const fs::path applications = Platform::StandardFolders::home() / "Applications";
    BundleFixtures::writeTree(
        applications, BundleFixtures::bundleEntries("Own Quest", "net.example.own", "1.0", "#!/bin/sh\n"));
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_NE(library, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));
        auto local =
            library->insertLocalGame((applications / "Own Quest.app").string(), "Own Quest", "", -1, false);
        ASSERT_NE(local, nullptr);
        for (const auto &[productID, title] :
             {std::pair("5002", "Zeta Run"), std::pair("5001", "Alpha Run")}) {
            auto cloud = VDGame::createWithProductID(productID, title, false, "A", "", "", "", "", "");
            cloud->addTag("cloud");
            VDGameArrayController::sharedController()->addGameToContent(cloud);
        }

        // The Action menu's Link: a sheet on the main window listing the cloud games by title.
        library->performAction("linkToCloudForGame:", local);
        VDLinkWindowController *link = controller->libraryWindows()->linkSheet();
        ASSERT_NE(link, nullptr);
        Gtk::Window &sheet = link->sheet().window();
        expectSheetOfMainWindow(sheet, *controller);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(link->candidates().size(), 2u);
        EXPECT_EQ(link->candidates()[0]->title(), "Alpha Run");
        EXPECT_EQ(link->candidates()[1]->title(), "Zeta Run");
        EXPECT_TRUE(WindowDriver(sheet).savePNG(outputPath("link-sheet-main.png")));
        link->sheet().end(VDSheetWindow::cancelled);
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.get_visible(); }));
        EXPECT_TRUE(local->localCloudLinkedProductID().empty());
    });
    EXPECT_EQ(status, 0);
}

TEST_F(LibraryWindowsTest, TheHelpersHandOffReachesTheRunningWindow)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        auto *library = VDGameManager::sharedManager();
        ASSERT_TRUE(runMainLoopUntil([&] { return library->isLoadGameDataComplete(); }, patience));
        const int viewBefore = controller->currentView();
        endpoint.clearCalls();

        // As the helper hands over an install request while the application runs: the file,
        // then "OVL.Helper" on the session bus.
        const auto written = OVLWriteNotificationFile({{"3001", Platform::Value(true)}}, "download");
        ASSERT_TRUE(written);
        const auto ignored = fs::path(*written).parent_path() / "download.later.txt";
        std::ofstream(ignored) << "not a hand-off";
        Platform::DistributedNotifications::defaultCenter().post("OVL.Helper", "");

        ASSERT_TRUE(runMainLoopUntil([&] { return !fs::exists(*written); }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return !endpoint.callsTo("store.productDownloadRecord").empty(); },
                                     patience));
        const auto calls = endpoint.callsTo("store.productDownloadRecord");
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_FALSE(calls[0].params.empty());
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
        EXPECT_FALSE(fs::exists(*page));
        EXPECT_EQ(controller->currentView(), VDMainViewStore);
    });
    EXPECT_EQ(status, 0);
}

} // namespace
