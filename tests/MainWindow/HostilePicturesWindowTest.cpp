// Pictures a hostile store serves, in the running client: the account's avatar at sign-in and
// a game's box shot in My Games. A picture past cairo's size limit ended the client, and a
// decompression bomb held it for half a minute and gigabytes; both now show the placeholder,
// each refused once in the log.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/ResourceTextures.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/MainWindow/VDAccountToolbar.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/HostilePictures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinImages.hpp"

#include <algorithm>

using OrvelleTest::runMainLoopUntil;

namespace {

struct HostilePicture {
    const char *name;
    std::string (*make)();
};

class HostilePicturesWindowTest : public OrvelleTest::MainWindowFixture,
                                  public testing::WithParamInterface<HostilePicture> {};

// The image cell of the game's row, once it shows a picture.
VDGameImageCell *shownImageCell(Gtk::Widget &root, const std::shared_ptr<VDGame> &game)
{
    if (auto *cell = dynamic_cast<VDGameImageCell *>(&root);
        cell && cell->game() == game && cell->get_mapped() && cell->art().showsPicture())
        return cell;
    for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto *found = shownImageCell(*child, game))
            return found;
    return nullptr;
}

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
            [&] { return (cell = shownImageCell(controller->mainWindow(), game)) != nullptr; }, patience));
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
