// Clicks and keys anywhere in the main window, the store page's included, tell background work
// to step aside for the frame that answers them.

#include "Platform/Core/UserMotion.hpp"
#include "Platform/Web/WebView.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

class UserActionWindowTest : public OrvelleTest::MainWindowFixture {};

} // namespace

TEST_F(UserActionWindowTest, AClickOnThePageAndAKeyInTheWindowAreNoted)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        auto before = Platform::UserMotion::lastActionAt();
        ASSERT_TRUE(driver.click(controller->storeView().widget()));
        EXPECT_TRUE(runMainLoopUntil([&] { return Platform::UserMotion::lastActionAt() > before; }, patience))
            << "a click on the store page";

        before = Platform::UserMotion::lastActionAt();
        ASSERT_TRUE(driver.key("shift"));
        EXPECT_TRUE(runMainLoopUntil([&] { return Platform::UserMotion::lastActionAt() > before; }, patience))
            << "a key";
    });
    EXPECT_EQ(status, 0);
}
