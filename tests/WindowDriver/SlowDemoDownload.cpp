/*
 * Takes a demo download through the store's pages while the download server holds the file back,
 * then lets it end. start() turns the slowness on before its first click and answers once the
 * progress panel has slid in. finishAndKeep() lifts it through finish(), waits for the progress to
 * go and answers the alert that follows. The slowness is kept in downloads_, so it lasts until
 * finish() runs, even when start() fails.
 */
#include "tests/WindowDriver/SlowDemoDownload.hpp"

#include "Client/MainWindow/VDGlobalProgressController.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <gtkmm/messagedialog.h>

namespace OrvelleTest {

void SlowDemoDownload::holdBack()
{
    // Only the game's file is slow: its chunk list comes at once.
    downloads_.setSlowPause(2);
    // A GET for "/a.bin" is slowed and one for "/a.bin.md5" is not; a path of ".md5" alone counts
    // as a file.
    downloads_.setFaultHook([](const OrvelleStandin::StandinRequest &request) {
        const bool manifest = request.path.size() > 4 && request.path.ends_with(".md5");
        return request.method == "GET" && !manifest ? OrvelleStandin::DownloadFault::Slow
                                                    : OrvelleStandin::DownloadFault::None;
    });
}

bool SlowDemoDownload::start(VDUIController &controller, WindowDriver &driver, const std::string &productID,
                             const std::function<bool(const std::string &path)> &waitForPage)
{
    holdBack();
    auto *panel = controller.globalProgressController();
    return panel && driver.click(controller.layout().homeButton) && waitForPage("/") &&
           driver.clickElement(controller.storeView(), "#tile-" + productID) && waitForPage("/product/") &&
           driver.clickElement(controller.storeView(), "#get-demo") &&
           runMainLoopUntil([&] { return panel->slidIn(); });
}

void SlowDemoDownload::finish()
{
    downloads_.setSlowPause(0);
    downloads_.setFaultHook({});
}

bool SlowDemoDownload::finishAndKeep(VDUIController &controller,
                                     const std::function<Gtk::MessageDialog *()> &visibleAlert, double patience)
{
    finish();
    auto *panel = controller.globalProgressController();
    // Each wait has the whole of `patience` to itself, so the waits add up.
    if (!panel || !runMainLoopUntil([&] { return !panel->globalProgressVisible(); }, patience) ||
        !runMainLoopUntil([&] { return visibleAlert() != nullptr; }, patience))
        return false;
    auto *alert = visibleAlert();
    auto *keep = alert->get_widget_for_response(Gtk::ResponseType(1001));
    // The alert is a window of its own, so it needs a driver of its own.
    return keep && WindowDriver(*alert).click(*keep) &&
           runMainLoopUntil([&] { return visibleAlert() == nullptr; }, patience);
}

} // namespace OrvelleTest
