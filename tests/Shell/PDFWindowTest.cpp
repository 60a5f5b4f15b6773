// The manual window over real HTTP from the stand-in store, in a real window under Xvfb.

#include "Client/Shell/VDPDFWindowController.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tools/standin-store/StandinManuals.hpp"

#include <cairo-pdf.h>
#include <chrono>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <thread>

namespace {

// A one-page document of the given page size, drawn by cairo.
std::string pdfOfPageSize(double width, double height)
{
    // cairo hands the PDF over in chunks, and each is appended here. The surface keeps a raw
    // pointer to this string, so it has to outlive every write cairo makes.
    std::string bytes;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(
        [](void *closure, const unsigned char *data, unsigned int length) {
            static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes, width, height);
    cairo_t *context = cairo_create(surface);
    cairo_set_source_rgb(context, 0.2, 0.3, 0.5);
    cairo_paint(context);
    // Ends the page, with the fill just painted on it.
    cairo_show_page(context);
    cairo_destroy(context);
    // Finishing writes out whatever cairo still holds through the callback above, so it must come
    // before the string is returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

class PDFWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The scroll test's wheel and keys must reach this process's window only.
        OrvelleTest::startPointerTestDisplay();
        // A skip leaves the controller null, yet googletest still calls TearDown, which therefore
        // runs with a null controller and a store that was not started.
        if (!PlatformUITest::haveDisplay())
            GTEST_SKIP() << "no display";
        // The ordering test later waits 1.8 seconds so that this 1.2 second delay has run out
        // before it checks anything.
        manuals.setDelay("slow", 1.2);
        ASSERT_TRUE(store.start());
        // Both callbacks write to this fixture's counters, so tests can check that each load
        // starts and stops the spinner in balance.
        controller = std::make_unique<VDPDFWindowController>(
            VDPDFWindowController::Spinner{[this] { ++starts; }, [this] { ++stops; }});
    }
    void TearDown() override
    {
        // The controller goes while the counters its callbacks use still exist, and before the
        // server it may be loading from stops.
        controller.reset();
        store.stop();
    }

    void openAndWait(const std::string &path, const std::string &title)
    {
        // Waits for loading to end, whether the document was shown or refused. A failed ASSERT
        // here leaves only this helper, not the test that called it.
        controller->openPDFWindowForURL(store.url(path), title);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !controller->loading(); }));
    }

    OrvelleStandin::StandinStore store;
    // Built from the store, so it has to be declared after it.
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
    // One load gives one start and one stop.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
    OrvelleTest::runMainLoopFor(0.3);
    PlatformUITest::saveScreenshot(controller->window(), nullptr, "pdf-manual-window");

    controller->closePDFWindow();
    EXPECT_FALSE(controller->window().get_visible());
    EXPECT_EQ(controller->titleText(), "");
    // The same document with its scheme in capitals: no reload, no spinner, the title back.
    std::string url = store.url("/manuals/quest.pdf");
    // Replaces the first four characters, "http". The path is untouched, so a second fetch would
    // raise the request count below to 2.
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
    // The failed load counts like the good one: two opens, two starts, two stops. Title and
    // address both stay with the last document that could be read.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(controller->titleText(), "Harbour Racer");
    EXPECT_TRUE(VDPDFWindowController::sameURL(controller->documentURL(), store.url("/manuals/racer.pdf")));
}

TEST_F(PDFWindowTest, TheManualAskedForLastIsShownWhenAnEarlierOneIsSlower)
{
    controller->openPDFWindowForURL(store.url("/manuals/slow.pdf"), "Slow Manual");
    // Asked for while the first is still loading. The spinner is already turning and carries on,
    // which is why the test ends with one start and one stop for two opens.
    controller->openPDFWindowForURL(store.url("/manuals/racer.pdf"), "Harbour Racer");
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !controller->loading(); }));
    // Let the slow answer arrive too.
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return store.requestsTo("/manuals/slow.pdf").size() == 1; }));
    // Longer than the 1.2 second delay. If the late answer were taken in, the title would now be
    // "Slow Manual".
    OrvelleTest::runMainLoopFor(1.8);
    EXPECT_EQ(controller->titleText(), "Harbour Racer");
    EXPECT_TRUE(VDPDFWindowController::sameURL(controller->documentURL(), store.url("/manuals/racer.pdf")));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 1);
}

// A long manual draws only the pages in view, on every redraw, wherever the reader scrolls
// to with the keys or the wheel; the view is never as tall as the document.
TEST_F(PDFWindowTest, OnlyThePagesInViewAreDrawn)
{
    store.page("/long/manual.pdf", OrvelleStandin::StandinManuals::manualPDF("Long Manual", 60),
               "application/pdf");
    openAndWait("/long/manual.pdf", "Long Manual");
    ASSERT_EQ(controller->pageCount(), 60);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return controller->pagesDrawn() > 0; }));
    EXPECT_EQ(controller->firstPageDrawn(), 0);
    EXPECT_LE(controller->pagesDrawn(), 2);
    const auto scroll = controller->verticalScroll();
    // The adjustment's upper bound spans the whole document and its page size is the part in view,
    // so 60 pages must come to more than 50 views.
    ASSERT_GT(scroll->get_upper(), 50 * scroll->get_page_size());
    // The scrolling is virtual: the widget stays within two views in height although the scroll
    // range is over fifty.
    EXPECT_LE(controller->window().get_child()->get_height(), 2 * scroll->get_page_size());

    OrvelleTest::WindowDriver driver(controller->window());
    ASSERT_TRUE(driver.click(*controller->window().get_child()));          // the pointer over the pages
    // The event goes to whatever lies under the pointer, hence the click first. X11 reports a
    // wheel turn downwards as button 5.
    ASSERT_EQ(OrvelleTest::runWhileLooping({"xdotool", "click", "5"}), 0); // the wheel, one notch down
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return scroll->get_value() > 0; }));
    EXPECT_LT(scroll->get_value(), scroll->get_page_size());
    ASSERT_TRUE(driver.key("Page_Down"));
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return scroll->get_value() > 0.8 * scroll->get_page_size(); }));
    ASSERT_TRUE(driver.key("End"));
    // Pages count from 0, so the last is 59. Two may be in view at the end, which makes 58 a valid
    // first page.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return controller->firstPageDrawn() >= 58; }));
    EXPECT_LE(controller->pagesDrawn(), 2);
    ASSERT_TRUE(driver.key("Home"));
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return controller->firstPageDrawn() == 0; }));
}

// Documents over the size cap, and pages no manual has (a sliver, a ribbon taller than any
// sheet), are refused as unreadable: the manual shown stays.
TEST_F(PDFWindowTest, OversizedDocumentsAndPagesAreRefused)
{
    // Sizes are in points, 72 to the inch: the sliver is half a point wide and the ribbon 50,000
    // points tall.
    store.page("/odd/sliver.pdf", pdfOfPageSize(0.5, 792), "application/pdf");
    store.page("/odd/ribbon.pdf", pdfOfPageSize(100, 50000), "application/pdf");
    store.page("/odd/letter.pdf", pdfOfPageSize(612, 792), "application/pdf");
    openAndWait("/manuals/racer.pdf", "Harbour Racer");
    for (const char *path : {"/odd/sliver.pdf", "/odd/ribbon.pdf"}) {
        SCOPED_TRACE(path);
        openAndWait(path, "Odd");
        EXPECT_EQ(controller->titleText(), "Harbour Racer");
        EXPECT_TRUE(
            VDPDFWindowController::sameURL(controller->documentURL(), store.url("/manuals/racer.pdf")));
    }
    // Made by the same function as the refused two, so its success shows that they failed for
    // their size and not for being drawn by cairo.
    openAndWait("/odd/letter.pdf", "Letter");
    EXPECT_EQ(controller->titleText(), "Letter");

    // With a cap below a manual's size, it is not taken in.
    controller = std::make_unique<VDPDFWindowController>(
        VDPDFWindowController::Spinner{[this] { ++starts; }, [this] { ++stops; }}, nullptr, 2000);
    // Guards the test itself: even a one-page manual has to exceed the cap, or the refusal below
    // would prove nothing.
    ASSERT_GT(OrvelleStandin::StandinManuals::manualPDF("Harbour Racer", 1).size(), 2000u);
    openAndWait("/manuals/racer.pdf", "Harbour Racer");
    EXPECT_EQ(controller->pageCount(), 0);
    EXPECT_FALSE(controller->window().get_visible());
}

TEST_F(PDFWindowTest, SizeRequests)
{
    int width = 0, height = 0;
    controller->setWindowContentSize(500, 400);
    controller->window().get_default_size(width, height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);
    // A width this far out is ignored and 500 stays, whereas the 5,000 by 5,000 request below is
    // taken but cut to the maximum on both sides.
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
    // The query is part of the address, so the same path with and without one counts as two
    // documents.
    EXPECT_FALSE(
        VDPDFWindowController::sameURL("https://example.com/a.pdf?x=1", "https://example.com/a.pdf"));
}

} // namespace
