// Alerts in the real window: one that a background failure raises without naming a window
// belongs to the main window (transient for it, modal, centred on it, titled), and while it
// waits unanswered the quit question still comes with Ctrl+Q and its Quit still quits, even
// when another background alert is raised while the question waits. Escape, Ctrl+W and the
// window manager's close answer the button that changes nothing, wherever it stands; an alert
// whose every button acts stays open. The reinstall question's OK, which deletes the game's
// files, shows as destructive and Enter does not give it. The reset questions of a start name
// the application, show their Reset as destructive, and Escape, Ctrl+W or the window manager's
// close answers Cancel: the start goes on with everything kept.

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/LibraryViews/VDActionMenuButton.hpp"
#include "Client/LibraryViews/VDGameViewController.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/X11Desktop.hpp"
#include "tests/WindowDriver/ActionMenuFinder.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/SidebarClicks.hpp"
#include "tests/WindowDriver/WidgetFinder.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/support/MainLoop.hpp"

#include <cstdlib>
#include <thread>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

// The window's middle on the screen, as the X server has it.
std::optional<std::pair<int, int>> screenMiddle(Gtk::Window &window)
{
    const auto frame = Platform::X11Desktop::frame(window);
    if (!frame)
        return std::nullopt;
    return std::make_pair(frame->x + frame->width / 2, frame->y + frame->height / 2);
}

std::vector<Gtk::MessageDialog *> visibleAlerts()
{
    std::vector<Gtk::MessageDialog *> alerts;
    for (Gtk::Window *window : Gtk::Window::list_toplevels())
        if (auto *alert = dynamic_cast<Gtk::MessageDialog *>(window); alert && alert->get_visible())
            alerts.push_back(alert);
    return alerts;
}

enum class Close { Escape, CtrlW, WindowManager };

// Gives the alert the keyboard with a click on its words, as a person would, then closes it.
bool closeAlert(Gtk::MessageDialog &alert, Close by)
{
    OrvelleTest::WindowDriver driver(alert);
    if (!driver.click(*alert.get_message_area()->get_first_child()) ||
        !OrvelleTest::runMainLoopUntil([&] { return alert.is_active(); }, OrvelleTest::patience))
        return false;
    switch (by) {
    case Close::Escape:
        return driver.key("Escape");
    case Close::CtrlW:
        return driver.key("ctrl+w");
    case Close::WindowManager:
        return OrvelleTest::closeAsWindowManager(alert);
    }
    return false;
}

class AlertWindowTest : public OrvelleTest::MainWindowFixture {};

TEST_F(AlertWindowTest, ABackgroundFailureShowsOverTheMainWindowAndTheQuitQuestionStillQuits)
{
    // A download held running, so that quitting asks first.
    OrvelleTest::HeldDemoDownload held(downloads);
    held.holdBack();
    const std::string failure = "The game could not be unpacked.";
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        Gtk::Window &mainWindow = controller->mainWindow();
        OrvelleTest::WindowDriver driver(mainWindow);
        ASSERT_TRUE(getTheDemo(*controller, driver));
        ASSERT_TRUE(runMainLoopUntil(
            [] {
                auto downloads = Downloads::VDDownloadManager::sharedManager();
                return downloads && downloads->activeDownloadsCount() > 0;
            },
            patience));

        // A failure reported from a worker thread, naming no window.
        std::thread([&] {
            Extensions::showCriticalModalWithTitle(failure, "There is not enough space on the disk.", "OK", "",
                                                   nullptr);
        }).join();
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        Gtk::MessageDialog *alert = visibleAlert();
        EXPECT_EQ(alert->get_transient_for(), &mainWindow);
        EXPECT_TRUE(alert->get_modal());
        EXPECT_EQ(alert->get_title().raw(), failure);
        // Centred on the main window once it is on screen.
        const auto centred = [&](Gtk::Window *dialog) {
            const auto mine = screenMiddle(*dialog), theirs = screenMiddle(mainWindow);
            return mine && theirs && std::abs(mine->first - theirs->first) <= 2 &&
                   std::abs(mine->second - theirs->second) <= 2;
        };
        EXPECT_TRUE(runMainLoopUntil([&] { return centred(alert); }, patience));
        savePNG(*controller, "alert-1-main-window.png");
        // The X server may have it in place before GTK has laid it out.
        const auto laidOut = [&](Gtk::Window *dialog) {
            return runMainLoopUntil([&] { return dialog->get_mapped() && dialog->get_width() > 0; }, patience);
        };
        ASSERT_TRUE(laidOut(alert));
        EXPECT_TRUE(OrvelleTest::WindowDriver(*alert).savePNG(outputPath("alert-2-failure.png")));

        // The failure left unanswered, Ctrl+Q (the keyboard is the alert's) asks about the
        // download, over it.
        OrvelleTest::WindowDriver alertDriver(*alert);
        ASSERT_TRUE(alertDriver.click(*alert->get_message_area()));
        ASSERT_TRUE(alertDriver.key("ctrl+q"));
        Gtk::MessageDialog *question = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (auto *shown : visibleAlerts())
                    if (shown->property_text().get_value() == "Are you sure you want to quit?")
                        question = shown;
                return question != nullptr;
            },
            patience));
        EXPECT_EQ(question->get_transient_for(), &mainWindow);
        EXPECT_TRUE(runMainLoopUntil([&] { return centred(question); }, patience));
        ASSERT_TRUE(laidOut(question));
        EXPECT_TRUE(alert->get_visible());
        EXPECT_TRUE(OrvelleTest::WindowDriver(*question).savePNG(outputPath("alert-3-quit-question.png")));
        // A download ending meanwhile asks its own question, but behind the user's: shown
        // over it, it would take the click meant for Quit.
        const std::string ready = "“Main Road” is ready to play. Do you want to remove the download archive?";
        std::thread([&] {
            Extensions::showWithTitle(ready, "", "Remove", "Keep", {}, nullptr, Extensions::VDAlertStyleInformational,
                                      [](std::int64_t) {});
        }).join();
        Gtk::MessageDialog *background = nullptr;
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                for (Gtk::Window *window : Gtk::Window::list_toplevels())
                    if (auto *alert = dynamic_cast<Gtk::MessageDialog *>(window);
                        alert && alert->property_text().get_value().raw() == ready)
                        background = alert;
                return background != nullptr;
            },
            patience));
        EXPECT_FALSE(background->get_visible());
        EXPECT_TRUE(question->get_visible());
        // Its Quit quits.
        auto *quit = question->get_widget_for_response(1001);
        ASSERT_NE(quit, nullptr);
        ASSERT_TRUE(OrvelleTest::WindowDriver(*question).click(*quit));
        ASSERT_TRUE(runMainLoopUntil([&] { return !mainWindow.get_visible(); }, patience)) << [] {
            std::string shown;
            for (auto *left : visibleAlerts())
                shown += left->property_text().get_value() + "; ";
            return shown;
        }();
    });
    EXPECT_EQ(status, 0);
}

TEST_F(AlertWindowTest, EnterAnswersTheDefaultButtonWhichNeverDestroys)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    struct Case {
        const char *title;
        const char *first, *second;
        std::int64_t enterAnswers;
    } cases[] = {
        // A question with a "do not show again" box: Enter answers, the box stays as it was.
        {"Check for updates automatically?", "OK", "Cancel", 1000},
        // Removing a game: Enter is its Cancel, never its Remove.
        {"Are you sure?", "Remove", "Cancel", 1001},
    };
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        for (const Case &row : cases) {
            SCOPED_TRACE(row.title);
            const std::string key = std::string("EnterTest") + row.first;
            defaults.removeObjectForKey(key);
            std::optional<std::int64_t> answered;
            Extensions::showWithTitle(row.title, "This will uninstall the game from this computer.", row.first,
                                      row.second, key, nullptr, Extensions::VDAlertStyleWarning,
                                      [&](std::int64_t answer) { answered = answer; });
            ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
            Gtk::MessageDialog *alert = visibleAlert();
            ASSERT_TRUE(runMainLoopUntil([&] { return alert->get_mapped() && alert->get_width() > 0; }, patience));
            // The pointer on the alert's heading, away from its buttons and box: the keyboard
            // goes where the pointer is.
            OrvelleTest::WindowDriver driver(*alert);
            Gtk::Widget *heading = alert->get_message_area()->get_first_child();
            ASSERT_NE(heading, nullptr);
            ASSERT_TRUE(driver.click(*heading));
            EXPECT_TRUE(driver.savePNG(outputPath(std::string("alert-enter-") + row.first + ".png")));
            ASSERT_TRUE(driver.key("Return"));
            EXPECT_TRUE(runMainLoopUntil([&] { return answered.has_value(); }, 10)) << "Enter gave no answer";
            EXPECT_EQ(answered, std::optional<std::int64_t>(row.enterAnswers));
            // The box was not ticked by Enter: nothing was remembered.
            EXPECT_TRUE(defaults.objectForKey(key).isNull());
            if (!answered && visibleAlert())
                visibleAlert()->response(Gtk::ResponseType(1001));
            ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
            defaults.removeObjectForKey(key);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST_F(AlertWindowTest, EscapeCtrlWAndTheWindowManagersCloseAnswerTheButtonThatChangesNothing)
{
    struct Case {
        std::vector<std::string> buttons; // as the catalogue's alerts have them
        Close by;
        std::optional<std::int64_t> answer; // none: the alert stays
    } cases[] = {
        {{"Stay Offline", "Relaunch"}, Close::Escape, 1000},
        {{"Cancel", "Reset"}, Close::CtrlW, 1000},
        {{"Cancel", "Quit"}, Close::WindowManager, 1000},
        {{"OK", "More Info", "Hide Game"}, Close::Escape, 1000},
        {{"OK", "OrvelleNet"}, Close::CtrlW, 1000},
        {{"Install", "Later", "Find"}, Close::WindowManager, 1001},
        {{"Remove", "Keep"}, Close::CtrlW, 1001},
        {{"Orvelle.net", "Quit", "Ignore"}, Close::Escape, 1002},
        {{"OrvelleNet", "Quit"}, Close::Escape, std::nullopt},
        {{"OrvelleNet", "Quit"}, Close::WindowManager, std::nullopt},
    };
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        for (const Case &row : cases) {
            const auto by = row.by == Close::Escape ? "Escape" : row.by == Close::CtrlW ? "ctrl+w" : "close";
            SCOPED_TRACE(row.buttons.front() + " / " + row.buttons[1] + " by " + by);
            std::optional<std::int64_t> answered;
            const auto button = [&](std::size_t i) { return i < row.buttons.size() ? row.buttons[i] : ""; };
            Extensions::showWithTitle("Offline mode", "Choose.", button(0), button(1), button(2), {}, nullptr,
                                      Extensions::VDAlertStyleInformational, nullptr,
                                      [&](std::int64_t answer) { answered = answer; });
            ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
            Gtk::MessageDialog *alert = visibleAlert();
            ASSERT_TRUE(runMainLoopUntil([&] { return alert->get_mapped() && alert->get_width() > 0; }, patience));
            ASSERT_TRUE(closeAlert(*alert, row.by));
            if (row.answer) {
                EXPECT_TRUE(runMainLoopUntil([&] { return answered.has_value(); }, 10)) << "no answer";
                EXPECT_EQ(answered, row.answer);
                EXPECT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
            } else {
                runMainLoopFor(1);
                EXPECT_FALSE(answered.has_value()) << *answered;
                EXPECT_EQ(visibleAlert(), alert);
                // Its buttons still answer.
                ASSERT_TRUE(OrvelleTest::WindowDriver(*alert).click(*alert->get_widget_for_response(1000)));
                EXPECT_TRUE(runMainLoopUntil([&] { return answered == std::optional<std::int64_t>(1000); }, 10));
            }
            if (visibleAlert())
                visibleAlert()->response(Gtk::ResponseType(1000));
            ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
            EXPECT_TRUE(controller->mainWindow().get_visible());
        }
    });
    EXPECT_EQ(status, 0);
}

TEST_F(AlertWindowTest, TheReinstallQuestionsOKIsDestructiveAndEnterKeepsTheGame)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        // The demo, downloaded and installed; its archive kept.
        ASSERT_TRUE(getTheDemo(*controller, driver));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        auto *keep = OrvelleTest::buttonLabelled(*visibleAlert(), "Keep");
        ASSERT_NE(keep, nullptr);
        ASSERT_TRUE(OrvelleTest::WindowDriver(*visibleAlert()).click(*keep));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        const auto game = VDGameManager::sharedManager()->gameWithProductID("3001");
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(runMainLoopUntil([&] { return game->isReady(); }, patience));

        // Its row's Action menu: Reinstall from Cloud asks first.
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, std::nullopt, patience));
        ASSERT_TRUE(OrvelleTest::clickSidebarRow(driver, *controller->sidebar(), 1, 1, patience));
        auto *actions = OrvelleTest::actionMenuOfGame(controller->gameViewController()->tableView(), game);
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(OrvelleTest::chooseMenuButtonItem(driver, *actions, "Reinstall from Cloud"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() != nullptr; }, patience));
        Gtk::MessageDialog *question = visibleAlert();
        auto *ok = OrvelleTest::buttonLabelled(*question, "OK");
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->has_css_class("destructive-action"));
        ASSERT_TRUE(runMainLoopUntil([&] { return question->get_mapped() && question->get_width() > 0; }, patience));
        runMainLoopFor(0.3);
        EXPECT_TRUE(OrvelleTest::WindowDriver(*question).savePNG(outputPath("alert-reinstall.png")));

        // Enter is Cancel: the game stays as it is.
        OrvelleTest::WindowDriver questionDriver(*question);
        ASSERT_TRUE(questionDriver.click(*question->get_message_area()->get_first_child()));
        ASSERT_TRUE(questionDriver.key("Return"));
        ASSERT_TRUE(runMainLoopUntil([] { return visibleAlert() == nullptr; }, patience));
        runMainLoopFor(1);
        EXPECT_FALSE(game->needsReinstallFromCloud());
        EXPECT_TRUE(game->isReady());
    });
    EXPECT_EQ(status, 0);
}

TEST_F(AlertWindowTest, TheResetQuestionsNameTheApplicationShowResetAsDestructiveAndACloseCancels)
{
    const struct {
        const char *launchSwitch;
        const char *title;
        const char *names; // how the message names the application
        Close by;
    } cases[] = {
        {"--reset", "Are you sure you want to reset Orvelle?", "all of Orvelle’s application Preferences",
         Close::Escape},
        {"--reset-store-view", "Are you sure you want to reset Orvelle's “Store” view?", "the Orvelle app's web pages",
         Close::WindowManager},
        // Before the main window, whose menus give the application's Ctrl+W.
        {"--reset", "Are you sure you want to reset Orvelle?", "all of Orvelle’s application Preferences",
         Close::CtrlW},
    };
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    for (const auto &row : cases) {
        SCOPED_TRACE(row.launchSwitch);
        launchSwitches = {row.launchSwitch};
        defaults.setObject(Platform::Value("kept"), "ResetQuestionTestMark");
        const int status = runApplication([&](OrvelleApplication &app) {
            Gtk::MessageDialog *question = nullptr;
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    question = visibleAlert();
                    return question && question->get_mapped() && question->get_width() > 0;
                },
                patience));
            EXPECT_EQ(question->property_text().get_value().raw(), row.title);
            const std::string message = question->property_secondary_text().get_value().raw();
            EXPECT_NE(message.find(row.names), std::string::npos) << message;
            EXPECT_EQ(message.find("OVL"), std::string::npos) << message;
            auto *reset = OrvelleTest::buttonLabelled(*question, "Reset");
            auto *cancel = OrvelleTest::buttonLabelled(*question, "Cancel");
            ASSERT_NE(reset, nullptr);
            ASSERT_NE(cancel, nullptr);
            EXPECT_TRUE(reset->has_css_class("destructive-action"));
            EXPECT_FALSE(cancel->has_css_class("destructive-action"));
            runMainLoopFor(0.3); // drawn
            OrvelleTest::WindowDriver driver(*question);
            EXPECT_TRUE(driver.savePNG(outputPath(std::string("reset-question") + row.launchSwitch + ".png")));

            ASSERT_TRUE(closeAlert(*question, row.by));
            // Cancel: the start goes on to the window, nothing reset.
            ASSERT_NE(waitForMainWindow(app), nullptr);
            EXPECT_EQ(defaults.objectForKey("ResetQuestionTestMark"), Platform::Value("kept"));
        });
        EXPECT_EQ(status, 0);
    }
}

} // namespace
