/*
 * Drives a store demo download that stalls after its first chunk, so that the progress panel stays
 * up while a test looks at it. start() puts the hold in place and clicks through the store;
 * finish() or finishAndKeep() lets the rest through, and the destructor calls finish() as well.
 */
#include "tests/WindowDriver/HeldDemoDownload.hpp"

#include "Client/MainWindow/VDGlobalProgressController.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "tests/WindowDriver/MainWindowFixture.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"


namespace OrvelleTest {

void HeldDemoDownload::holdBack()
{
    // The chunk list and the first chunk come at once (the download shows progress), the
    // game file's other chunks are held.
    downloads_.hold();
    downloads_.setFaultHook([](const OrvelleStandin::StandinRequest &request) {
        const bool manifest = request.path.ends_with(".md5");
        // Searching back from position 0 makes this a prefix test: `bytes=0-99` is the first
        // chunk, `bytes=100-199` a later one. A request without a Range header counts as the
        // first.
        const bool laterChunk = request.header("Range").value_or("bytes=0-").rfind("bytes=0-", 0) != 0;
        return request.method == "GET" && !manifest && laterChunk ? OrvelleStandin::DownloadFault::Held
                                                                  : OrvelleStandin::DownloadFault::None;
    });
}

bool HeldDemoDownload::start(VDUIController &controller, WindowDriver &driver, const std::string &productID,
                             const std::function<bool(const std::string &path)> &waitForPage)
{
    // The hold has to be there before the last click below starts the download.
    holdBack();
    auto *panel = controller.globalProgressController();
    return panel && driver.click(controller.layout().homeButton) && waitForPage("/") &&
           driver.clickElement(controller.storeView(), "#tile-" + productID) && waitForPage("/product/") &&
           driver.clickElement(controller.storeView(), "#get-demo") &&
           runMainLoopUntil([&] { return panel->slidIn(); });
}

void HeldDemoDownload::finish()
{
    // The hook goes first: requests that arrive after the release would otherwise be held again.
    downloads_.setFaultHook({});
    downloads_.release();
}

bool HeldDemoDownload::finishAndKeep(VDUIController &controller, double patience)
{
    finish();
    auto *panel = controller.globalProgressController();
    return panel && runMainLoopUntil([&] { return !panel->globalProgressVisible(); }, patience) &&
           MainWindowFixture::answerAlert(1001, patience);
}

} // namespace OrvelleTest
