#pragma once
// The application in a real window against the stand-in store (127.0.0.1) and a foreign site
// (127.0.0.2): runs the application as main() does and the test's steps while it runs.

#include "Client/App/OrvelleApplication.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "tests/support/ManualTimers.hpp"
#include "tools/standin-store/StandinCatalogue.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <memory>
#include <string>
#include <vector>

class VDGame;
namespace Platform {
class ManualReachability;
}

namespace OrvelleTest {

class WindowDriver;

class MainWindowFixture : public testing::Test {
  public:
    // Waits for an alert, clicks its button of the response as a person would, and waits for
    // the alert to go; answers whether it went.
    static bool answerAlert(int response, double patience);

  protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Runs the application until `steps` return; answers the exit status.
    int runApplication(const std::function<void(OrvelleApplication &)> &steps);
    // Waits for the launch to have gone online or offline, the library to have loaded and the
    // window to show.
    VDUIController *waitForMainWindow(OrvelleApplication &app);
    // Waits for a store page at the path (and its load to finish).
    bool waitForPage(VDUIController &controller, const std::string &path);
    std::string outputPath(const std::string &name) const;
    // The message dialog on screen, if any.
    static Gtk::MessageDialog *visibleAlert();
    void savePNG(VDUIController &controller, const std::string &name);
    // Signs in as "ada" through the toolbar's button and the store's form, as a person would.
    bool signIn(VDUIController &controller, WindowDriver &driver);
    // The store's demo (product 3001) asked for as a person does: its tile, then "Get the demo".
    bool getTheDemo(VDUIController &controller, WindowDriver &driver);
    // Once the library has loaded, an Add Your Own game per title (a program in
    // ~/Applications of that name); empty when one could not be added.
    std::vector<std::shared_ptr<VDGame>> addOwnGames(const std::vector<std::string> &titles);

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint endpoint{store};
    OrvelleStandin::StandinDownloads downloads{store};
    OrvelleStandin::StandinCatalogue catalogue{store, endpoint};
    OrvelleStandin::StandinStore foreign;
    std::filesystem::path gate;
    std::vector<std::string> browserOpened;
    // The store client's network, switched by tests that lose it.
    Platform::ManualReachability *reachability = nullptr;
    // After how long a quiet spell the store client asks whether the store is there; tests of
    // what a page that finds the store gone does set it long, so that the page is the one to
    // find it.
    double storeQuietSeconds = 60;
    // Tests of when the store is asked move the store client's clock themselves.
    bool storeWatchOnTestClock = false;
    ManualTimers storeTimers;
    // Switches of the application's start beyond the store's address (--reset, ...).
    std::vector<std::string> launchSwitches;
    double patience = 90;
    // The start-up connection's tries wait as long as the client's own do: shorter, a try on
    // a loaded machine can time out before its page comes.
    double startupTimeoutScale = 1;
    // How long the launch's held work waits for the store page to be drawn.
    double launchPageDrawSeconds = 1;
};

} // namespace OrvelleTest
