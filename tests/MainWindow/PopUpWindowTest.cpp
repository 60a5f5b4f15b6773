// Windows that store pages open, in the real window by pointer clicks: the cart opens as the
// sheet and fits its page, pages it opens go to the stand-alone window, closing the sheet
// empties both and the debug menu shows them again; manuals open in the PDF or the manual
// window.

#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDMainMenu.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"
#include "Client/MainWindow/VDLibraryWindows.hpp"
#include "Client/Shell/VDPDFWindowController.hpp"
#include "Client/Shell/VDUpdateSheet.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/MenuClicks.hpp"
#include "tests/WindowDriver/HeldDemoDownload.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/WindowDriver/WindowManagerActs.hpp"
#include "tools/standin-store/StandinManuals.hpp"
#include "tools/standin-store/StandinPopUps.hpp"

#include <nlohmann/json.hpp>

using OrvelleTest::runMainLoopFor;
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

    // A client action posted by the store view's own page.
    void postFromStore(VDUIController &controller, const nlohmann::json &object)
    {
        bool done = false;
        controller.storeView().evaluateJavaScript(
            "window.webkit.messageHandlers.macClientBridge.postMessage(" + nlohmann::json(object.dump()).dump() + ")",
            [&](const std::optional<std::string> &, const std::optional<Platform::Error> &) { done = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, patience));
        runMainLoopFor(0.5);
    }

    OrvelleStandin::StandinPopUps popups{store};
    OrvelleStandin::StandinManuals manuals{store};
};

TEST_F(PopUpWindowTest, TheCartOpensAsTheSheetFitsItsPageAndClosesOnRequest)
{
    Platform::UserDefaults::standardUserDefaults().setBool(true, "VDDebugShowDebugMenu");
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &bar = controller->mainMenu()->bar();
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        // Before any pop-up the debug menu has no window to show.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "View JS Sheet"));
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "View JS Window"));
        EXPECT_EQ(controller->jsWindowController(), nullptr);
        // Signed in, so that a checkout has purchases to refresh.
        postFromStore(*controller,
                      {{"action", "userlogin"}, {"result", "userloggedin"}, {"callback", ""}, {"uid", "77"}});
        ASSERT_TRUE(controller->userManager()->isLoggedIn());
        controller->updateWebView(popups.url("opener"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/opener/"));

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
        runMainLoopFor(0.5);
        OrvelleTest::WindowDriver sheetDriver(sheet.window());

        // The cart's own messages reach its sheet: a finished checkout refreshes the purchases.
        const auto purchasesAsked = endpoint.callsTo("account.purchases").size();
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#checkout"));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return endpoint.callsTo("account.purchases").size() > purchasesAsked; }, patience));
        // "resizeTo" with a width over the limit is ignored, yet the sheet keeps its size.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#resize-huge"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_resizable(); }, patience));
        EXPECT_EQ(sheet.window().get_height(), fittedHeight);
        runMainLoopFor(1);
        EXPECT_TRUE(sheetDriver.savePNG(outputPath("popup-1-cart-sheet.png")));

        // A page opened from the sheet goes to the stand-alone window; a second replaces it.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#open-child"));
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.jsWindowController() != nullptr; }, patience));
        VDJSWindowController &standalone = *sheet.jsWindowController();
        EXPECT_FALSE(standalone.isSheet());
        ASSERT_TRUE(pageShown(standalone, "Known Size"));
        EXPECT_TRUE(runMainLoopUntil([&] { return standalone.titleText() == "Known Size"; }, patience));
        EXPECT_EQ(sheet.jsWebViewCount(), 1u);
        runMainLoopFor(0.5);
        EXPECT_TRUE(
            OrvelleTest::WindowDriver(standalone.window()).savePNG(outputPath("popup-2-standalone.png")));
        // Without a window manager every window sits at the same place: the user puts the
        // stand-alone window aside before using the sheet again.
        standalone.window().set_visible(false);
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#open-child-again"));
        ASSERT_TRUE(pageShown(standalone, "Terms"));
        EXPECT_EQ(standalone.jsWebViewCount(), 2u);
        standalone.window().set_visible(false);

        // The cart's Close asks for its sheet to close: the stand-alone window goes too and
        // both are emptied.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#close"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_visible(); }, patience));
        EXPECT_EQ(sheet.jsWebViewCount(), 0u);
        EXPECT_EQ(standalone.jsWebViewCount(), 0u);
        EXPECT_EQ(standalone.titleText(), "");
        EXPECT_TRUE(sheet.window().get_resizable());

        // The debug menu shows them again. The stand-alone window first: without a window
        // manager it would cover the menu bar, and the window manager's close puts it away.
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "View JS Window"));
        EXPECT_TRUE(runMainLoopUntil([&] { return standalone.window().get_mapped(); }, patience));
        EXPECT_FALSE(sheet.window().get_visible());
        ASSERT_TRUE(OrvelleTest::closeAsWindowManager(standalone.window()));
        ASSERT_TRUE(runMainLoopUntil([&] { return !standalone.window().get_visible(); }, patience));
        ASSERT_TRUE(OrvelleTest::chooseMenuBarItem(driver, bar, "Debug", "View JS Sheet"));
        EXPECT_TRUE(runMainLoopUntil([&] { return sheet.window().get_mapped(); }, patience));
        EXPECT_EQ(sheet.window().get_transient_for(), &controller->mainWindow());
        EXPECT_FALSE(standalone.window().get_visible());
        ASSERT_TRUE(OrvelleTest::closeAsWindowManager(sheet.window()));
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_visible(); }, patience));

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
        // The window manager's close takes the sheet as its Close does; the window object stays
        // the controller's (freed, it would be used again by the controller).
        bool freed = false;
        const auto noteFreed = +[](gpointer flag, GObject *) { *static_cast<bool *>(flag) = true; };
        g_object_weak_ref(G_OBJECT(second.window().gobj()), noteFreed, &freed);
        second.window().close();
        ASSERT_FALSE(freed);
        g_object_weak_unref(G_OBJECT(second.window().gobj()), noteFreed, &freed);
        EXPECT_FALSE(second.window().get_visible());
        EXPECT_EQ(second.jsWebViewCount(), 0u);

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
    Platform::UserDefaults::standardUserDefaults().removeObjectForKey("VDDebugShowDebugMenu");
}

TEST_F(PopUpWindowTest, AForeignPageInTheSheetSpeaksOnlyForItself)
{
    const std::string post = "window.webkit.messageHandlers.macClientBridge.postMessage(JSON.stringify(";
    const std::string askedFor = store.url("/popups/known/");
    foreign.page("/popups/foreign/",
                 "<!doctype html><html><head><title>Foreign</title></head><body>"
                 "<button id=ask style='font-size:16px' onclick='" +
                     post + "{action:\"requestURLWithString\",url:\"" + askedFor +
                     "\"}))'>Ask</button>"
                     "<button id=close style='font-size:16px' onclick='" +
                     post + "{action:\"closeJSSheetWindow\"}))'>Close</button></body></html>");
    store.page("/popups/to-foreign/", "<!doctype html><html><head><title>To Foreign</title></head><body>"
                                      "<button id=open style='font-size:16px' onclick='window.open(\"" +
                                          foreign.url("/popups/foreign/") +
                                          "\", \"f\", \"width=400,height=300\")'>Open</button></body></html>");
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        controller->updateWebView(store.url("/popups/to-foreign/"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/to-foreign/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#open"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->jsWindowController() != nullptr; }, patience));
        VDJSWindowController &sheet = *controller->jsWindowController();
        ASSERT_TRUE(pageShown(sheet, "Foreign"));
        OrvelleTest::WindowDriver sheetDriver(sheet.window());

        // Its message is its own page's, not the store page's that opened it: refused.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#ask"));
        runMainLoopFor(1.5);
        EXPECT_TRUE(store.requestsTo("/popups/known/").empty());
        EXPECT_EQ(controller->storeView().url(), store.url("/popups/to-foreign/"));

        // It may still close the sheet it shows in.
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#close"));
        EXPECT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_visible(); }, patience));
        EXPECT_EQ(sheet.jsWebViewCount(), 0u);
    });
    EXPECT_EQ(status, 0);
}

TEST_F(PopUpWindowTest, APageOfTheStandAloneWindowActsOnItsOwnWindowAndItsDiskImageReachesTheLibrary)
{
    const std::string post = "window.webkit.messageHandlers.macClientBridge.postMessage(JSON.stringify(";
    const auto button = [](const std::string &id, const std::string &script) {
        return "<button id=" + id + " style='display:block;margin:8px;font-size:16px' onclick='" + script +
               "'>" + id + "</button>";
    };
    const auto page = [](const std::string &title, const std::string &body) {
        return "<!doctype html><html><head><title>" + title + "</title></head><body>" + body +
               "</body></html>";
    };
    store.page("/popups/own-opener/",
               page("Own Opener",
                    button("open", "window.open(\"/popups/own-sheet/\", \"s\", \"width=500,height=300\")")));
    store.page("/popups/own-sheet/",
               page("Own Sheet",
                    button("child", "window.open(\"/popups/own-child/\", \"c\", \"width=400,height=300\")")));
    store.page(
        "/popups/own-child/",
        page("Own Child", button("resize", post + "{action:\"resizeTo\",newWidth:300,newHeight:200}))") +
                              button("demo", "location.href=\"/demo/?pid=3001\"") +
                              button("close", post + "{action:\"closeJSSheetWindow\"}))")));
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        controller->updateWebView(store.url("/popups/own-opener/"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/own-opener/"));
        OrvelleTest::WindowDriver driver(controller->mainWindow());
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#open"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->jsWindowController() != nullptr; }, patience));
        VDJSWindowController &sheet = *controller->jsWindowController();
        ASSERT_TRUE(pageShown(sheet, "Own Sheet"));
        ASSERT_TRUE(OrvelleTest::WindowDriver(sheet.window()).clickElement(*sheet.newestWebView(), "#child"));
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.jsWindowController() != nullptr; }, patience));
        VDJSWindowController &standalone = *sheet.jsWindowController();
        ASSERT_TRUE(pageShown(standalone, "Own Child"));
        runMainLoopFor(0.5);
        OrvelleTest::WindowDriver childDriver(standalone.window());

        // Its resize request sizes its own window, never the sheet that opened it.
        ASSERT_TRUE(childDriver.clickElement(*standalone.newestWebView(), "#resize"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !standalone.window().get_resizable(); }, patience));
        EXPECT_TRUE(sheet.window().get_resizable());

        // A game's disk image answered here reaches the library as from the store view; the
        // page stays. Its download is held back: a finished install's question, a sheet of the
        // main window, would raise that window over this one before the next click.
        OrvelleTest::HeldDemoDownload download(downloads);
        download.holdBack();
        ASSERT_TRUE(childDriver.clickElement(*standalone.newestWebView(), "#demo"));
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return VDGameManager::sharedManager()->gameWithProductID("3001") != nullptr; }, patience));
        EXPECT_EQ(standalone.newestWebView()->title(), "Own Child");

        // Its close request closes its own window; the sheet stays.
        ASSERT_TRUE(childDriver.clickElement(*standalone.newestWebView(), "#close"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !standalone.window().get_visible(); }, patience));
        runMainLoopFor(0.5);
        EXPECT_TRUE(sheet.window().get_visible());
        EXPECT_EQ(sheet.jsWebViewCount(), 1u);
        sheet.closeJSSheet();
    });
    EXPECT_EQ(status, 0);
}

// Ctrl+W pressed in each of the application's other windows closes that window, and only it.
TEST_F(PopUpWindowTest, CtrlWClosesEachWindowItIsPressedIn)
{
    const int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        auto &main = controller->mainWindow();
        const auto pressCtrlW = [&](Gtk::Window &window, const char *name) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(runMainLoopUntil([&] { return window.get_visible() && window.is_active(); }, patience));
            runMainLoopFor(0.3);
            ASSERT_TRUE(OrvelleTest::WindowDriver(window).key("ctrl+w"));
            EXPECT_TRUE(runMainLoopUntil([&] { return !window.get_visible(); }, patience));
            EXPECT_TRUE(main.get_visible());
        };

        // The stand-alone window a page of the cart's sheet opens.
        controller->updateWebView(popups.url("opener"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/opener/"));
        ASSERT_TRUE(OrvelleTest::WindowDriver(main).clickElement(controller->storeView(), "#open-cart"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->jsWindowController() != nullptr; }, patience));
        VDJSWindowController &sheet = *controller->jsWindowController();
        ASSERT_TRUE(pageShown(sheet, "Your Cart"));
        OrvelleTest::WindowDriver sheetDriver(sheet.window());
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#open-child"));
        ASSERT_TRUE(runMainLoopUntil([&] { return sheet.jsWindowController() != nullptr; }, patience));
        VDJSWindowController &standalone = *sheet.jsWindowController();
        ASSERT_TRUE(pageShown(standalone, "Known Size"));
        standalone.window().present();
        pressCtrlW(standalone.window(), "stand-alone window");
        EXPECT_EQ(standalone.jsWebViewCount(), 0u);
        EXPECT_TRUE(sheet.window().get_visible());
        ASSERT_TRUE(sheetDriver.clickElement(*sheet.newestWebView(), "#close"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !sheet.window().get_visible(); }, patience));

        // The PDF manual and the web manual.
        controller->showManualWindowForURL(manuals.url("quest"), "Quest for the Lantern");
        ASSERT_NE(controller->pdfWindowController(), nullptr);
        ASSERT_TRUE(
            runMainLoopUntil([&] { return controller->pdfWindowController()->pageCount() == 2; }, patience));
        pressCtrlW(controller->pdfWindowController()->window(), "PDF manual");
        controller->showManualWindowForURL(popups.url("known"), "Quest for the Lantern");
        ASSERT_NE(controller->htmlManualWindowController(), nullptr);
        ASSERT_TRUE(pageShown(*controller->htmlManualWindowController(), "Known Size"));
        pressCtrlW(controller->htmlManualWindowController()->window(), "web manual");

        // The update offer: closed, it answers "Not Now".
        std::optional<std::int64_t> updateAnswer;
        VDUpdateSheet update;
        update.begin({"An update is available.", ""}, &main, [&](std::int64_t answer) { updateAnswer = answer; });
        pressCtrlW(update, "update window");
        EXPECT_EQ(updateAnswer, std::optional<std::int64_t>(1001));

        // The game inspector.
        controller->showGameInspector();
        ASSERT_NE(controller->libraryWindows()->inspector(), nullptr);
        pressCtrlW(controller->libraryWindows()->inspector()->window(), "game inspector");
    });
    EXPECT_EQ(status, 0);
}

} // namespace

// A sheet hangs under the main window's custom title bar: a page taller than the room below
// that bar gets the room, whatever the rest of the window holds.
TEST_F(PopUpWindowTest, ASheetIsNoTallerThanTheMainWindowBelowItsTitleBar)
{
    int status = runApplication([&](OrvelleApplication &app) {
        VDUIController *controller = waitForMainWindow(app);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(waitForPage(*controller, "/"));
        controller->updateWebView(popups.url("opener"), std::nullopt);
        ASSERT_TRUE(waitForPage(*controller, "/popups/opener/"));
        auto &window = controller->mainWindow();
        // A main window shorter than the cart's page and its sheet's frame.
        const int fittedHeight =
            OrvelleStandin::StandinPopUps::cartHeight + static_cast<int>(VDJSWindowSizing::sheetExtraHeight);
        window.set_default_size(window.get_width(), OrvelleStandin::StandinPopUps::cartHeight);
        ASSERT_TRUE(runMainLoopUntil([&] { return window.get_height() < fittedHeight; }, patience))
            << window.get_height();
        runMainLoopFor(0.3);
        const int mainHeight = window.get_height();
        const double titlebar = window.titlebarHeight();
        ASSERT_GT(titlebar, 0);

        OrvelleTest::WindowDriver driver(window);
        ASSERT_TRUE(driver.clickElement(controller->storeView(), "#open-cart"));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->jsWindowController() != nullptr; }, patience));
        VDJSWindowController &sheet = *controller->jsWindowController();
        ASSERT_TRUE(pageShown(sheet, "Your Cart"));
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return sheet.window().get_height() == mainHeight - static_cast<int>(titlebar); }, patience))
            << sheet.window().get_height() << " under a title bar of " << titlebar;
    });
    EXPECT_EQ(status, 0);
}
