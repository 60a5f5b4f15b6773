// The quit decision without a display: which warning shows, what Cancel and a second
// request do, and the fixed table of overlay closers.

#include "Client/MainWindow/VDQuitController.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Each row gives a busy state and the title expected for it. Where two kinds of work overlap, one
// title wins: installing with downloading gives the install text, downloading with archiving gives
// the download text.
TEST(QuitWarnings, TheRiskiestWorkChoosesTheOnlyWarning)
{
    struct Case {
        VDBusyState busy;
        // Empty means that no warning at all is expected.
        std::optional<std::string> title;
        // The two flags are the expected results with the second argument false and then true.
        // Only the rows that download without installing differ between them; archiving alone
        // warns but counts as critical in neither.
        bool criticalWithoutDownloads;
        bool criticalWithDownloads;
    };
    const std::string install = "One or more games is currently being installed to this computer’s disk.";
    const std::string download = "Are you sure you want to quit?";
    const std::string records = "Critical data is being saved to this computer’s disk.";
    const Case cases[] = {
        {{}, std::nullopt, false, false},
        {{.downloading = true}, download, false, true},
        {{.installing = true, .downloading = true}, install, true, true},
        {{.verifying = true}, install, true, true},
        {{.downloading = true, .archiving = true}, download, false, true},
        {{.archiving = true}, records, false, false},
    };
    for (const auto &c : cases) {
        const auto warning = VDChooseQuitWarning(c.busy);
        // Comparing optionals lets a missing or an unexpected warning fail the check without
        // reading through an empty result.
        EXPECT_EQ(warning ? std::optional<std::string>(warning->title) : std::nullopt, c.title);
        EXPECT_EQ(VDCriticalActivityInProgress(c.busy, false), c.criticalWithoutDownloads);
        EXPECT_EQ(VDCriticalActivityInProgress(c.busy, true), c.criticalWithDownloads);
    }
    EXPECT_EQ(VDChooseQuitWarning({.downloading = true})->message,
              "You have one or more downloads in progress.");
}

class QuitControllerTest : public testing::Test {
  protected:
    // The callbacks capture the fixture, so the controller must not outlive the test, and a change
    // to busy is seen at the next call even after make() has returned.
    VDQuitController make(VDQuitController::OverlayClosers closers = {})
    {
        VDQuitController::Environment environment;
        environment.busyState = [this] { return busy; };
        environment.quitWarningsDisplayed = [this] { return warningsDisplayed; };
        environment.setQuitWarningsDisplayed = [this](bool shown) { warningsDisplayed = shown; };
        environment.showWarning = [this](const VDQuitWarning &warning, std::function<void(int)> answer) {
            shown.push_back(warning.title);
            // The answer is kept, not run, so the warning stays open until a test calls
            // pendingAnswer with a button's code.
            pendingAnswer = std::move(answer);
        };
        environment.hideMainWindow = [this] { ++hidden; };
        environment.terminate = [this] { ++terminated; };
        return VDQuitController(std::move(environment), std::move(closers));
    }

    VDBusyState busy;
    bool warningsDisplayed = false;
    std::vector<std::string> shown;
    std::function<void(int)> pendingAnswer;
    int hidden = 0;
    int terminated = 0;
};

TEST_F(QuitControllerTest, NothingAtRiskHidesTheWindowAndQuitsWithoutAsking)
{
    auto quit = make();
    quit.handleQuit();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(terminated, 1);
    // The application lets the termination that follows through.
    EXPECT_TRUE(warningsDisplayed);
}

TEST_F(QuitControllerTest, CancelKeepsRunningAndTheNextRequestAsksAgain)
{
    busy.downloading = true;
    auto quit = make();
    quit.handleQuit();
    ASSERT_EQ(shown, std::vector<std::string>{"Are you sure you want to quit?"});
    EXPECT_TRUE(warningsDisplayed);
    // Cancel has to lower the flag, and the request after it adds a second title instead of
    // quitting outright.
    pendingAnswer(VDQuitController::answerCancel);
    EXPECT_FALSE(warningsDisplayed);
    EXPECT_EQ(terminated, 0);
    quit.handleQuit();
    EXPECT_EQ(shown.size(), 2u);
    pendingAnswer(VDQuitController::answerQuit);
    // The count covers both requests, so it also shows that the cancelled one left the window
    // alone.
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(terminated, 1);
}

TEST_F(QuitControllerTest, ASecondRequestWhileTheWarningShowsQuitsAtOnce)
{
    busy.installing = true;
    auto quit = make();
    quit.handleQuit();
    // The first warning is still unanswered here, so the single termination comes from this call.
    quit.handleQuit();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(terminated, 1);
}

TEST_F(QuitControllerTest, OverlaysCloseOnlyThroughTheFixedTable)
{
    int closed = 0;
    auto quit = make({{"closeTheOverlay:", [&] { ++closed; }}});
    // The last name lacks only the colon of the table's key, so a near match must not run the
    // closer.
    for (const char *name : {"", "terminate:", "doQuit", "1abc", "a b", "../x", "closeTheOverlay"})
        quit.closeOverlay(name);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(terminated, 0);
    quit.closeOverlay("closeTheOverlay:");
    EXPECT_EQ(closed, 1);
}

} // namespace
