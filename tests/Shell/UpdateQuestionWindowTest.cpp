// An update found while the person works in another application waits for them: it is told
// in a notification, and the question comes over the main window once they click it back to
// the front, once.

#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Shell/VDUpdateSheet.hpp"
#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/System/Appcast.hpp"
#include "Platform/System/UpdaterDelegate.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WidgetFinder.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"

#include <gtkmm/button.h>
#include <gtkmm/window.h>
#include <string>

using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

namespace {

class UpdateQuestionWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    // The keyboard moves between windows here: an X server of the test's own.
    static void SetUpTestSuite()
    {
        OrvelleTest::startPointerTestDisplay();
        MainWindowFixture::SetUpTestSuite();
    }

    static VDUpdateSheet *shownUpdateQuestion()
    {
        for (Gtk::Window *window : Gtk::Window::list_toplevels())
            if (auto *sheet = dynamic_cast<VDUpdateSheet *>(window); sheet && sheet->get_visible())
                return sheet;
        return nullptr;
    }

    // The application is in front while any of its shown windows has the keyboard: a window
    // hidden while it had it (the start-up's connection window, shown on a slow start) keeps
    // saying it is active.
    static bool anyWindowActive()
    {
        for (Gtk::Window *window : Gtk::Window::list_toplevels())
            if (window->get_visible() && window->is_active())
                return true;
        return false;
    }

    // Which windows have it, for a failure's message.
    static std::string activeWindows()
    {
        std::string active;
        for (Gtk::Window *window : Gtk::Window::list_toplevels())
            if (window->is_active())
                active += std::string(G_OBJECT_TYPE_NAME(window->gobj())) + " \"" + window->get_title() + "\"" +
                          (window->get_visible() ? "" : " (hidden)") + "; ";
        return active;
    }
};

TEST_F(UpdateQuestionWindowTest, AnUpdateFoundBehindAnotherApplicationIsAskedWhenTheMainWindowIsClickedToTheFront)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &window = controller->mainWindow();
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));
        auto &updater = VDUpdaterController::sharedController();
        ASSERT_TRUE(runMainLoopUntil([&] { return !updater.inLaunchChain(); }, patience));

        // Another application comes to the front.
        OrvelleTest::OtherApplicationWindow other;
        ASSERT_TRUE(other.showInFront());
        ASSERT_TRUE(runMainLoopUntil([&] { return !anyWindowActive(); }, patience)) << activeWindows();

        // The daily check finds an update meanwhile: a notification, no question yet.
        Platform::AppcastItem item;
        item.version = "999999";
        item.shortVersion = "99.0";
        EXPECT_FALSE(updater.shouldProceedWithUpdate(item, Platform::UpdateCheckKind::Background));
        ASSERT_TRUE(runMainLoopUntil([&] { return updater.notificationPending(); }, patience));
        runMainLoopFor(0.3);
        EXPECT_EQ(shownUpdateQuestion(), nullptr);

        // The person clicks the main window; the window manager gives it the keyboard.
        OrvelleTest::WindowDriver driver(window);
        ASSERT_TRUE(driver.click(controller->layout().searchTextField));
        ASSERT_TRUE(OrvelleTest::focusAsWindowManager(window));
        ASSERT_TRUE(runMainLoopUntil([&] { return shownUpdateQuestion() != nullptr; }, patience));
        auto *question = shownUpdateQuestion();
        EXPECT_EQ(question->get_transient_for(), &window);
        EXPECT_FALSE(updater.notificationPending());

        // Not now: the question is not asked again by the next return to the front.
        auto *notNow = OrvelleTest::buttonLabelled(*question, "Not Now");
        ASSERT_NE(notNow, nullptr);
        OrvelleTest::WindowDriver questionDriver(*question);
        ASSERT_TRUE(questionDriver.click(*notNow));
        ASSERT_TRUE(runMainLoopUntil([&] { return shownUpdateQuestion() == nullptr; }, patience));
        ASSERT_TRUE(other.showInFront());
        ASSERT_TRUE(runMainLoopUntil([&] { return !window.is_active(); }, patience)) << activeWindows();
        ASSERT_TRUE(OrvelleTest::focusAsWindowManager(window));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.is_active(); }, patience));
        runMainLoopFor(0.3);
        EXPECT_EQ(shownUpdateQuestion(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

} // namespace
