// My Games in a real window under Xvfb over a real library: the wired library manager and
// download engine against the stand-in store. The demo is downloaded, installed and played
// as a user would get it; other downloads run slow, are paused or fail for real; a cloud
// game and an Add Your Own game sit beside them. Real pointer events press Play, double-
// click a row and click a header. PNGs of each view go to the test output folder.

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"
#include "Client/Games/VDKeptGamePictures.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Client/LibraryViews/VDGameCollectionViewItem.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/Games/VDSortDescriptor.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Platform/Net/ManualReachability.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/ScriptedAlertPresenter.hpp"
#include "Platform/UI/UserNotifications.hpp"
#include "tests/Games/GameListSupport.hpp"
#include "tests/LibraryViews/LibraryViewsSupport.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/WindowDriver/TableFrames.hpp"
#include "tests/WindowDriver/WidgetSnapshot.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WiredServices.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinImages.hpp"
#include "tools/standin-store/StandinProducts.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <langinfo.h>
#include <optional>
#include <gtest/gtest.h>
#include <set>
#include <string_view>
#include <utility>

namespace fs = std::filesystem;
using LibraryViewsTest::findAll;
using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

constexpr double patience = 60; // seconds; generous for a loaded machine

// The toolkit's warnings, from the first call on, that it found a widget to draw that was not
// placed since it asked to be: it leaves such a widget out of the frame.
int unplacedWidgetWarnings()
{
    static int count = 0;
    static const bool counting = [] {
        g_log_set_writer_func(
            [](GLogLevelFlags level, const GLogField *fields, gsize fieldCount, gpointer) {
                for (gsize i = 0; i < fieldCount; ++i)
                    if (std::string_view(fields[i].key) == "MESSAGE" && fields[i].length < 0 &&
                        std::string_view(static_cast<const char *>(fields[i].value))
                                .find("without a current allocation") != std::string_view::npos)
                        ++count;
                return g_log_writer_default(level, fields, fieldCount, nullptr);
            },
            nullptr, nullptr);
        return true;
    }();
    (void)counting;
    return count;
}

// Whether a row cell lies within `pages` heights of the table's view above and below it (0: in
// sight), placed by its row's column cell, which holds it shown or hidden.
bool withinPagesOfView(Gtk::Widget &cell, double pages)
{
    Gtk::Widget *place = cell.get_parent();
    auto *scroll = place ? place->get_ancestor(GTK_TYPE_SCROLLED_WINDOW) : nullptr;
    if (!scroll || !place->get_mapped())
        return false;
    graphene_point_t middle = GRAPHENE_POINT_INIT(0, float(place->get_height()) / 2), at;
    const double height = scroll->get_height();
    return gtk_widget_compute_point(GTK_WIDGET(place->gobj()), GTK_WIDGET(scroll->gobj()), &middle, &at) &&
           at.y > -pages * height && at.y < (1 + pages) * height;
}

struct Offer {
    std::string productID;
    std::string title;
    OrvelleStandin::DownloadFault fault;
};

const Offer demoOffer{"3001", "Main Road", OrvelleStandin::DownloadFault::None};
// Held after the first chunk: still running whenever the test looks.
const Offer slowOffer{"3002", "Slow Lane", OrvelleStandin::DownloadFault::Held};
const Offer pausedOffer{"3003", "Lay-by", OrvelleStandin::DownloadFault::Held};
const Offer failingOffer{"3004", "Dead End", OrvelleStandin::DownloadFault::NotFound};

class SilentNotifications final : public Platform::UserNotifications {
  public:
    void deliver(const Platform::UserNotification &) override {}
    void withdraw(const std::string &) override {}
};

std::set<std::string> menuLabels(const Glib::RefPtr<Gio::MenuModel> &menu)
{
    std::set<std::string> labels;
    for (int i = 0; i < menu->get_n_items(); ++i) {
        if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            for (const auto &label : menuLabels(section))
                labels.insert(label);
            continue;
        }
        const auto label =
            menu->get_item_attribute(i, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        if (label.gobj())
            labels.insert(g_variant_get_string(const_cast<GVariant *>(label.gobj()), nullptr));
    }
    return labels;
}

class MyGamesWindowTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // Its pointer events go through the X server: a display of its own keeps other test
        // processes' windows out of their way.
        OrvelleTest::usePrivateXDisplay();
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        Platform::ResourceFolder::setPath(fs::path(ORVELLE_TEST_FIXTURES) / "../../Client/Resources");
        ASSERT_TRUE(store.start());
        Platform::Error error;
        const auto made = MainRoad::makeGameImage(OrvelleTest::makeTemporaryFolder("image"), gate, &error);
        ASSERT_TRUE(made) << error.message;
        std::vector<OrvelleStandin::StandinProduct> products;
        for (const Offer &offer : {demoOffer, slowOffer, pausedOffer, failingOffer}) {
            // One image file per product, so each download has a fault of its own.
            const fs::path image = made->parent_path() / (offer.productID + ".dmg");
            fs::copy_file(*made, image, fs::copy_options::overwrite_existing);
            MainRoad::offerDemo(downloads, endpoint, image, offer.productID, offer.title);
            OrvelleStandin::StandinProduct product;
            product.productID = offer.productID;
            product.title = offer.title;
            product.isDemo = true;
            products.push_back(product);
        }
        OrvelleStandin::serveProducts(endpoint, products);
        downloads.setFaultHook([](const OrvelleStandin::StandinRequest &request) {
            // A held download's chunk list and first chunk come (it shows progress), the rest waits.
            const bool laterChunk = request.header("Range").value_or("bytes=0-").rfind("bytes=0-", 0) != 0;
            for (const Offer &offer : {slowOffer, pausedOffer, failingOffer})
                if (request.path.find(offer.productID + ".dmg") != std::string::npos &&
                    (offer.fault != OrvelleStandin::DownloadFault::Held || laterChunk))
                    return offer.fault;
            return OrvelleStandin::DownloadFault::None;
        });

        Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
            {{VDEndpoints::StoreBaseURLKey, Platform::Value(store.baseURL())},
             {"ShowCloudGames", Platform::Value(true)},
             {"ShowKeyOnlyGames", Platform::Value(true)},
             {"ShowIncompatibleGames", Platform::Value(true)}});
        ASSERT_TRUE(OrvelleTest::wireServicesAsTheApplicationDoes(presenter));
        Downloads::VDDownloadManager::sharedManager()->activateQueue();
        users = std::make_unique<VDUserManager>(VDWiredUserManagerConfiguration());
        users->viewDidLoad(); // published, as the account toolbar does once it has loaded
        library = VDMakeWiredLibrary([this](VDGameManagerContext &context) {
            context.notifications = &notifications;
            context.users = users.get();
        });
        library.manager->loadGameData();
    }

    void TearDown() override
    {
        if (window)
            window->destroy();
        controller.reset();
        if (users)
            users->logout();
        window.reset();
        Platform::Appearance::shared().setExplicitDark(std::nullopt);
        if (library.manager)
            for (const auto &game : library.list->content())
                if (game->isDownloading())
                    library.manager->killDownloadForGame(game);
        runMainLoopFor(0.5);
        library = {};
        users.reset();
        VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
        VDSetAlertPresenter(nullptr);
        VDXMLRPCClient::setSharedClient(nullptr);
        VDNetworkOnline = false;
        store.stop();
        Platform::ResourceFolder::setPath({});
    }

    std::shared_ptr<VDGame> gameWithProductID(const std::string &productID)
    {
        return library.manager->gameWithProductID(productID);
    }

    void startDownload(const Offer &offer)
    {
        library.manager->downloadDidReceiveResponse(
            {nullptr, offer.title},
            MainRoad::demoPageResponse(store.baseURL(), offer.productID, offer.title));
        ASSERT_TRUE(
            runMainLoopUntil([&] { return gameWithProductID(offer.productID) != nullptr; }, patience));
    }

    // Whether the titles in sight, top first, are a run of the list's titles from where the
    // first is.
    bool titlesInSightFollowTheList(Gtk::Widget &scroll)
    {
        const auto shown = OrvelleTest::titlesInSight(scroll);
        const auto &arranged = library.list->arrangedObjects();
        if (shown.empty())
            return false;
        const auto first = std::find_if(arranged.begin(), arranged.end(),
                                        [&](const auto &game) { return game->title() == shown.front().second; });
        for (std::size_t k = 0; k < shown.size(); ++k)
            if (first + std::ptrdiff_t(k) >= arranged.end() || (*(first + std::ptrdiff_t(k)))->title() != shown[k].second)
                return false;
        return true;
    }

    // The window on all the list's games, once its table is ten screens long: the table's
    // scroll, or null.
    Gtk::ScrolledWindow *showLongTable()
    {
        library.manager->populateGameControllerWithTag("all");
        openWindow();
        auto *scroll = dynamic_cast<Gtk::ScrolledWindow *>(controller->tableView().get_parent());
        if (!scroll)
            return nullptr;
        auto adjustment = scroll->get_vadjustment();
        return runMainLoopUntil([&] { return adjustment->get_upper() > 10 * adjustment->get_page_size(); }) ? scroll
                                                                                                          : nullptr;
    }

    template <typename Cell> Cell *cellOf(const std::shared_ptr<VDGame> &game)
    {
        auto cells = findAll<Cell>(controller->rootWidget(), [&](Cell &cell) { return cell.game() == game; });
        return cells.empty() ? nullptr : cells.front();
    }

    // Behind another page, the window shows a page in front of My Games, as the main window
    // does at a start, and My Games' table is held back as the main window holds it.
    // A ready game of the user's own, an application in a folder of the test's, in the list.
    std::shared_ptr<VDGame> addOwnGame(const fs::path &folder, const std::string &title,
                                       const std::string &genre = "Racing")
    {
        const fs::path app = folder / (title + ".app");
        fs::create_directories(app / "Contents/MacOS");
        auto game = VDGame::createAsLocal(app.string(), title, genre);
        game->setStatus(Platform::Value(std::string(VDGameStatus::GameReady)));
        library.list->addGameToContent(game);
        return game;
    }

    void openWindow(bool behindAnotherPage = false)
    {
        VDGameViewEnvironment environment;
        environment.gameList = library.list.get();
        environment.performAction = [this](std::string_view selector, const std::shared_ptr<VDGame> &game) {
            library.manager->performAction(selector, game);
        };
        environment.performDefaultAction = [this](const std::shared_ptr<VDGame> &game) {
            library.manager->performDefaultActionWithGame(game);
        };
        environment.playGame = [this](const std::shared_ptr<VDGame> &game) {
            played.push_back(game);
            library.manager->playGame(game);
        };
        environment.buyGame = [this](const std::shared_ptr<VDGame> &game) { library.manager->buyGame(game); };
        // The account's review form is not built: reviews are noted.
        environment.reviewForGame = [this](const std::shared_ptr<VDGame> &game) { reviewed.push_back(game); };
        environment.isSignedIn = [this] { return users->isLoggedIn(); };
        environment.isOnline = [] { return VDNetworkOnline.load(); };
        environment.currentView = [] { return 1; };
        environment.isOptionHeld = [] { return false; };
        environment.showHelp = [this](Gtk::Widget &, const std::string &text) { helpTexts.push_back(text); };
        environment.closeHelp = [this](const Gtk::Widget &) { ++helpClosings; };
        controller = std::make_unique<VDGameViewController>(environment);
        window = std::make_unique<Gtk::Window>();
        window->set_title("Orvelle My Games test");
        window->set_default_size(1180, 760);
        if (behindAnotherPage) {
            controller->holdTable();
            pages = Gtk::make_managed<Gtk::Stack>();
            pages->add(*Gtk::make_managed<Gtk::Label>("The store"), "store");
            pages->add(controller->rootWidget(), "games");
            pages->set_visible_child("store");
            window->set_child(*pages);
        } else {
            window->set_child(controller->rootWidget());
        }
        window->present();
        ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
        runMainLoopFor(1.0);
    }

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    OrvelleStandin::StandinDownloads downloads{store};
    fs::path gate = OrvelleTest::makeTemporaryFolder("gate") / "quit";
    std::shared_ptr<Platform::ScriptedAlertPresenter> presenter =
        std::make_shared<Platform::ScriptedAlertPresenter>();
    SilentNotifications notifications;
    std::unique_ptr<VDUserManager> users;
    VDWiredLibrary library;
    std::unique_ptr<VDGameViewController> controller;
    std::unique_ptr<Gtk::Window> window;
    Gtk::Stack *pages = nullptr;
    std::vector<std::shared_ptr<VDGame>> played;
    std::vector<std::shared_ptr<VDGame>> reviewed;
    std::vector<std::string> helpTexts;
    int helpClosings = 0;
};

} // namespace

TEST_F(MyGamesWindowTest, FixtureLibraryShownPlayedSortedAndSwitched)
{
    // The demo, downloaded and installed for real; it is on sale.
    startDownload(demoOffer);
    const auto demo = gameWithProductID(demoOffer.productID);
    ASSERT_TRUE(runMainLoopUntil([&] { return demo->isDemoReady(); }, patience)) << demo->status();
    demo->setValueForKey("salePrice", Platform::Value("4.99"));

    // A download that crawls, one paused by the user, one the store does not have.
    startDownload(slowOffer);
    startDownload(pausedOffer);
    startDownload(failingOffer);
    const auto slow = gameWithProductID(slowOffer.productID);
    const auto paused = gameWithProductID(pausedOffer.productID);
    const auto failing = gameWithProductID(failingOffer.productID);
    ASSERT_TRUE(runMainLoopUntil([&] { return paused->isDownloadStart(); }, patience)) << paused->status();
    library.manager->pauseDownloadForGame(paused);
    ASSERT_TRUE(runMainLoopUntil([&] { return paused->isDownloadStop(); }, patience)) << paused->status();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return slow->isDownloadStart() && slow->progressPercentComplete() > 0; }, patience))
        << slow->status();
    ASSERT_TRUE(runMainLoopUntil([&] { return failing->isDownloadFail(); }, patience)) << failing->status();

    // The user signs in (the store's answer names the account); a purchase of the account
    // not downloaded, and a game the user added from disk.
    users->loginWithResponseHeadersDict(
        VDResponseHeaders{store.baseURL() + "signin/", {{"X-OVLCLIENT-UID", "5150"}}});
    ASSERT_TRUE(users->isLoggedIn());
    runMainLoopFor(0.5);
    auto cloud = VDGame::createWithProductID("3010", "Cloud Nine", false, "A", "", "", "", "", "");
    cloud->setValueForKey("orderID", Platform::Value("ORD-1"));
    cloud->addTag("purchase");
    cloud->addTag("cloud");
    library.manager->accountPurchases = std::map<std::string, std::string>{{"3010", "ORD-1"}};
    library.list->addGameToContent(cloud);
    const fs::path own = OrvelleTest::makeTemporaryFolder("own") / "Homebrew.app";
    fs::create_directories(own / "Contents/MacOS");
    auto local = VDGame::createAsLocal(own.string(), "Homebrew <i>Kart</i>", "Racing");
    local->setStatus(Platform::Value(std::string(VDGameStatus::GameReady)));
    library.list->addGameToContent(local);
    library.manager->populateGameControllerWithTag("all");
    std::vector<std::string> shownTitles;
    for (const auto &game : library.list->arrangedObjects())
        shownTitles.push_back(game->title());
    ASSERT_EQ(shownTitles.size(), 6u) << testing::PrintToString(shownTitles);

    openWindow();

    // Rows show their status and progress.
    struct Row {
        std::shared_ptr<VDGame> game;
        const char *statusTitle;
        bool bar;
    } rows[] = {
        {demo, "Play Demo", false}, {slow, "Pause", true},     {paused, "Resume", true},
        {failing, "Retry", false},  {cloud, "Install", false}, {local, "Play", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.game->title());
        auto *status = cellOf<VDGameStatusCell>(row.game);
        auto *title = cellOf<VDGameTitleCell>(row.game);
        ASSERT_TRUE(status && title);
        EXPECT_EQ(status->statusButton().title(), row.statusTitle);
        EXPECT_TRUE(status->statusButton().get_visible());
        EXPECT_EQ(title->titleLabel().get_text().raw(), row.game->title()); // plain text, markup and all
        EXPECT_EQ(title->progress().get_visible(), row.bar);
    }
    EXPECT_GT(cellOf<VDGameTitleCell>(slow)->progress().value(), 0);
    EXPECT_FALSE(cellOf<VDGameTitleCell>(slow)->progressLabel().get_text().empty());
    EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "my-games").empty());

    // Each Action menu holds what its game allows now.
    using Labels = std::set<std::string>;
    auto labelsOf = [&](const std::shared_ptr<VDGame> &game) {
        return menuLabels(cellOf<VDGameStatusCell>(game)->actionMenu().prepareMenu());
    };
    EXPECT_EQ(labelsOf(slow), (Labels{"Pause Download", "Cancel Download"}));
    EXPECT_EQ(labelsOf(paused), (Labels{"Resume Download", "Cancel Download"}));
    EXPECT_EQ(labelsOf(failing), (Labels{"Cancel Download", "Retry Download"}));
    const Labels demoLabels = labelsOf(demo);
    for (const char *entry : {"Play", "Game Details", "Buy Now (on sale!)", "Reinstall from Cloud",
                              "Remove Game", "Add Launcher Shortcut", "Hide Game"})
        EXPECT_TRUE(demoLabels.count(entry)) << entry;
    EXPECT_FALSE(demoLabels.count("Pause Download"));
    const Labels cloudLabels = labelsOf(cloud);
    EXPECT_TRUE(cloudLabels.count("Game Details"));
    EXPECT_FALSE(cloudLabels.count("Remove Game"));
    EXPECT_FALSE(cloudLabels.count("Play"));
    const Labels localLabels = labelsOf(local);
    for (const char *entry : {"Play", "Link to Cloud Game", "Remove Game", "Hide Game"})
        EXPECT_TRUE(localLabels.count(entry)) << entry;
    EXPECT_FALSE(localLabels.count("Game Details"));

    // A choice goes through the menu's action to the library manager...
    auto &localMenu = cellOf<VDGameStatusCell>(local)->actionMenu();
    localMenu.prepareMenu();
    ASSERT_TRUE(localMenu.activate_action("row.choose", Glib::Variant<int>::create(27))); // Hide Game
    EXPECT_TRUE(local->isTaggedWithHidden());
    // ...unless the game left the state its menu was made for.
    auto &slowMenu = cellOf<VDGameStatusCell>(slow)->actionMenu();
    slowMenu.prepareMenu();
    library.manager->pauseDownloadForGame(slow);
    ASSERT_TRUE(runMainLoopUntil([&] { return slow->isDownloadStop(); }, patience));
    slowMenu.choose(31); // Cancel Download, offered while it was running
    runMainLoopFor(0.3);
    EXPECT_TRUE(slow->isDownloadStop());
    library.manager->resumeDownloadForGame(slow);
    ASSERT_TRUE(runMainLoopUntil([&] { return slow->isDownloadStart(); }, patience));

    // The demo's Action menu as a user sees it.
    auto &demoMenu = cellOf<VDGameStatusCell>(demo)->actionMenu();
    demoMenu.popup();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return demoMenu.get_popover()->get_mapped() && demoMenu.get_popover()->get_width() > 0; }, patience));
    runMainLoopFor(0.2);
    EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "action-menu", demoMenu.get_popover()).empty());
    demoMenu.popdown();
    // Gone from the screen first: a press while it still shows would only close it.
    ASSERT_TRUE(runMainLoopUntil([&] { return !demoMenu.get_popover()->get_mapped(); }, patience));
    runMainLoopFor(0.2);

    // Play, pressed with the real pointer, starts the stand-in's game.
    ASSERT_TRUE(LibraryViewsTest::haveXdotool()) << "xdotool is needed for real pointer events";
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, cellOf<VDGameStatusCell>(demo)->statusButton()));
    // What stood in the way when the game never came: the press taken elsewhere, a window on top.
    const auto shownWindows = [] {
        std::string titles;
        for (Gtk::Window *shown : Gtk::Window::list_toplevels())
            if (shown->get_visible())
                titles += " \"" + std::string(shown->get_title()) + "\"";
        return titles;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return demo->running(); }, patience))
        << "launched " << demo->launched() << ", selected " << library.list->selectedObjects().size()
        << ", status " << demo->status() << ", windows shown:" << shownWindows() << "; the click "
        << OrvelleTest::WindowDriver::lastClickStory();
    EXPECT_EQ(library.list->selectedObjects(), std::vector<std::shared_ptr<VDGame>>{demo});
    std::ofstream(gate).put('\n');
    ASSERT_TRUE(runMainLoopUntil([&] { return !demo->running() && !demo->launched(); }, patience));
    // Its Last Played date in the locale's own form; where the locale has none (C, POSIX) in
    // ISO 8601, never 12/13/26.
    const auto lastPlayedShown = [&] {
        const std::string date = demo->lastPlayedAsString();
        for (auto *cell : findAll<VDGameTextCell>(controller->rootWidget(),
                                                  [&](VDGameTextCell &c) { return c.game() == demo; }))
            if (!date.empty() && cell->label().get_text().raw() == date)
                return date;
        return std::string();
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return !lastPlayedShown().empty(); }, patience));
    // The C locales' own form is "%m/%d/%y".
    if (std::string(nl_langinfo(D_FMT)) == "%m/%d/%y") {
        const std::string shown = lastPlayedShown();
        EXPECT_TRUE(shown.size() == 10 && shown[4] == '-' && shown[7] == '-') << shown;
    }

    // A double click on the row plays it too.
    const auto playsBefore = played.size();
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *cellOf<VDGameTextCell>(demo), 2));
    ASSERT_TRUE(runMainLoopUntil([&] { return played.size() > playsBefore; }));
    EXPECT_EQ(played.back(), demo);

    // A header click hands the list the column's sort; a second turns it round.
    auto headers = findAll<Gtk::Label>(controller->tableView(), [](Gtk::Label &label) {
        return label.get_text() == "Size" && !dynamic_cast<VDGameCell *>(label.get_parent());
    });
    ASSERT_FALSE(headers.empty());
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *headers.front()));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return library.list->sortDescriptors().front().key == "allocatedSizeOnDisk"; }));
    EXPECT_TRUE(library.list->sortDescriptors().front().ascending);
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *headers.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return !library.list->sortDescriptors().front().ascending; }));
    EXPECT_EQ(library.list->arrangedObjects().front(), demo) << "the one installed game is the largest";
    // A sort set on the list elsewhere moves the arrow too.
    library.list->setSortDescriptors({VDSortDescriptor::gameSortByLastPlayed(false)});
    ASSERT_TRUE(runMainLoopUntil([&] {
        return controller->shownSortColumn() == std::optional<VDColumnSort>({"lastPlayed", false});
    }));

    // A new row height applies to the rows shown, without a new controller.
    const int tallRow = cellOf<VDGameImageCell>(demo)->get_height();
    controller->setRowHeight(60);
    ASSERT_TRUE(runMainLoopUntil([&] { return cellOf<VDGameImageCell>(demo)->get_height() < tallRow; }));
    EXPECT_LE(cellOf<VDGameImageCell>(demo)->get_height(), 60);
    controller->setRowHeight(0); // none set: 85
    ASSERT_TRUE(runMainLoopUntil([&] { return cellOf<VDGameImageCell>(demo)->get_height() == tallRow; }));

    // The size's small help button says where the game came from; it stays away while the
    // size column is too narrow for it.
    auto *size = cellOf<VDGameSizeCell>(demo);
    ASSERT_NE(size, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return size->sizeButton() && size->sizeButton()->get_mapped(); }));
    const auto helpsBefore = helpTexts.size();
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *size->sizeButton()));
    ASSERT_TRUE(runMainLoopUntil([&] { return helpTexts.size() > helpsBefore; }));
    EXPECT_EQ(helpTexts.back(), "This game was downloaded from OrvelleNet");
    // Scrolling the rows closes the help.
    const int closingsBefore = helpClosings;
    auto *scroll = dynamic_cast<Gtk::ScrolledWindow *>(controller->tableView().get_parent());
    ASSERT_NE(scroll, nullptr);
    controller->setRowHeight(300); // rows taller than the window: room to scroll
    auto scrolled = scroll->get_vadjustment();
    ASSERT_TRUE(runMainLoopUntil([&] { return scrolled->get_upper() - scrolled->get_page_size() > 50; }));
    scrolled->set_value(scrolled->get_value() + 40);
    EXPECT_GT(helpClosings, closingsBefore);
    scrolled->set_value(0);
    controller->setRowHeight(0);
    // So do the list filtered again and the window resized, made full screen or closed:
    // each takes the row's place from under the help.
    const auto closesHelp = [&](const char *what, const std::function<void()> &act) {
        runMainLoopFor(0.3);
        const int before = helpClosings;
        act();
        EXPECT_TRUE(runMainLoopUntil([&] { return helpClosings > before; })) << what;
    };
    closesHelp("filtered", [&] {
        library.list->setSearchString(std::string("Main"));
        library.list->rebuildFilterForSearch();
    });
    library.manager->populateGameControllerWithTag("all");
    closesHelp("resized", [&] { EXPECT_TRUE(OrvelleTest::resizeAsWindowManager(*window, 1000, 700)); });
    closesHelp("full screen", [&] {
        EXPECT_TRUE(OrvelleTest::setStatesAsWindowManager(*window, OrvelleTest::fullScreenState));
    });
    ASSERT_TRUE(OrvelleTest::setStatesAsWindowManager(*window, {}));
    ASSERT_TRUE(runMainLoopUntil([&] { return !window->is_fullscreen(); }));
    window->set_hide_on_close(true);
    closesHelp("closed", [&] { EXPECT_TRUE(OrvelleTest::closeAsWindowManager(*window)); });
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
    runMainLoopFor(0.5);
    size->sizeButton()->set_active(false);
    controller->column("size")->set_fixed_width(60);
    EXPECT_TRUE(controller->sizeMiniButtonHidden());
    EXPECT_FALSE(size->sizeButton()->get_visible());
    controller->column("size")->set_fixed_width(100);
    EXPECT_TRUE(size->sizeButton()->get_visible());

    // The box art stays the first column whatever is dropped before it.
    controller->tableView().insert_column(0, controller->column("genre"));
    runMainLoopFor(0.2);
    EXPECT_EQ(controller->columnOrder().front(), "image");

    // Dark: one reload, the dark colours.
    const int reloads = controller->tableReloads();
    Platform::Appearance::shared().setExplicitDark(true);
    runMainLoopFor(0.5);
    EXPECT_EQ(controller->tableReloads(), reloads + 1);
    EXPECT_EQ(controller->colors().background, (RGB{32, 45, 59}));
    {
        // The header follows: its titles in the dark header colour.
        GdkRGBA color;
        gtk_style_context_get_color(headers.front()->get_style_context()->gobj(), &color);
        EXPECT_EQ(
            (RGB{int(color.red * 255 + 0.5), int(color.green * 255 + 0.5), int(color.blue * 255 + 0.5)}),
            (RGB{130, 139, 148}));
    }
    EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "my-games-dark").empty());
    Platform::Appearance::shared().setExplicitDark(false);

    // The grid shows a tile per game.
    controller->debugToggleMyGamesCollection();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return controller->tiles().size() >= library.list->arrangedObjects().size(); }));
    runMainLoopFor(0.5);
    EXPECT_TRUE(controller->isShowingGrid());
    EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "my-games-grid").empty());
    controller->debugToggleMyGamesCollection();

    // An empty custom category explains itself.
    library.manager->populateGameControllerWithTag("custom3", std::string("Racing_Games"));
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->overlayView().get_visible(); }));
    EXPECT_EQ(controller->overlayView().text(),
              "To organize your collection, drag any game to “Racing_Games” in the Sidebar.");
    runMainLoopFor(0.3);
    EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "my-games-empty").empty());
    library.manager->populateGameControllerWithTag("all");
    ASSERT_TRUE(runMainLoopUntil([&] { return !controller->overlayView().get_visible(); }));
}

TEST_F(MyGamesWindowTest, TableHeldBehindAPageIsWholeWhenShown)
{
    std::vector<std::shared_ptr<VDGame>> games;
    const fs::path folder = OrvelleTest::makeTemporaryFolder("own");
    for (const char *title : {"Alpha", "Bravo", "Charlie"})
        games.push_back(addOwnGame(folder, title));
    library.manager->populateGameControllerWithTag("all");
    const auto whole = [&] {
        for (const auto &game : games) {
            auto *title = cellOf<VDGameTitleCell>(game);
            if (!title || title->titleLabel().get_text().raw() != game->title() || !cellOf<VDGameStatusCell>(game) ||
                !cellOf<VDGameImageCell>(game))
                return false;
        }
        return true;
    };
    // Shown while held: made at once. Released behind the page: made while idle, then shown.
    for (const bool releasedFirst : {false, true}) {
        SCOPED_TRACE(releasedFirst ? "released behind the page" : "shown while held");
        openWindow(true);
        EXPECT_TRUE(findAll<VDGameTitleCell>(controller->rootWidget()).empty());
        if (releasedFirst) {
            controller->releaseTable();
            EXPECT_TRUE(runMainLoopUntil(whole, patience));
        }
        pages->set_visible_child("games");
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->rootWidget().get_mapped(); }, patience));
        EXPECT_TRUE(whole());
        window->destroy();
        window.reset();
        controller.reset();
    }
}

// GTK binds some two hundred rows around those in sight. While the wheel turns, the far ones
// are filled (and shown) only as they come near: every frame drawn shows each row in sight
// with its own record, and once the view is still every row near it shows its own and the
// far ones none. So too when records arrive above the rows between two turns of the wheel,
// moving every row down the list.
TEST_F(MyGamesWindowTest, RowsScrolledByTheWheelShowTheirOwnRecordsInEveryFrame)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("many");
    for (int i = 0; i < 400; ++i)
        addOwnGame(folder, "Game " + std::to_string(1000 + i), i % 2 ? "Racing" : "Puzzle");
    library.manager->populateGameControllerWithTag("all");
    enum class Motion { Wheel, RecordsArriveAbove, ScrollBarJump };
    for (const Motion motion : {Motion::Wheel, Motion::RecordsArriveAbove, Motion::ScrollBarJump}) {
        SCOPED_TRACE(motion == Motion::RecordsArriveAbove ? "records arrive above between two turns"
                     : motion == Motion::ScrollBarJump    ? "a click in the scroll bar jumps rows by the hundred"
                                                          : "one turn");
        openWindow();
        auto *scroll = dynamic_cast<Gtk::ScrolledWindow *>(controller->tableView().get_parent());
        ASSERT_NE(scroll, nullptr);
        auto adjustment = scroll->get_vadjustment();
        ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_upper() > 10 * adjustment->get_page_size(); }));

        const auto showsItsOwn = [](VDGameTitleCell &cell) {
            return cell.titleLabel().get_text().raw() == cell.game()->title();
        };
        struct Frames {
            std::optional<double> drawnAt; // the view's place in the last frame
            int wrongInSight = 0;
            bool farLeftUnfilled = false;
        } frames;
        OrvelleTest::AfterEachFrame painted(*scroll, [&] {
            frames.drawnAt = adjustment->get_value();
            for (auto *cell :
                 findAll<VDGameTitleCell>(*scroll, [](VDGameTitleCell &c) { return c.game() != nullptr; })) {
                if (cell->get_mapped() && showsItsOwn(*cell))
                    continue;
                if (withinPagesOfView(*cell, 0))
                    ++frames.wrongInSight;
                else
                    frames.farLeftUnfilled = true;
            }
        });
        ASSERT_TRUE(painted.following());
        const int unplacedBefore = unplacedWidgetWarnings();

        OrvelleTest::WindowDriver driver(*window);
        if (motion == Motion::RecordsArriveAbove) {
            ASSERT_TRUE(driver.scrollWheel(*scroll, 60, 8));
            // Titles that sort before every shown one: each bound row moves down the list.
            for (int i = 0; i < 40; ++i)
                addOwnGame(folder, "Game 0" + std::to_string(100 + i));
            ASSERT_TRUE(driver.scrollWheel(*scroll, 60, 8));
        } else if (motion == Motion::ScrollBarJump) {
            // The trough's middle: the view leaps there in one step, far past the rows filled ahead.
            auto *bar = scroll->get_vscrollbar();
            ASSERT_NE(bar, nullptr);
            ASSERT_TRUE(runMainLoopUntil([&] { return bar->get_mapped() && bar->get_height() > 0; }));
            const double before = adjustment->get_value();
            ASSERT_TRUE(driver.click(*bar));
            ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() > before + 100 * 20; }));
        } else {
            ASSERT_TRUE(driver.scrollWheel(*scroll, 120, 8));
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() > 0; }));
        // However few frames a busy machine draws, one shows the view where the motion left it.
        const bool drawnMoved = runMainLoopUntil([&] { return frames.drawnAt == adjustment->get_value(); });
        const bool stillAndWhole = runMainLoopUntil([&] {
            const auto bound =
                findAll<VDGameTitleCell>(*scroll, [](VDGameTitleCell &c) { return c.game() != nullptr; });
            return std::all_of(bound.begin(), bound.end(), [&](VDGameTitleCell *cell) {
                return cell->get_mapped() ? showsItsOwn(*cell) : !withinPagesOfView(*cell, 1);
            });
        });
        painted.stop();
        EXPECT_TRUE(drawnMoved) << "no frame was drawn with the view moved";
        EXPECT_EQ(frames.wrongInSight, 0) << "a row in sight showed another record or none";
        EXPECT_TRUE(frames.farLeftUnfilled) << "the wheel's rows far from sight were all filled at once";
        EXPECT_TRUE(stillAndWhole) << "once the view was still, a row showed another record or a near one none";
        // Rows shown and hidden as they come near and go leave the table's header placed: GTK
        // would leave it out of the frames drawn meanwhile.
        EXPECT_EQ(unplacedWidgetWarnings(), unplacedBefore) << "a part of the table was left out of a frame";
        if (motion == Motion::ScrollBarJump) {
            EXPECT_FALSE(LibraryViewsTest::saveWindow(*window, "my-games-scrolled").empty());
        }
        window->destroy();
        window.reset();
        controller.reset();
    }
}

// A header click sorts the rows where they stand, the toolkit binding none of them again:
// every frame drawn from then on shows the rows in sight in the list's new order, each with
// its own record, and so do the frames of a scroll after it, which brings rows bound far
// from sight into view.
TEST_F(MyGamesWindowTest, AHeaderClickShowsTheNewOrderInEveryFrame)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("many");
    for (int i = 0; i < 400; ++i) {
        auto game = addOwnGame(folder, "Game " + std::to_string(1000 + (i * 7919) % 400));
        game->setAllocatedSizeOnDisk(Platform::Value(std::int64_t((i * 37) % 400 + 1) * 1000000));
    }
    auto *scroll = showLongTable();
    ASSERT_NE(scroll, nullptr);
    auto adjustment = scroll->get_vadjustment();
    // Away from the top, where the rows bound on both sides of the view all move.
    adjustment->set_value(adjustment->get_upper() / 3);
    runMainLoopFor(0.5);

    const auto inOrder = [&] { return titlesInSightFollowTheList(*scroll); };
    struct Frames {
        std::optional<double> drawnAt; // the view's place in the last frame of the new order
        int wrong = 0;
    } frames;
    OrvelleTest::AfterEachFrame painted(*scroll, [&] {
        if (library.list->sortDescriptors().front().key != "allocatedSizeOnDisk")
            return;
        frames.drawnAt = adjustment->get_value();
        frames.wrong += !inOrder();
    });
    ASSERT_TRUE(painted.following());
    const int unplacedBefore = unplacedWidgetWarnings();

    auto headers = findAll<Gtk::Label>(controller->tableView(), [](Gtk::Label &label) {
        return label.get_text() == "Size" && !dynamic_cast<VDGameCell *>(label.get_parent());
    });
    ASSERT_FALSE(headers.empty());
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *headers.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return frames.drawnAt.has_value(); }));
    const double sortedAt = *frames.drawnAt;
    OrvelleTest::WindowDriver driver(*window);
    ASSERT_TRUE(driver.scrollWheel(*scroll, 30, 8));
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() > sortedAt; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return frames.drawnAt == adjustment->get_value(); }))
        << "no frame was drawn with the view scrolled";
    painted.stop();
    EXPECT_EQ(frames.wrong, 0) << "a frame showed rows in sight out of the list's order";
    EXPECT_TRUE(inOrder());
    EXPECT_EQ(unplacedWidgetWarnings(), unplacedBefore) << "a part of the table was left out of a frame";
}

// A category shown in place of another keeps the table's rows where they are, binding them to
// its records, and takes away or adds only the rows past the shorter list: every frame drawn
// from then on shows the rows in sight in the new list's order, each with its own record. One
// longer than the last makes no rows before its frame but those the table had (or a screen's,
// after an empty one), the rest after it. A much shorter one (an empty one, or a few rows
// from the top) shows none of the rows past its end while they go, a few after each frame.
TEST_F(MyGamesWindowTest, ACategoryShowsItsOwnRowsInEveryFrame)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("many");
    for (int i = 0; i < 400; ++i) {
        auto game = addOwnGame(folder, "Game " + std::to_string(1000 + (i * 7919) % 400));
        if (i % 3 == 0) {
            game->addTag("custom01");
            game->setIndexForTag(i, "custom01");
        }
        if (i < 5) {
            game->addTag("custom03");
            game->setIndexForTag(i, "custom03");
        }
    }
    auto *scroll = showLongTable();
    ASSERT_NE(scroll, nullptr);
    auto adjustment = scroll->get_vadjustment();
    adjustment->set_value(adjustment->get_page_size() * 2);
    runMainLoopFor(0.5);
    const auto rowsMade = [&] { return findAll<VDGameTitleCell>(controller->rootWidget()).size(); };
    struct Frames {
        int drawn = 0;
        int wrong = 0;
        std::size_t firstRows = 0;
        std::optional<double> drawnAt; // the view's place in the last frame
    } frames;
    OrvelleTest::AfterEachFrame painted(*scroll, [&] {
        frames.drawnAt = adjustment->get_value();
        if (++frames.drawn == 1)
            frames.firstRows = rowsMade();
        frames.wrong += library.list->arrangedObjects().empty() ? !OrvelleTest::titlesInSight(*scroll).empty()
                                                               : !titlesInSightFollowTheList(*scroll);
    });
    ASSERT_TRUE(painted.following());
    const auto model = controller->tableView().get_model();
    ASSERT_TRUE(model);
    const auto rowsInModel = [&] { return std::size_t(g_list_model_get_n_items(G_LIST_MODEL(model->gobj()))); };
    const guint screenful = VDFirstShowRows::rowsForScreen(85);
    // A third of the list, the whole list, an empty category, the whole list again, and from
    // its top five of it.
    for (const char *tag : {"custom01", "all", "custom02", "all", "custom03"}) {
        SCOPED_TRACE(tag);
        if (std::string(tag) == "custom03") {
            // From the top, drawn there.
            adjustment->set_value(0);
            ASSERT_TRUE(runMainLoopUntil([&] { return frames.drawnAt == 0.0; }));
        }
        frames.drawn = frames.wrong = 0;
        const std::size_t rowsBefore = rowsMade();
        library.manager->populateGameControllerWithTag(tag);
        ASSERT_TRUE(runMainLoopUntil([&] { return frames.drawn > 0; }));
        EXPECT_LE(frames.firstRows, std::max<std::size_t>(rowsBefore, screenful))
            << "rows were made past those the table had (or a screenful) before the first frame";
        if (library.list->arrangedObjects().size() < rowsBefore / 2) {
            EXPECT_GT(frames.firstRows, library.list->arrangedObjects().size())
                << "a shortened list's first frame waited for the rows past its end to go";
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return rowsInModel() == library.list->arrangedObjects().size(); }, patience));
        // The table with every row of the list, as drawn.
        ASSERT_TRUE(OrvelleTest::drawFrame(scroll->get_native()->get_surface()->gobj()));
        EXPECT_EQ(frames.wrong, 0) << "a frame showed rows in sight out of the list's order (or an empty list's)";
        if (!library.list->arrangedObjects().empty()) {
            EXPECT_TRUE(titlesInSightFollowTheList(*scroll));
        }
    }
    // A scroll through the whole list brings each row in with its own record.
    library.manager->populateGameControllerWithTag("all");
    ASSERT_TRUE(runMainLoopUntil([&] { return rowsInModel() == library.list->arrangedObjects().size(); }, patience));
    frames.drawn = frames.wrong = 0;
    const double before = adjustment->get_value();
    OrvelleTest::WindowDriver driver(*window);
    ASSERT_TRUE(driver.scrollWheel(*scroll, 60, 8));
    ASSERT_TRUE(runMainLoopUntil([&] { return adjustment->get_value() > before; }));
    EXPECT_TRUE(runMainLoopUntil([&] { return frames.drawnAt == adjustment->get_value(); }))
        << "no frame was drawn with the view scrolled";
    painted.stop();
    EXPECT_EQ(frames.wrong, 0) << "a frame of the scroll showed rows out of the list's order";
}

namespace {

// The records whose picture cells (a table's, or the grid's tiles) lie in sight.
template <typename Cell = VDGameImageCell>
std::vector<std::shared_ptr<VDGame>> recordsInSight(VDGameViewController &controller)
{
    std::vector<std::shared_ptr<VDGame>> shown;
    for (auto *cell : findAll<Cell>(controller.rootWidget(), [](Cell &c) { return c.game() != nullptr; }))
        if (cell->get_mapped() && withinPagesOfView(*cell, 0))
            shown.push_back(cell->game());
    return shown;
}

// A ready purchase, "Game 1000" and on, whose box shot and badge the store serves.
std::shared_ptr<VDGame> picturedGame(OrvelleStandin::StandinImages &images, int i, const std::string &picture)
{
    const std::string productID = std::to_string(70000 + i);
    images.put("row" + productID + ".png", picture);
    images.put("badge" + productID + ".png", picture);
    auto game = VDGame::createWithProductID(productID, "Game " + std::to_string(1000 + i), false, "A", "", "", "",
                                            "", "");
    game->setBoxshot(Platform::Value("row" + productID + ".png"));
    game->setBadge(Platform::Value("badge" + productID + ".png"));
    game->addTag("all");
    game->addTag("purchase");
    game->setStatus(Platform::Value(std::string(VDGameStatus::GameReady)));
    return game;
}

// `count` of them archived as a library's records.
void archivePicturedGames(OrvelleStandin::StandinImages &images, int count)
{
    const std::string picture = OrvelleTest::solidPNG(64, 64, 0xFF2050A0);
    for (int i = 0; i < count; ++i)
        picturedGame(images, i, picture)->encryptAndArchive();
    VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
}

bool allHoldTheirPictures(const std::vector<std::shared_ptr<VDGame>> &games, VDArtFamily family = VDArtFamily::Boxshot)
{
    return std::all_of(games.begin(), games.end(), [family](const auto &game) {
        return bool(family == VDArtFamily::Boxshot ? game->boxshotColor() : game->badgeColor());
    });
}

} // namespace

// A large library's records fetch no picture as they load: the rows in sight and near them
// ask for theirs as they are shown; of those far from the view, only the few a header click
// would bring into sight (each column's first screenful, both ways).
TEST_F(MyGamesWindowTest, ALoadedLibraryFetchesThePicturesOfTheRowsNearTheViewOnly)
{
    OrvelleStandin::StandinImages images{store};
    const int count = 600;
    archivePicturedGames(images, count);
    library.manager->loadAllGames();
    library.manager->populateGameControllerWithTag("all");
    const auto arranged = library.list->arrangedObjects();
    ASSERT_EQ(arranged.size(), std::size_t(count));
    openWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return recordsInSight(*controller).size() >= 5; }, patience));
    ASSERT_TRUE(runMainLoopUntil([&] { return allHoldTheirPictures(recordsInSight(*controller)); }, patience));
    // Every fetch asked for has ended: those of the rows near the view.
    ASSERT_TRUE(runMainLoopUntil([] { return VDGameServices::current()->images().activeTransferCount() == 0; },
                                 patience));
    std::size_t farAsked = 0, badgesAsked = 0;
    for (std::size_t i = 0; i < arranged.size(); ++i) {
        const std::string productID = arranged[i]->productID();
        if (i >= 100)
            farAsked += images.requestCount("row" + productID + ".png");
        badgesAsked += images.requestCount("badge" + productID + ".png");
    }
    const std::size_t headerClicksShow = 2 * 7 * 20;
    EXPECT_LT(farAsked, headerClicksShow) << "rows far from the view fetched their pictures";
    EXPECT_EQ(badgesAsked, 0u) << "the table, which shows box shots, fetched badges";
}

// Past the bound on fetched pictures, the rows the view has left let go of theirs, those it
// shows keep them; scrolled back, the rows show theirs again. The table shows box shots, the
// grid's tiles badges.
TEST_F(MyGamesWindowTest, RowsLeftFarBehindLetGoOfTheirPicturesAndShowThemAgainWhenScrolledBack)
{
    OrvelleStandin::StandinImages images{store};
    const std::string picture = OrvelleTest::solidPNG(64, 64, 0xFF2050A0);
    // Room for ten pictures, fewer than the rows near the view: those of rows shown are kept
    // whatever the bound.
    VDKeptGamePictures kept(10 * Platform::Image::decode(picture)->heldBytes());
    auto services = *VDGameServices::current();
    services.keptPictures = &kept;
    VDGameServices::install(services);
    struct Restore {
        VDGameServices services;
        ~Restore()
        {
            services.keptPictures = nullptr;
            VDGameServices::install(services);
        }
    } restore{services};
    // More than the grid keeps bound: thirty rows of its most columns.
    for (int i = 0; i < 1000; ++i) {
        library.list->addGameToContent(picturedGame(images, i, picture));
    }
    library.manager->populateGameControllerWithTag("all");
    const auto arranged = library.list->arrangedObjects();
    for (const bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "the grid" : "the table");
        const VDArtFamily family = grid ? VDArtFamily::Badge : VDArtFamily::Boxshot;
        openWindow();
        if (grid)
            controller->debugToggleMyGamesCollection();
        const auto inSight = [&] {
            return grid ? recordsInSight<VDGameCollectionViewItem>(*controller) : recordsInSight(*controller);
        };
        const auto holding = [family](const auto &game) {
            return bool(family == VDArtFamily::Boxshot ? game->boxshotColor() : game->badgeColor());
        };
        // The cell shows the record's picture, not the placeholder.
        const auto showsIts = [&](const std::shared_ptr<VDGame> &game) {
            if (grid) {
                auto *tile = cellOf<VDGameCollectionViewItem>(game);
                return tile && tile->art().image() == game->badgeImageWithBadge();
            }
            auto *cell = cellOf<VDGameImageCell>(game);
            return cell && cell->art().showsPicture() && cell->art().picture() == game->boxshotImageWithBadge();
        };
        ASSERT_TRUE(runMainLoopUntil([&] { return inSight().size() >= 3; }, patience));
        const auto top = inSight();
        ASSERT_TRUE(runMainLoopUntil([&] { return allHoldTheirPictures(top, family); }, patience));

        // To the end of the list with the keyboard, from a row clicked.
        OrvelleTest::WindowDriver driver(*window);
        Gtk::Widget *first = grid ? static_cast<Gtk::Widget *>(cellOf<VDGameCollectionViewItem>(top.front()))
                                  : cellOf<VDGameTitleCell>(top.front());
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(driver.click(*first));
        ASSERT_TRUE(driver.key("End"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto shown = inSight();
                return std::find(shown.begin(), shown.end(), arranged.back()) != shown.end() &&
                       allHoldTheirPictures(shown, family);
            },
            patience))
            << [&] {
                   const auto shown = inSight();
                   const bool atTheEnd = std::find(shown.begin(), shown.end(), arranged.back()) != shown.end();
                   return std::to_string(shown.size()) + " in sight, " +
                          std::to_string(std::count_if(shown.begin(), shown.end(), holding)) +
                          " holding their pictures, the last record " + (atTheEnd ? "among them" : "not among them") +
                          ", transfers under way: " +
                          std::to_string(VDGameServices::current()->images().activeTransferCount());
               }();
        // The toolkit keeps the row selected by the click bound, and so shown.
        const auto leftBehind = [&] {
            std::vector<std::shared_ptr<VDGame>> left;
            for (const auto &game : top)
                if (grid ? !cellOf<VDGameCollectionViewItem>(game) : !cellOf<VDGameImageCell>(game))
                    left.push_back(game);
            return left;
        };
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                const auto left = leftBehind();
                return left.size() + 1 >= top.size() && std::none_of(left.begin(), left.end(), holding);
            },
            patience))
            << "the rows left far behind kept their pictures";

        ASSERT_TRUE(driver.key("Home"));
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                const auto shown = inSight();
                return std::find(shown.begin(), shown.end(), top.front()) != shown.end() &&
                       std::all_of(top.begin(), top.end(), holding) && std::all_of(top.begin(), top.end(), showsIts);
            },
            patience))
            << "rows scrolled back to did not show their pictures again";
        window->destroy();
        window.reset();
        controller.reset();
    }
}

TEST_F(MyGamesWindowTest, FirstShowMakesAScreenfulOfRowsThenTheRest)
{
    // More records than a screen shows at the row height; the one selected sits past the
    // first screen in the second case.
    const guint screenful = VDFirstShowRows::rowsForScreen(85);
    std::vector<std::shared_ptr<VDGame>> games;
    const fs::path folder = OrvelleTest::makeTemporaryFolder("many");
    for (std::size_t i = 0; i < screenful + 40; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "Game %03zu", i);
        games.push_back(addOwnGame(folder, title));
    }
    library.manager->populateGameControllerWithTag("all");
    const std::size_t count = library.list->arrangedObjects().size();
    const auto rowsMade = [&] { return findAll<VDGameTitleCell>(controller->rootWidget()).size(); };
    for (const bool selectedPastTheScreen : {false, true}) {
        SCOPED_TRACE(selectedPastTheScreen ? "selected past the first screen" : "nothing selected");
        const auto selected = library.list->arrangedObjects()[count - 1];
        library.list->setSelectedObjects(selectedPastTheScreen ? std::vector{selected}
                                                               : std::vector<std::shared_ptr<VDGame>>{});
        openWindow(true);
        controller->releaseTable();
        ASSERT_TRUE(runMainLoopUntil([&] { return rowsMade() >= screenful; }, patience));
        runMainLoopFor(0.5);
        if (selectedPastTheScreen)
            EXPECT_EQ(rowsMade(), count);
        else
            EXPECT_EQ(rowsMade(), screenful);
        pages->set_visible_child("games");
        // Every row once the table has drawn, in the list's order, the selection kept.
        EXPECT_TRUE(runMainLoopUntil([&] { return rowsMade() == count; }, patience));
        const auto model = controller->tableView().get_model();
        ASSERT_TRUE(model);
        EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(model->gobj())), count);
        // Rows near the view show theirs a few frames later; those far from it, none until
        // they come near.
        for (std::size_t i = 0; i < count; ++i) {
            auto *title = cellOf<VDGameTitleCell>(library.list->arrangedObjects()[i]);
            ASSERT_TRUE(title) << i;
            EXPECT_TRUE(runMainLoopUntil([&] {
                return title->get_mapped()
                           ? title->titleLabel().get_text().raw() == library.list->arrangedObjects()[i]->title()
                           : !withinPagesOfView(*title, 1);
            })) << i;
        }
        EXPECT_EQ(controller->selection()->get_selected(),
                  selectedPastTheScreen ? guint(count - 1) : GTK_INVALID_LIST_POSITION);
        EXPECT_EQ(library.list->selectedObjects().size(), selectedPastTheScreen ? 1u : 0u);
        window->destroy();
        window.reset();
        controller.reset();
    }
}

// Behind another page the list grows past the rows GTK keeps around the view, as the launch's
// library arrives while the store shows: the table keeps its screenful of rows and makes the
// others only after it has drawn.
TEST_F(MyGamesWindowTest, ATableBehindAPageMakesNoMoreRowsAsTheListGrows)
{
    const guint screenful = VDFirstShowRows::rowsForScreen(85);
    const fs::path folder = OrvelleTest::makeTemporaryFolder("growing");
    const auto addGames = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            char title[32];
            std::snprintf(title, sizeof title, "Game %03zu", i);
            addOwnGame(folder, title);
        }
    };
    addGames(0, screenful);
    library.manager->populateGameControllerWithTag("all");
    const auto rowsMade = [&] { return findAll<VDGameTitleCell>(controller->rootWidget()).size(); };
    openWindow(true);
    controller->releaseTable();
    ASSERT_TRUE(runMainLoopUntil([&] { return rowsMade() == screenful; }, patience));
    addGames(screenful, screenful + 300);
    library.list->rearrangeObjects();
    // The rows would join after the window's next frames: two are drawn with the table behind.
    int framesDrawn = 0;
    OrvelleTest::AfterEachFrame painted(*window, [&] { ++framesDrawn; });
    ASSERT_TRUE(painted.following());
    window->queue_draw();
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            if (framesDrawn < 2)
                window->queue_draw();
            return framesDrawn >= 2;
        },
        patience));
    painted.stop();
    EXPECT_EQ(rowsMade(), screenful) << "the table behind the page made rows as the list grew";
    pages->set_visible_child("games");
    EXPECT_TRUE(runMainLoopUntil([&] { return rowsMade() > screenful; }, patience));
}

// A header click shows the art of the rows it brings into sight in its first frame: while the
// table rested, each column's first rows both ways had their pictures fetched and drawn.
TEST_F(MyGamesWindowTest, AHeaderClickShowsItsRowsArtInItsFirstFrame)
{
    OrvelleStandin::StandinImages images{store};
    archivePicturedGames(images, 300);
    library.manager->loadAllGames();
    library.manager->populateGameControllerWithTag("all");
    openWindow();
    ASSERT_TRUE(runMainLoopUntil([&] { return recordsInSight(*controller).size() >= 5; }, patience));
    const auto arranged = library.list->arrangedObjects();
    ASSERT_EQ(arranged.size(), 300u);
    // At rest: the last titles, first once the order turns, hold their pictures, and nothing is
    // still fetched or drawn.
    const std::vector<std::shared_ptr<VDGame>> last(arranged.end() - 5, arranged.end());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            return allHoldTheirPictures(last) && VDGameServices::current()->images().activeTransferCount() == 0 &&
                   BoxshotTextures::shared().waitingCount() == 0;
        },
        patience))
        << "the rows a click on Title brings into sight were not made ready while the table rested";

    auto *scroll = controller->tableView().get_parent();
    ASSERT_NE(scroll, nullptr);
    struct FirstFrame {
        std::size_t art = 0, drawn = 0;
    };
    std::optional<FirstFrame> first;
    OrvelleTest::AfterEachFrame painted(*window, [&] {
        if (first || library.list->isFirstSortDescriptorAscending() || !titlesInSightFollowTheList(*scroll))
            return;
        first.emplace();
        for (auto *cell : findAll<VDGameImageCell>(controller->rootWidget(), [](VDGameImageCell &c) {
                 return c.game() != nullptr && c.get_mapped() && withinPagesOfView(c, 0);
             })) {
            ++first->art;
            for (auto *art : findAll<VDBoxshotImageView>(*cell))
                first->drawn += art->showsPicture() ? 1 : 0;
        }
    });
    ASSERT_TRUE(painted.following());
    auto headers = findAll<Gtk::Label>(controller->tableView(), [](Gtk::Label &label) {
        return label.get_text() == "Title" && !dynamic_cast<VDGameCell *>(label.get_parent());
    });
    ASSERT_FALSE(headers.empty());
    ASSERT_TRUE(LibraryViewsTest::clickWidget(*window, *headers.front()));
    ASSERT_TRUE(runMainLoopUntil([&] { return first.has_value(); }, patience));
    painted.stop();
    EXPECT_GE(first->art, 5u);
    EXPECT_EQ(first->drawn, first->art) << "the click's first frame showed rows without their art";
}
