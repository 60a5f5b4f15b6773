/*
 * Shows one alert through the application's alert function with a real GTK window and dialog,
 * ticks its suppression box, presses Cancel and checks both the answer handed to the callback and
 * the value stored in the user defaults. The main window and the presenter are set through global
 * functions, so both are installed before the alert is shown and cleared before the window goes
 * away. GTK maps windows and delivers responses from its main loop, so the test runs that loop
 * until a condition holds instead of expecting immediate results.
 */
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/GtkAlertPresenter.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

using OrvelleTest::runMainLoopUntil;

TEST(AlertSheet, RealSheetOnTheMainWindowRemembersATickedAnswer)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    VDLoadAlertStrings();
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    const std::string key = "RemindMoveOldBuildsToTrashSOC";
    // A value left under this key by an earlier run would let the later isNull check pass although
    // nothing was stored.
    defaults.removeObjectForKey(key);

    auto window = std::make_unique<Gtk::Window>();
    window->set_title("Orvelle");
    window->set_default_size(720, 460);
    window->set_child(*Gtk::make_managed<Gtk::Label>("My Games"));
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return window->get_mapped(); }));
    VDSetMainWindow(window.get());
    auto presenter = std::make_shared<Platform::GtkAlertPresenter>();
    VDSetAlertPresenter(presenter);

    std::optional<std::int64_t> answer;
    Extensions::showWithTitle(VDAlertMoveOlderVersionsOfTheOrvelleAppTo,
                              VDAlertOneOrMoreOlderCopiesOfThisSoftware, "Move to Trash", "Cancel", key,
                              nullptr, Extensions::VDAlertStyleWarning,
                              [&](std::int64_t response) { answer = response; });
    // The first alert of this presenter.
    Gtk::MessageDialog *dialog = nullptr;
    // The condition also sets dialog, so the pointer is ready for use once the wait succeeds.
    // Being mapped is not enough for the screenshot below; the dialog needs a width as well.
    ASSERT_TRUE(runMainLoopUntil([&] {
        dialog = presenter->dialog(1);
        return dialog && dialog->get_mapped() && dialog->get_width() > 0;
    }));
    EXPECT_EQ(dialog->get_transient_for(), window.get());
    EXPECT_TRUE(dialog->get_modal());
    Gtk::CheckButton *check = presenter->suppressionButton(1);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->get_parent(), dialog->get_message_area());
    check->set_active(true);
    OrvelleTest::runMainLoopFor(0.2);
    const auto shot = PlatformUITest::saveScreenshot(*window, dialog, "foundation-alert-sheet");
    EXPECT_FALSE(shot.empty());

    auto *cancel =
        dynamic_cast<Gtk::Button *>(dialog->get_widget_for_response(Platform::AlertResponse::second));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->get_label(), "Cancel");
    cancel->activate();
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, Platform::AlertResponse::second);
    // With the box ticked, Cancel is remembered as false. The entry therefore has to exist and
    // also read as false.
    EXPECT_FALSE(defaults.objectForKey(key).isNull());
    EXPECT_FALSE(defaults.boolForKey(key));
    EXPECT_FALSE(presenter->isPresented(1));

    // VDSetMainWindow was given a raw pointer to a window that this function owns, so it is
    // cleared before the unique_ptr destroys the window.
    VDSetMainWindow(nullptr);
    VDSetAlertPresenter(nullptr);
    presenter.reset();
    window->hide();
    OrvelleTest::runMainLoopFor(0.1);
}
