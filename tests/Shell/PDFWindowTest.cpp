// The manual window over real HTTP from the stand-in store, in a real window under Xvfb.

#include "Client/Shell/VDPDFWindowController.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"
#include "tools/standin-store/StandinManuals.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

class PDFWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        manuals.setDelay("slow", 1.2);
        ASSERT_TRUE(store.start());
        controller = std::make_unique<VDPDFWindowController>(
            VDPDFWindowController::Spinner{[this] { ++starts; }, [this] { ++stops; }});
    }
    void TearDown() override
    {
        controller.reset();
        store.stop();
    }

    void openAndWait(const std::string &path, const std::string &title)
    {
        controller->openPDFWindowForURL(store.url(path), title);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !controller->loading(); }));
    }

    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinManuals manuals{store};
    std::unique_ptr<VDPDFWindowController> controller;
    int starts = 0;
    int stops = 0;
};

TEST_F(PDFWindowTest, ShowsTheManualAndReopensItWithoutAnotherRequest)
{
    openAndWait("/manuals/quest.pdf", "Quest for the Lantern");
    EXPECT_EQ(controller->pageCount(), 2);
    EXPECT_EQ(controller->titleText(), "Quest for the Lantern");
    EXPECT_TRUE(controller->window().get_visible());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(controller->window(), nullptr, "pdf-manual-window");

    controller->closePDFWindow();
    EXPECT_FALSE(controller->window().get_visible());
    EXPECT_EQ(controller->titleText(), "");
    // The same document with its scheme in capitals: no reload, no spinner, the title back.
    std::string url = store.url("/manuals/quest.pdf");
    url.replace(0, 4, "HTTP");
    controller->openPDFWindowForURL(url, "Quest for the Lantern");
    EXPECT_TRUE(controller->window().get_visible());
    EXPECT_EQ(controller->titleText(), "Quest for the Lantern");
    EXPECT_EQ(store.requestsTo("/manuals/quest.pdf").size(), 1u);
    EXPECT_EQ(starts, 1);

    // An empty title leaves the one shown.
    controller->setWindowTitle("");
    EXPECT_EQ(controller->titleText(), "Quest for the Lantern");
}

TEST_F(PDFWindowTest, UnreadableDocumentStopsTheSpinnerAndKeepsTheWindow)
{
    openAndWait("/manuals/racer.pdf", "Harbour Racer");
    openAndWait("/manuals/broken.pdf", "Broken");
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(controller->titleText(), "Harbour Racer");
    EXPECT_TRUE(VDPDFWindowController::sameURL(controller->documentURL(), store.url("/manuals/racer.pdf")));
}

TEST_F(PDFWindowTest, TheManualAskedForLastIsShownWhenAnEarlierOneIsSlower)
{
    controller->openPDFWindowForURL(store.url("/manuals/slow.pdf"), "Slow Manual");
    controller->openPDFWindowForURL(store.url("/manuals/racer.pdf"), "Harbour Racer");
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !controller->loading(); }));
    // Let the slow answer arrive too.
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return store.requestsTo("/manuals/slow.pdf").size() == 1; }));
    OrvelleTest::runMainLoopFor(1.8);
    EXPECT_EQ(controller->titleText(), "Harbour Racer");
    EXPECT_TRUE(VDPDFWindowController::sameURL(controller->documentURL(), store.url("/manuals/racer.pdf")));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

TEST_F(PDFWindowTest, SizeRequests)
{
    int width = 0, height = 0;
    controller->setWindowContentSize(500, 400);
    controller->window().get_default_size(width, height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);
    controller->setWindowContentSize(20'000, 300);
    controller->window().get_default_size(width, height);
    EXPECT_EQ(width, 500);
    controller->setWindowContentSize(5'000, 5'000);
    controller->window().get_default_size(width, height);
    EXPECT_EQ(width, VDPDFWindowController::maximumWidth);
    EXPECT_EQ(height, VDPDFWindowController::maximumHeight);
}

TEST(PDFWindowURLTest, SchemeAndHostIgnoreCaseTheRestDoesNot)
{
    EXPECT_TRUE(VDPDFWindowController::sameURL("HTTPS://Example.COM/m/a.pdf", "https://example.com/m/a.pdf"));
    EXPECT_FALSE(
        VDPDFWindowController::sameURL("https://example.com/m/A.pdf", "https://example.com/m/a.pdf"));
    EXPECT_FALSE(
        VDPDFWindowController::sameURL("https://example.com/a.pdf?x=1", "https://example.com/a.pdf"));
}

} // namespace
