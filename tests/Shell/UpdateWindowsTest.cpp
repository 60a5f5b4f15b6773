// The update framework's windows and the update sheet in real windows, pressed as a user
// would, with pictures of each.

#include "Client/Shell/VDUpdateSheet.hpp"
#include "Platform/UI/GtkUpdaterUserDriver.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

namespace {

// The tests call the driver themselves with this item, so no updater has to find it in a feed
// first.
Platform::AppcastItem update()
{
    Platform::AppcastItem item;
    item.version = item.shortVersion = "2.7.54";
    item.url = "https://updates.example/Orvelle.tar.gz";
    return item;
}

class UpdateWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Skipping inside SetUp also keeps the test body from running, so no test meets a null
        // `parent`.
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        parent = std::make_unique<Gtk::Window>();
        parent->set_default_size(900, 600);
        parent->set_title("Orvelle");
        parent->present();
        OrvelleTest::runMainLoopFor(0.2);
    }

    std::unique_ptr<Gtk::Window> parent;
};

TEST_F(UpdateWindowsTest, OfferThenProgressWithCancel)
{
    // The driver gets its parent through a callable instead of a pointer. The transient check
    // below proves that the callable's answer reached the window.
    Platform::GtkUpdaterUserDriver driver({"Orvelle", "2.7.53"}, [this] { return parent.get(); });
    std::optional<bool> answer;
    driver.showUpdateFound(update(), [&](bool install) { answer = install; });
    ASSERT_TRUE(driver.window());
    EXPECT_EQ(driver.window()->get_transient_for(), parent.get());
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(*driver.window(), nullptr, "updater-offer");
    // Closing the offer is "Not Now".
    driver.window()->close();
    // The main loop runs before the checks, so an answer or a teardown that the close puts off is
    // still seen.
    OrvelleTest::runMainLoopFor(0.05);
    // `answer` starts empty, and an empty optional does not equal false, so this also fails when
    // no reply came at all.
    EXPECT_EQ(answer, false);
    EXPECT_EQ(driver.window(), nullptr);

    int cancels = 0;
    driver.showDownloadStarted(update(), [&] { ++cancels; });
    driver.showProgress(0.4, "Downloading");
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(*driver.window(), nullptr, "updater-progress");
    driver.pressCancel();
    // The second press must not reach the callback again, so a double click on the button cancels
    // once.
    driver.pressCancel();
    EXPECT_EQ(cancels, 1);
    driver.showInstalling();
    driver.dismiss();
    // No main loop run stands between dismiss and this check, so the window has to be gone when
    // dismiss returns.
    EXPECT_EQ(driver.window(), nullptr);
}

TEST_F(UpdateWindowsTest, SheetShowsTheMessageAndAnswersOnce)
{
    VDUpdateSheet sheet;
    std::vector<std::int64_t> answers;
    sheet.begin({"An update to the Orvelle software is now available. Do you want to install it now?", {}},
                parent.get(), [&](std::int64_t answer) { answers.push_back(answer); });
    EXPECT_TRUE(sheet.get_modal());
    EXPECT_EQ(sheet.get_transient_for(), parent.get());
    EXPECT_EQ(sheet.secondButtonTitle(), "Not Now");
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(*parent, &sheet, "update-sheet");
    // The update button answers 1000. The ignore that follows would add 1001 if the sheet still
    // held its completion, so the list of one entry proves that it was spent.
    sheet.onUpdate();
    sheet.onIgnore();
    EXPECT_EQ(answers, std::vector<std::int64_t>{1000});

    // The same sheet object begins again, which must arm it for one more answer. A given title
    // replaces "Not Now", the title used for an empty one.
    sheet.begin({"An update to the Orvelle software is now available.", "Quit"}, parent.get(),
                [&](std::int64_t answer) { answers.push_back(answer); });
    EXPECT_EQ(sheet.secondButtonTitle(), "Quit");
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(*parent, &sheet, "update-sheet-quit");
    // Closing the window counts as the second button, so 1001 joins the 1000 of the first round.
    // The sheet answers before close returns.
    sheet.close();
    EXPECT_EQ(answers, (std::vector<std::int64_t>{1000, 1001}));
}

} // namespace
