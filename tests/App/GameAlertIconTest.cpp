// The icon of an alert about a game, in a real dialog: the game's box shot. Only the rows near a
// view hold their pictures, so a question about another game (a download ended, a game to
// remove) fetches it and the dialog shows it once it has come.

#include "Client/App/VDFacilityLibraryAlerts.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/App/RecordingGtkAlerts.hpp"
#include "tests/Games/GameListSupport.hpp"
#include "tests/LibraryViews/LibraryViewsSupport.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinImages.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/image.h>
#include <gtkmm/init.h>

using OrvelleTest::runMainLoopUntil;

// Follows one question from a stored picture to pixels on the screen: a test store serves a red
// image, a game record names it, and the shown dialog is read back until the red appears. The
// picture and the store's address must be in place before the alert is presented, since presenting
// it starts the fetch. The presenter, the stored address and the endpoints outlive the test, so
// its last lines undo them.
TEST(GameAlertIcon, AQuestionAboutAGameWhosePictureIsNotHeldShowsItOnceFetched)
{
    if (!gtk_init_check())
        GTEST_SKIP() << "no display";
    Gtk::init_gtkmm_internals();
    auto alerts = std::make_shared<RecordingGtkAlerts>();
    VDSetAlertPresenter(alerts);
    OrvelleStandin::StandinStore store;
    ASSERT_TRUE(store.start());
    OrvelleStandin::StandinImages images{store};
    constexpr std::uint32_t red = 0xFFFF0000;
    images.put("question.png", OrvelleTest::solidPNG(64, 64, red));
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value(store.baseURL()),
                                                             VDEndpoints::StoreBaseURLKey);
    // Built after the address is stored, so that the endpoints point at the test store.
    VDEndpoints::build();

    auto game = VDGame::createWithProductID("8801", "Far Down The List", false, "A", "", "", "", "", "");
    game->setBoxshot(Platform::Value("question.png"));
    game->setStatus(Platform::Value(std::string(VDGameStatus::GameReady)));
    // Proves the starting point: with a picture already held, the dialog could pass without a
    // fetch.
    ASSERT_FALSE(game->boxshotColor());
    VDLibraryAlert question;
    question.title = "Are you sure?";
    question.message = "This will uninstall the game from this computer.";
    question.defaultButton = "Remove";
    question.cancelButton = "Cancel";
    question.iconGame = game;
    question.style = VDLibraryAlert::Warning;
    VDFacilityLibraryAlerts()(std::move(question));

    // Being mapped is not enough; the icon's middle can be read only once the dialog has a size.
    ASSERT_TRUE(runMainLoopUntil([&] {
        auto *dialog = alerts->lastDialog();
        return dialog && dialog->get_mapped() && dialog->get_width() > 0;
    }));
    const auto icons = LibraryViewsTest::findAll<Gtk::Image>(*alerts->lastDialog());
    ASSERT_FALSE(icons.empty()) << "the question shows no icon";
    Gtk::Image *icon = icons.front();
    // Read from the screen: red in the icon's middle.
    EXPECT_TRUE(runMainLoopUntil([&] {
        const auto colour = OrvelleTest::WindowDriver::colourOnScreen(*icon, icon->get_width() / 2.0,
                                                                      icon->get_height() / 2.0);
        // The top byte is masked off on both sides, so 0xFFFF0000 is compared as 0xFF0000.
        return colour && (*colour & 0xFFFFFF) == (red & 0xFFFFFF);
    })) << "the icon never showed the game's box shot";
    // The screen is polled many times, yet the picture may be requested only once.
    EXPECT_EQ(images.requestCount("question.png"), 1u);

    alerts->end(alerts->ids.back(), Platform::AlertResponse::stop);
    VDSetAlertPresenter(nullptr);
    // The key goes first, so that the rebuild no longer sees the test store's address.
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDEndpoints::StoreBaseURLKey);
    VDEndpoints::build();
}
