// Pictures a hostile store serves, in the running client: the account's avatar at sign-in and
// a game's box shot in My Games. A picture past cairo's size limit ended the client, and a
// decompression bomb held it for half a minute and gigabytes; both now show the placeholder,
// each refused once in the log.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "Platform/UI/PictureDecoder.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/WindowDriver/ActionMenuFinder.hpp"
#include "tests/WindowDriver/ImageCellFinder.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinImages.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using OrvelleTest::runMainLoopUntil;

namespace {

struct HostilePicture {
    const char *name;
    std::string (*make)();
};

class HostilePicturesWindowTest : public OrvelleTest::MainWindowFixture,
                                  public testing::WithParamInterface<HostilePicture> {};

std::vector<std::uint32_t> pixelsOf(const Glib::RefPtr<Gdk::Texture> &texture)
{
    std::vector<std::uint32_t> pixels(std::size_t(texture->get_width()) * std::size_t(texture->get_height()));
    texture->download(reinterpret_cast<guchar *>(pixels.data()), std::size_t(texture->get_width()) * 4);
    return pixels;
}

} // namespace

TEST_P(HostilePicturesWindowTest, TheAvatarAndABoxShotShowThePlaceholder)
{
    const std::string picture = GetParam().make();
    ASSERT_FALSE(picture.empty());
    store.page("/avatar/", picture, "image/png");
    OrvelleStandin::StandinImages images{store};
    images.put("hostile", picture);
    FoundationIITest::LogCapture capture;
    const auto refusals = [&](const std::string &url) {
        const auto lines = capture.log->lines(VDLogLevelWarning);
        return std::count_if(lines.begin(), lines.end(), [&](const std::string &line) {
            return line.starts_with("Picture refused") && line.ends_with(url);
        });
    };

    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(signIn(*controller, driver));

        // The avatar the store named is refused: the toolbar keeps the placeholder.
        auto *toolbar = controller->accountToolbar();
        ASSERT_TRUE(runMainLoopUntil([&] { return refusals(store.url("/avatar/")) > 0; }, patience));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return toolbar->loginAvatar.image() == ResourceTextures::named("tb_avatar_missing"); }));

        // A demo whose box shot is the same picture, shown in My Games.
        auto game = VDGame::createWithProductID("7001", "Hostile Art", true, "A", "hostile", "", "", "", "");
        VDGameArrayController::sharedController()->addGameToContent(game);
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return refusals(images.url("hostile")) > 0; }, patience));
        VDGameImageCell *cell = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return (cell = OrvelleTest::shownImageCell(controller->mainWindow(), game)) != nullptr; },
            patience));
        const int scale = std::max(1, cell->get_scale_factor());
        ASSERT_TRUE(runMainLoopUntil([&] { return cell->art().showsPicture(); }, patience));
        const auto shown = cell->art().pictureShown();
        EXPECT_FALSE(game->boxshotColor());
        const auto placeholder =
            BoxshotTextures::make(VDGameArt::composedImage(game, nullptr, VDGameArt::Family::Boxshot), scale,
                                  {shown->get_width(), shown->get_height(), 2 * scale});
        EXPECT_EQ(pixelsOf(shown), pixelsOf(placeholder));
        savePNG(*controller, std::string("hostile-pictures-") + GetParam().name + ".png");

        // Drawn again and again, the row asks for its picture without another transfer, and
        // the log has each refusal once.
        OrvelleTest::runMainLoopFor(1.0);
        EXPECT_EQ(images.requestCount("hostile"), 1u);
        EXPECT_EQ(refusals(images.url("hostile")), 1);
        EXPECT_EQ(refusals(store.url("/avatar/")), 1);
    });
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, HostilePicturesWindowTest,
    testing::Values(
        // 206 bytes, one pixel past cairo's limit.
        HostilePicture{"Wide", [] { return OrvelleTest::savedPicture("png", 32768, 1); }},
        // A few dozen bytes announcing a gigabyte of pixels.
        HostilePicture{"Bomb", [] { return OrvelleTest::gifPicture(16384, 16384, {1}); }}),
    [](const testing::TestParamInfo<HostilePicture> &info) { return std::string(info.param.name); });

// A picture from outside may take seconds to decode: none is decoded on the window's thread.
// Pictures whose damage shows only once decoded tell where they were decoded by the thread
// their refusal is told from: a tile of the grid, and the icon of the question that removes a
// store game.
class PictureThreadWindowTest : public OrvelleTest::MainWindowFixture {};

TEST_F(PictureThreadWindowTest, NoPictureFromOutsideIsDecodedOnTheWindowsThread)
{
    OrvelleStandin::StandinImages images{store};
    images.put("damaged-badge", OrvelleTest::damagedPng(OrvelleTest::savedPicture("png", 256, 144)));
    images.put("damaged-boxshot", OrvelleTest::damagedPng(OrvelleTest::savedPicture("png", 200, 200)));
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        const auto windowThread = std::this_thread::get_id();
        std::mutex mutex;
        std::map<std::string, bool> decodedOnWindowThread; // by address
        Platform::setPictureRefusalLog([&](std::string_view source, std::string_view) {
            std::lock_guard lock(mutex);
            decodedOnWindowThread[std::string(source)] = std::this_thread::get_id() == windowThread;
        });
        const auto refused = [&](const std::string &name) -> std::optional<bool> {
            std::lock_guard lock(mutex);
            const auto found = decodedOnWindowThread.find(images.url(name));
            return found == decodedOnWindowThread.end() ? std::nullopt : std::optional(found->second);
        };

        // The grid's tile draws the game's badge picture (the table, which draws its box shot,
        // is not shown).
        auto game = VDGame::createWithProductID("7002", "Damaged Art", false, "A", "damaged-boxshot", "",
                                                "damaged-badge", "", "");
        game->setStatus(std::string(VDGameStatus::GameReady));
        VDGameArrayController::sharedController()->addGameToContent(game);
        auto *games = controller->gameViewController();
        games->debugToggleMyGamesCollection();
        ASSERT_TRUE(games->isShowingGrid());
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt));
        ASSERT_TRUE(runMainLoopUntil([&] { return refused("damaged-badge").has_value(); }, patience));
        EXPECT_EQ(refused("damaged-badge"), false);

        // The question that removes it shows its box shot.
        game->boxshotImage(); // fetched as a row in sight has it fetched
        ASSERT_TRUE(runMainLoopUntil([&] { return game->boxshotColor() != nullptr; }, patience));
        auto *actions = OrvelleTest::actionMenuOfGame(controller->mainWindow(), game);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Remove Game"));
        ASSERT_TRUE(runMainLoopUntil([&] { return visibleAlert() != nullptr; }, patience));
        ASSERT_TRUE(runMainLoopUntil([&] { return refused("damaged-boxshot").has_value(); }, patience));
        EXPECT_EQ(refused("damaged-boxshot"), false);
        OrvelleTest::WindowDriver alert(*visibleAlert());
        ASSERT_TRUE(alert.key("Escape"));
        ASSERT_TRUE(runMainLoopUntil([&] { return visibleAlert() == nullptr; }));
        games->debugToggleMyGamesCollection();
        Platform::setPictureRefusalLog({});
    });
    EXPECT_EQ(status, 0);
}
