/*
 * Runs the add, remove and link sheets as real GTK windows over a main window, with the library,
 * installs and app chooser replaced by fakes. Each test shows a sheet, turns the main loop until
 * it is mapped, works its widgets and then reads the fakes' logs. The same sheet object is shown
 * again within a test, to check what is reset and what is read anew. Snapshots are written to the
 * test output folder along the way.
 */
#include "Client/Library/VDAppChooser.hpp"
#include "Client/LibraryViews/Sheets/VDAddLocalWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDLinkWindowController.hpp"
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Library/LibraryFakes.hpp"
#include "tests/LibraryViews/SheetFakes.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WidgetActions.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

namespace OrvelleTest {
namespace {

namespace fs = std::filesystem;

// Answers every request with the path given, at once.
class AnsweringChooser final : public VDAppChooser {
  public:
    // Empty until a test sets it, which hands the caller no path.
    std::optional<std::string> answer;
    std::vector<VDAppChooserRequest> requests;
    void chooseApp(const VDAppChooserRequest &request,
                   std::function<void(std::optional<std::string>)> done) override
    {
        requests.push_back(request);
        // Called before chooseApp returns, so a test can check the fields straight after clicking
        // browse, with no main loop turn.
        done(answer);
    }
};

class SheetWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        gtk_init();
        Gtk::init_gtkmm_internals();
        main = std::make_unique<Gtk::Window>();
        main->set_default_size(900, 700);
        main->present();
        // The window gets its size only while the main loop runs, so the tests wait here for a
        // real height before they place sheets over it.
        ASSERT_TRUE(runMainLoopUntil([&] { return main->get_height() > 0; }));
    }
    // Sheets are locals of the test bodies, so they are already gone when their parent window is
    // destroyed here.
    void TearDown() override { main.reset(); }

    bool shown(VDSheetWindow &sheet)
    {
        return runMainLoopUntil([&] { return sheet.window().get_mapped(); });
    }
    void picture(VDSheetWindow &sheet, const std::string &name)
    {
        // Tries again on each pass until the snapshot can be saved, since a window that has just
        // been mapped may not be drawn yet.
        EXPECT_TRUE(runMainLoopUntil([&] {
            return saveWidgetSnapshot(sheet.window(), fs::path(ORVELLE_TEST_OUTPUT) / name);
        })) << name;
    }

    GameEnvironment env;
    RecordingSheetLibrary library;
    std::unique_ptr<Gtk::Window> main;
};

TEST_F(SheetWindowsTest, AddLocalSheetIsModalReusedAndHandsOver)
{
    AnsweringChooser chooser;
    VDAddLocalWindowController sheet(main.get(), library, &chooser);
    library.addCloud("Cloudy");
    EXPECT_EQ(sheet.sheet().window().get_transient_for(), main.get());
    EXPECT_TRUE(sheet.sheet().window().get_modal());

    // Null means no cloud game is given: the sheet then offers linking the new local game to a
    // cloud one and hides the opposite box.
    sheet.show(nullptr);
    ASSERT_TRUE(shown(sheet.sheet()));
    EXPECT_TRUE(sheet.linkLocalToCloudBox().get_sensitive());
    EXPECT_FALSE(sheet.linkCloudToLocalBox().get_visible());
    chooser.answer = "/home/u/Applications/Quake.app";
    click(sheet.browseButton());
    EXPECT_EQ(chooser.requests.at(0).title, "Add To My Games");
    // The title comes from the chosen path, with the folder and the .app ending dropped.
    EXPECT_EQ(sheet.titleField().get_text(), "Quake");
    sheet.linkLocalToCloudBox().set_active(true);
    picture(sheet.sheet(), "add-local.png");
    // Enter in a field confirms.
    g_signal_emit_by_name(sheet.titleField().gobj(), "activate");
    EXPECT_FALSE(sheet.sheet().isShown());
    EXPECT_EQ(library.calls,
              (std::vector<std::string>{"insert:/home/u/Applications/Quake.app|Quake|", "linkSheet:Quake"}));

    // The next showing starts afresh; closing the window cancels.
    library.calls.clear();
    auto cloud = library.addCloud("Far Harbor");
    sheet.show(cloud);
    ASSERT_TRUE(shown(sheet.sheet()));
    EXPECT_EQ(sheet.titleField().get_text(), "Far Harbor");
    EXPECT_EQ(sheet.pathField().get_text(), "");
    EXPECT_TRUE(sheet.linkCloudToLocalBox().get_active());
    EXPECT_FALSE(sheet.linkCloudToLocalBox().get_sensitive());
    EXPECT_FALSE(sheet.linkLocalToCloudBox().get_visible());
    picture(sheet.sheet(), "add-local-cloud.png");
    // No main loop turn follows, so the sheet must count as ended by the time close returns.
    sheet.sheet().window().close();
    EXPECT_FALSE(sheet.sheet().isShown());
    EXPECT_TRUE(library.calls.empty());

    sheet.show(cloud);
    sheet.pathField().set_text("/games/Harbor.app");
    click(sheet.confirmButton());
    // The title was filled in from the cloud game and not from Harbor.app, so the new local record
    // and its cloud game have the same name. The link is made directly, with no linkSheet step,
    // because the cloud game was given to show.
    EXPECT_EQ(library.calls, (std::vector<std::string>{"insert:/games/Harbor.app|Far Harbor|",
                                                       "link:Far Harbor>Far Harbor"}));
}

TEST_F(SheetWindowsTest, RemoveSheetShowsTheGameAndItsTrashBox)
{
    RecordingInstalls installs;
    // Declared before the sheet, whose callback holds a reference to it, so it outlives the sheet.
    std::vector<VDLibraryAlert> alerts;
    VDRemoveWindowController sheet(main.get(), library, installs,
                        [&](VDLibraryAlert alert) { alerts.push_back(alert); });

    auto first = library.addLocal("First Game");
    sheet.showRemovePanelForGame(first);
    ASSERT_TRUE(shown(sheet.sheet()));
    EXPECT_EQ(sheet.gameTitle().get_text(), "First Game");
    EXPECT_FALSE(sheet.moveToTrashCheckbox().get_active());
    sheet.moveToTrashCheckbox().set_active(true);
    picture(sheet.sheet(), "remove-local.png");
    click(sheet.removeButton());
    EXPECT_EQ(installs.calls, (std::vector<std::string>{"trash:First Game"}));

    // Reused: the box is off again, and Cancel changes nothing.
    auto second = library.addLocal("Second Game");
    sheet.showRemovePanelForGame(second);
    ASSERT_TRUE(shown(sheet.sheet()));
    EXPECT_EQ(sheet.gameTitle().get_text(), "Second Game");
    EXPECT_FALSE(sheet.moveToTrashCheckbox().get_active());
    sheet.sheet().end(VDSheetWindow::cancelled);
    // The one entry is still the first game's trash call; the cancelled second game added none.
    EXPECT_EQ(installs.calls.size(), 1u);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(SheetWindowsTest, LinkSheetListsTheLibrarysCloudGamesAtEachShowing)
{
    std::vector<VDLibraryAlert> alerts;
    VDLinkWindowController sheet(
        main.get(), library, [&](VDLibraryAlert alert) { alerts.push_back(alert); },
        [] { return std::optional<double>(0); });
    auto local = library.addLocal("Mine");

    // With only a local game in the library there is nothing to link to, so an alert takes the
    // place of the sheet.
    sheet.showLinkPanelForLocalGame(local);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.at(0).title, "An unknown error occurred.");
    EXPECT_FALSE(sheet.sheet().isShown());

    library.addCloud("Beta");
    library.addCloud("Alpha");
    sheet.showLinkPanelForLocalGame(local);
    ASSERT_TRUE(shown(sheet.sheet()));
    EXPECT_EQ(sheet.sheet().window().get_transient_for(), main.get());
    ASSERT_EQ(sheet.candidates().size(), 2u);
    // Beta was added first, yet Alpha leads, so the candidates are ordered by title and not by
    // insertion. Index 1 below is therefore Beta.
    EXPECT_EQ(sheet.candidates()[0]->title(), "Alpha");
    // Two candidates under a main window 700 high: 40 + 2 × 87.
    EXPECT_EQ(main->get_height(), 700);
    picture(sheet.sheet(), "link-sheet.png");
    // Two rows of 87 give 174. The snapshot above comes first because it turns the main loop, and
    // get_height reports the size from the last layout.
    EXPECT_EQ(sheet.list().get_parent()->get_height(), 2 * 87);
    sheet.linkCandidate(1);
    EXPECT_FALSE(sheet.sheet().isShown());
    EXPECT_EQ(library.calls, (std::vector<std::string>{"link:Mine>Beta"}));

    // A cloud game added since shows at the next showing; the alert does not repeat.
    library.addCloud("Gamma");
    sheet.showLinkPanelForLocalGame(local);
    ASSERT_TRUE(shown(sheet.sheet()));
    // The fake's link call only logs, so Alpha and Beta are still in the library and Gamma makes
    // three.
    EXPECT_EQ(sheet.candidates().size(), 3u);
    EXPECT_EQ(alerts.size(), 1u);
    sheet.sheet().end(VDSheetWindow::cancelled);
}

} // namespace
} // namespace OrvelleTest
