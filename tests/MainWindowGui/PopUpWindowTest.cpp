// Windows that store pages open, in the real window by pointer clicks: the cart opens as the
// sheet and fits its page, pages it opens go to the stand-alone window, closing the sheet
// empties both; manuals open in the PDF or the manual window.

#include "Client/App/VDPDFWindowController.hpp"
#include "tests/MainWindowGui/MainWindowFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/WindowDriver.hpp"
#include "tools/standin-store/StandinManuals.hpp"
#include "tools/standin-store/StandinPopUps.hpp"

using OrvelleTest::runMainLoopUntil;

namespace {

class PopUpWindowTest : public OrvelleTest::MainWindowFixture {
  protected:
    bool pageShown(VDJSWindowController &controller, const std::string &title)
    {
        return runMainLoopUntil(
            [&] {
                auto *view = controller.newestWebView();
                return controller.window().get_visible() && view && !view->isLoading() &&
                       view->title() == title;
            },
            patience);
    }

    OrvelleStandin::StandinPopUps popups{store};
    OrvelleStandin::StandinManuals manuals{store};
};

TEST_F(PopUpWindowTest, TheCartOpensAsTheSheetFitsItsPageAndClosesOnRequest)
{
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        controller->updateWebView(popups.url("opener"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/opener/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());

        // window.open with 800 x 600: the sheet, sized to the page once it has loaded.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#open-cart"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->jsWindowController() != nullptr; }, patience));
        VDJSWindowController &sheet = *controller->jsWindowController();
        ASSERT_TRUE(sheet.isSheet());
        ASSERT_TRUE(pageShown(sheet, "Your Cart"));
        EXPECT_TRUE(sheet.isAttachedSheet());
        EXPECT_EQ(sheet.window().get_transient_for(), &controller->mainWindow());
        const int fittedHeight =
            OrvelleStandin::StandinPopUps::cartHeight + static_cast<int>(VDJSWindowSizing::sheetExtraHeight);
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.window().get_height() == fittedHeight; }, patience))
            << sheet.window().get_height();
        EXPECT_EQ(sheet.window().get_width(), 800 + static_cast<int>(VDJSWindowSizing::sheetExtraWidth));
        OrvelleTest::runMainLoopFor(0.5);
        OrvelleTest::WindowDriver sheetDriver(sheet.window());
        EXPECT_TRUE(sheetDriver.savePNG(outputPath("popup-1-cart-sheet.png")));

        // A page opened from the sheet goes to the stand-alone window; a second replaces it.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#open-child"));
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.jsWindowController() != nullptr; }, patience));
        VDJSWindowController &standalone = *sheet.jsWindowController();
        EXPECT_FALSE(standalone.isSheet());
        ASSERT_TRUE(pageShown(standalone, "Known Size"));
        EXPECT_TRUE(runMainLoopUntil([&] { return standalone.titleText() == "Known Size"; }, patience));
        EXPECT_EQ(sheet.jsWebViewCount(), 1u);
        OrvelleTest::runMainLoopFor(0.5);
        EXPECT_TRUE(
            OrvelleTest::WindowDriver(standalone.window()).savePNG(outputPath("popup-2-standalone.png")));
        // Without a window manager every window sits at the same place: the user puts the
        // stand-alone window aside before using the sheet again.
        standalone.window().set_visible(false);
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#open-child-again"));
        ASSERT_TRUE(pageShown(standalone, "Terms"));
        EXPECT_EQ(standalone.jsWebViewCount(), 2u);
        standalone.window().set_visible(false);

        // Closing the sheet closes its stand-alone window and empties both.
        sheet.closeJSSheet();
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_visible(); }, patience));
        EXPECT_EQ(sheet.jsWebViewCount(), 0u);
        EXPECT_EQ(standalone.jsWebViewCount(), 0u);
        EXPECT_EQ(standalone.titleText(), "");
        EXPECT_TRUE(sheet.window().get_resizable());

        // Without features the next sheet starts at its largest size, cut to the main window.
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#open-known"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return controller->jsWindowController() && controller->jsWindowController() != &sheet; },
            patience));
        VDJSWindowController &second = *controller->jsWindowController();
        ASSERT_TRUE(pageShown(second, "Known Size"));
        const int knownHeight =
            OrvelleStandin::StandinPopUps::knownHeight + static_cast<int>(VDJSWindowSizing::sheetExtraHeight);
        EXPECT_TRUE(runMainLoopUntil([&] { return second.window().get_height() == knownHeight; }, patience))
            << second.window().get_height();
        EXPECT_LE(second.window().get_width(), static_cast<int>(VDJSWindowSizing::maximumWidth));
        second.closeJSSheet();

        // Manuals: a ".PDF" address opens in the PDF window, a web page in the manual window.
        controller->showManualWindowForURL(manuals.url("quest") + "?x=1", "Quest for the Lantern");
        ASSERT_NE(controller->pdfWindowController(), nullptr);
        EXPECT_TRUE(
            runMainLoopUntil([&] { return controller->pdfWindowController()->pageCount() == 2; }, patience));
        controller->pdfWindowController()->closePDFWindow();
        controller->showManualWindowForURL(popups.url("known"), "Quest for the Lantern");
        ASSERT_NE(controller->htmlManualWindowController(), nullptr);
        EXPECT_TRUE(pageShown(*controller->htmlManualWindowController(), "Known Size"));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return controller->htmlManualWindowController()->titleText() == "Known Size"; }, patience));
    });
    EXPECT_EQ(status, 0);
}

} // namespace
