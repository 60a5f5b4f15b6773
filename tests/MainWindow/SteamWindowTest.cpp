// A Steam key in My Games, in the real window: "Play on Steam" without the Steam client asks
// to fetch it; OK shows the download's progress sheet on the main window, and its Cancel
// stops the download, deletes what had arrived and closes the sheet.

#include "Client/App/VDServiceWiring.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <filesystem>
#include <gtkmm/progressbar.h>

namespace fs = std::filesystem;
using OrvelleTest::runMainLoopUntil;

namespace {

// Depth-first search that tests the root before its children and takes siblings in order, so the
// first match in tree order wins. A widget matches when the cast to T succeeds and the test
// accepts it; null means that nothing below the root did. The pointer is borrowed from the widget
// tree. Callers passing a lambda must name T, which cannot be deduced from one.
template <typename T> T *findWidget(Gtk::Widget &root, const std::function<bool(T &)> &test)
{
    if (auto *match = dynamic_cast<T *>(&root); match && test(*match))
        return match;
    for (Gtk::Widget *child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto *found = findWidget<T>(*child, test))
            return found;
    return nullptr;
}

// The title alone would not do: the sheet must also be visible and transient for the main window,
// which ties it to this window. Null while no such sheet is up, so it can be polled from the main
// loop.
Gtk::Window *steamSheet(Gtk::Window &mainWindow)
{
    for (auto *window : Gtk::Window::list_toplevels())
        if (window != &mainWindow && window->get_visible() && window->get_transient_for() == &mainWindow &&
            window->get_title() == "Steam")
            return window;
    return nullptr;
}

class SteamWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // The two keys live in the process-wide defaults, so left in place they would carry over into
    // later tests. GoogleTest calls this even after a failed ASSERT in the test body.
    void TearDown() override
    {
        for (const char *key : {"ShowCloudGames", "ShowKeyOnlyGames"})
            Platform::UserDefaults::standardUserDefaults().removeObjectForKey(key);
        MainWindowFixture::TearDown();
    }
};

} // namespace

TEST_F(SteamWindowTest, PlayOnSteamDownloadsTheClientUnderAProgressSheetThatCancels)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    defaults.setBool(true, "ShowCloudGames");
    defaults.setBool(true, "ShowKeyOnlyGames");
    // The client's installer: the store's "/dl/steam" redirects to its archive, whose chunks
    // past the first are held, so that the sheet is caught while it runs.
    std::string installer(std::size_t(4) << 20, '\0');
    // The cast keeps the low byte. The first term repeats every 256 bytes and the second changes
    // every 512, so neighbouring blocks differ: byte 0 is 0, byte 1 is 37, byte 512 is 1.
    for (std::size_t i = 0; i < installer.size(); ++i)
        installer[i] = static_cast<char>((i * 37) ^ (i >> 9));
    downloads.addFile("Steam.cpgz", installer, {std::uint64_t(256) << 10});
    downloads.addRedirect("steam", "Steam.cpgz");
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &request) {
        // rfind with position 0 is a prefix test. "bytes=0-262143" passes as the first chunk,
        // "bytes=262144-524287" counts as a later one, and a request without a Range header is
        // taken as starting at 0, so it is not held.
        const bool laterChunk = request.header("Range").value_or("bytes=0-").rfind("bytes=0-", 0) != 0;
        return request.method == "GET" && request.path == "/dl/Steam.cpgz" && laterChunk
                   ? OrvelleStandin::DownloadFault::Held
                   : OrvelleStandin::DownloadFault::None;
    });

    // A failed ASSERT inside this lambda leaves only the lambda; the status check after it still
    // runs.
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &mainWindow = controller->mainWindow();
        OrvelleTest::WindowDriver driver(mainWindow);

        // The account's Steam key, in My Games: the account's purchases bring it once signed in
        // (its cloud games show only then), and the store's record names its Steam game.
        OrvelleStandin::XmlRpcRecordEntry purchase;
        purchase.record = {{"result", "0"},      {"ProductID", "5001"}, {"OrderID", "77"},
                           {"Title", "Valley Run"}, {"AppType", "S"},     {"SteamID", "4242"}};
        endpoint.answer(std::string(VDXMLRPCMethodAccountPurchases), OrvelleStandin::XmlRpcAnswer::records({purchase}));
        OrvelleStandin::XmlRpcRecordEntry details;
        details.record = {{"result", "0"}, {"ProductID", "5001"}, {"Title", "Valley Run"}, {"AppType", "S"},
                          {"SteamID", "4242"}};
        endpoint.answer(std::string(VDXMLRPCMethodProductDetails), OrvelleStandin::XmlRpcAnswer::records({details}));
        // Both answers must be in place before this call, since signing in is what brings the
        // purchases.
        ASSERT_TRUE(signIn(*controller, driver));
        std::shared_ptr<VDGame> key;
        // The condition assigns as it polls, so the game found stays in key and later picks out
        // its row.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (key = VDGameManager::sharedManager()->gameWithProductID("5001")) != nullptr; }, patience));
        ASSERT_EQ(key->appType(), "S");
        // My Games, by its sidebar row.
        VDSidebarRow *myGames = nullptr;
        // The row is looked up afresh on each turn, and counts only once mapped with a width,
        // since a click needs a place to land.
        ASSERT_TRUE(runMainLoopUntil([&] {
            myGames = controller->sidebar()->rowWidget(1, std::nullopt);
            return myGames && myGames->get_mapped() && myGames->get_width() > 0;
        }));
        ASSERT_TRUE(driver.click(*myGames));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentView() == VDMainViewMyGames; }, patience));
        auto &games = controller->gameViewController()->rootWidget();
        VDGameStatusCell *cell = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                // Matched by the game itself, not by its title or row position.
                cell = findWidget<VDGameStatusCell>(games, [&](VDGameStatusCell &c) { return c.game() == key; });
                return cell && cell->statusButton().get_mapped() && cell->statusButton().get_width() > 0;
            },
            patience));
        OrvelleTest::runMainLoopFor(0.3); // laid out at its place
        ASSERT_TRUE(driver.click(cell->statusButton()));

        // No Steam client here: the question, answered OK.
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        EXPECT_EQ(visibleAlert()->property_text().get_value().raw(), "The Steam application was not found.");
        auto *ok = dynamic_cast<Gtk::Button *>(visibleAlert()->get_widget_for_response(Gtk::ResponseType(1000)));
        ASSERT_NE(ok, nullptr);
        // The alert is a window of its own, so it needs its own driver; the one made above drives
        // the main window.
        ASSERT_TRUE(OrvelleTest::WindowDriver(*visibleAlert()).click(*ok));

        // The sheet on the main window, its bar moving while the installer arrives.
        Gtk::Window *sheet = nullptr;
        // The assignment comes first, so get_mapped is reached only with a sheet in hand.
        ASSERT_TRUE(runMainLoopUntil([&] { return (sheet = steamSheet(mainWindow)) && sheet->get_mapped(); },
                                     patience));
        EXPECT_TRUE(sheet->get_modal());
        ASSERT_TRUE(runMainLoopUntil([&] { return !store.requestsTo("/dl/steam").empty(); }, patience));
        auto *bar = findWidget<Gtk::ProgressBar>(*sheet, [](Gtk::ProgressBar &) { return true; });
        ASSERT_NE(bar, nullptr);
        // Only the start of the text is compared, so the rest of the wording is free to vary.
        auto *label = findWidget<Gtk::Label>(*sheet, [](Gtk::Label &l) {
            return l.get_text().raw().rfind("Please wait while the Steam installer", 0) == 0;
        });
        EXPECT_NE(label, nullptr);
        // The partial file is named after the archive the redirect leads to, not after "steam".
        const fs::path chunks =
            fs::path(*VDConfigurationManager::sharedManager().gamesDownloadDirectory()) / "Steam.cpgz.dl";
        // With the later chunks held the download cannot finish, so this state lasts long enough
        // to be seen. If it never comes, the message gives the bar's fraction and the text of any
        // alert.
        EXPECT_TRUE(runMainLoopUntil([&] { return bar->get_fraction() > 0 && fs::exists(chunks); }, patience))
            << bar->get_fraction() << " "
            << (visibleAlert() ? visibleAlert()->property_text().get_value().raw() + " / " +
                                     visibleAlert()->property_secondary_text().get_value().raw()
                               : std::string("no alert"));
        auto launcher = VDWiredSteamLauncher();
        EXPECT_TRUE(launcher->isDownloading());
        OrvelleTest::WindowDriver sheetDriver(*sheet);
        EXPECT_TRUE(sheetDriver.savePNG(outputPath("steam-download-sheet.png")));

        // Cancel: the download stops, what had arrived goes, the sheet closes.
        auto *cancel = findWidget<Gtk::Button>(*sheet, [](Gtk::Button &b) { return b.get_label() == "Cancel"; });
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(sheetDriver.click(*cancel));
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet->get_visible(); }, patience));
        // Asked without waiting: the download must have stopped by the time the sheet is hidden.
        // The partial file may go a little later, so its removal is polled.
        EXPECT_FALSE(launcher->isDownloading());
        EXPECT_TRUE(runMainLoopUntil([&] { return !fs::exists(chunks); }, patience));
    });
    EXPECT_EQ(status, 0);
}
