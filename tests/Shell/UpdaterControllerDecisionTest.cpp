// The update controller's decisions with the application around it replaced by recorded
// answers: postponements, the sheet's answers, notifications, aborts after launch.

#include "Client/Shell/VDUpdaterController.hpp"
#include "Platform/System/UpdaterError.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

namespace U = Platform::UpdaterError;

// The world as the controller sees it, and what it did to it.
struct World {
    // With these defaults a found update is put off by nothing and shown as a sheet at once. Each
    // test changes just the conditions it is about.
    bool active = true;
    std::optional<double> idle; // unknown
    bool inhibit = false;
    bool sheetAttached = false;
    bool critical = false;
    // When false, a found update is announced by a notification first, and the sheet waits for the
    // click.
    bool mainWindowKey = true;

    std::vector<VDUpdateSheetText> sheets;
    // The completion of the latest sheet, kept so that a test can answer in the user's place: 1000
    // accepts, 1001 is the second button. It stays callable after an answer, and some tests answer
    // more than once.
    std::function<void(std::int64_t)> sheetCompletion;
    std::vector<Platform::UserNotification> notifications;
    int withdrawn = 0;
    std::vector<std::string> errorsShown;
    std::vector<std::string> informational;
    std::vector<std::string> critical_alerts;
    // "up to date" or "failed: <reason>" per answer to a menu check.
    std::vector<std::string> checkAnswers;
    int terminated = 0;
    int paused = 0;

    // The closures hold `this` and read the fields when they are called. A test can therefore
    // change the world after the controller is built, but the World has to outlive the controller,
    // which is why it is declared first in each test.
    VDUpdaterEnvironment environment()
    {
        VDUpdaterEnvironment e;
        // Equal to the compiled number, so that no build mismatch plays a part in these tests.
        e.bundleVersion = VDUpdaterController::compiledBuildNumber;
        e.networkOnline = [] { return true; };
        e.applicationActive = [this] { return active; };
        e.idleSeconds = [this] { return idle; };
        e.idleInhibitHeld = [this] { return inhibit; };
        e.mainWindowHasSheet = [this] { return sheetAttached; };
        e.criticalActivityInProgress = [this] { return critical; };
        e.mainWindowIsKey = [this] { return mainWindowKey; };
        e.deliverNotification = [this](const Platform::UserNotification &n) { notifications.push_back(n); };
        e.withdrawNotification = [this](const std::string &) { ++withdrawn; };
        e.showSheet = [this](const VDUpdateSheetText &text, std::function<void(std::int64_t)> completion) {
            sheets.push_back(text);
            sheetCompletion = std::move(completion);
        };
        e.showError = [this](const Platform::Error &error) { errorsShown.push_back(error.message); };
        e.showInformational = [this](const std::string &title, const std::string &) {
            informational.push_back(title);
        };
        // The title is recorded and the completion dropped, so the critical alert stays unanswered
        // here.
        e.showCritical = [this](const std::string &title, const std::string &, const std::string &,
                                const std::string &,
                                std::function<void(std::int64_t)>) { critical_alerts.push_back(title); };
        // Both arguments are folded into one string, so a case can list its expected answers as
        // plain text: false with "offline" would become "failed: offline".
        e.showUserCheckAnswer = [this](bool upToDate, const std::string &reason) {
            checkAnswers.push_back(upToDate ? "up to date" : "failed: " + reason);
        };
        e.terminate = [this] { ++terminated; };
        e.pauseAllDownloads = [this] { ++paused; };
        return e;
    }
};

// Going online takes the controller out of the launch chain. Before that it lets a found update
// straight through, and none of the postponement rules could be seen.
std::unique_ptr<VDUpdaterController> onlineController(World &world)
{
    auto controller = std::make_unique<VDUpdaterController>(
        world.environment(), VDUpdateItemFilter(VDUpdateItemFilter::Machine{}));
    controller->goOnline();
    return controller;
}

// One found update as the framework asks about it; the presentation runs on the main queue.
bool foundUpdate(VDUpdaterController &controller, bool fromMenu = false)
{
    // The menu check is repeated for every found update, because a test may call this many times
    // and each round has to count as the user's.
    if (fromMenu)
        controller.checkForUpdates(true);
    const bool proceed = controller.shouldProceedWithUpdate({}, Platform::UpdateCheckKind::Standard);
    OrvelleTest::runMainLoopFor(0.01);
    return proceed;
}

// One reason to put an update off, with the number of refusals expected from each of the two
// counters before the sheet appears.
struct PostponementCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // and underscores.
    const char *name;
    std::function<void(World &)> setUp;
    bool fromMenu;
    int activityPostponements; // by the activity-or-sheet counter
    int criticalPostponements;
};

class UpdatePostponementTest : public ::testing::TestWithParam<PostponementCase> {};

// Offers the same update once per expected postponement and then once more. For BothCountersRunOut
// that is 5 + 5 = 10 refusals without a sheet, and the eleventh offer presents it although the
// user is still active and the critical operation still runs.
TEST_P(UpdatePostponementTest, PutsOffUpToTheLimitThenPresents)
{
    World world;
    GetParam().setUp(world);
    auto controller = onlineController(world);
    const int postponements = GetParam().activityPostponements + GetParam().criticalPostponements;
    for (int i = 0; i < postponements; ++i) {
        EXPECT_FALSE(foundUpdate(*controller, GetParam().fromMenu));
        // A postponed update is asked about again after the short interval, not at the next daily
        // check.
        EXPECT_EQ(controller->timerInterval(), VDUpdaterController::postponeInterval);
        EXPECT_TRUE(world.sheets.empty()) << "postponement " << i;
    }
    // Checked after the loop as totals, so the order in which the two counters are used up is left
    // open.
    EXPECT_EQ(controller->sheetOrIdleDelayCount(), GetParam().activityPostponements);
    EXPECT_EQ(controller->criticalDelayCount(), GetParam().criticalPostponements);

    // Presenting also answers false: the framework must not go on while the sheet waits for the
    // user. The go-ahead comes with a later check, once the update has been accepted.
    EXPECT_FALSE(foundUpdate(*controller, GetParam().fromMenu));
    EXPECT_EQ(world.sheets.size(), 1u);
    // With the sheet up the timer is parked, so another check does not come at the postponement
    // pace while the user decides.
    EXPECT_EQ(controller->timerInterval(), VDUpdaterController::parkedInterval);
}

// The limit is five for each counter. Idle times are in seconds: 10 counts as an active user, and
// 600 does too while an idle inhibitor is held. An inactive application or an unknown idle time
// puts nothing off. A menu check ignores the user's activity, since the user has just asked, but
// still waits for a sheet that is already open.
INSTANTIATE_TEST_SUITE_P(
    Reasons, UpdatePostponementTest,
    ::testing::Values(
        PostponementCase{"ActiveUser", [](World &w) { w.idle = 10; }, false, 5, 0},
        PostponementCase{"AwakeDisplayHeld", [](World &w) { w.idle = 600, w.inhibit = true; }, false, 5, 0},
        PostponementCase{"InactiveApplication", [](World &w) { w.active = false, w.idle = 1; }, false, 0, 0},
        PostponementCase{"UnknownIdleTimeCountsAsIdle", [](World &) {}, false, 0, 0},
        PostponementCase{"MenuCheckSkipsTheActivityRule", [](World &w) { w.idle = 1; }, true, 0, 0},
        PostponementCase{"MenuCheckWaitsForAnOpenSheet", [](World &w) { w.sheetAttached = true; }, true, 5,
                         0},
        PostponementCase{"CriticalOperation", [](World &w) { w.critical = true; }, false, 0, 5},
        PostponementCase{"BothCountersRunOut", [](World &w) { w.idle = 1, w.critical = true; }, false, 5, 5}),
    [](const auto &info) { return std::string(info.param.name); });

// An active user and a critical operation would cost ten postponements once online, yet in the
// launch chain the first question is answered with yes.
TEST(UpdateControllerTest, LaunchChainLetsAFoundUpdateThroughAtOnce)
{
    World world;
    world.idle = 1;
    world.critical = true;
    VDUpdaterController controller(world.environment(), VDUpdateItemFilter(VDUpdateItemFilter::Machine{}));
    EXPECT_TRUE(controller.inLaunchChain());
    EXPECT_TRUE(controller.shouldProceedWithUpdate({}, Platform::UpdateCheckKind::Standard));
    // In the launch chain the question before installing is left to the framework. After goOnline
    // the controller's own sheet asks, and a second question would be one too many.
    EXPECT_TRUE(controller.shouldAskBeforeInstalling());
    controller.goOnline();
    EXPECT_FALSE(controller.shouldAskBeforeInstalling());
}

// Three refusals are counted as delays, each followed by the daily interval. The fourth showing
// names its second button "Quit", and the same answer 1001 then ends the application.
TEST(UpdateControllerTest, SheetOffersQuitAtTheFourthShowingAndQuits)
{
    World world;
    auto controller = onlineController(world);
    for (int showing = 1; showing <= 3; ++showing) {
        foundUpdate(*controller);
        ASSERT_EQ(world.sheets.size(), std::size_t(showing));
        // An empty title leaves the choice of text to the sheet, which then shows "Not Now".
        EXPECT_TRUE(world.sheets.back().secondButton.empty());
        world.sheetCompletion(1001);
        EXPECT_EQ(controller->userDelayCount(), showing);
        EXPECT_EQ(controller->timerInterval(), VDUpdaterController::dailyInterval);
    }
    EXPECT_EQ(world.terminated, 0);
    foundUpdate(*controller);
    EXPECT_EQ(world.sheets.back().secondButton, "Quit");
    // The question about installing now is gone from the text, since refusing no longer means
    // later.
    EXPECT_EQ(world.sheets.back().message, "An update to the Orvelle software is now available.");
    world.sheetCompletion(1001);
    EXPECT_EQ(world.terminated, 1);
}

// The sheet is already up when the critical operation begins, so the acceptance itself has to be
// put off. Five acceptances are answered with a message, and the sixth is taken although the
// operation still runs.
TEST(UpdateControllerTest, AcceptingDuringACriticalOperationPostponesFiveTimes)
{
    World world;
    auto controller = onlineController(world);
    foundUpdate(*controller);
    world.critical = true;
    for (int i = 1; i <= 5; ++i) {
        // Answers through the kept completion again, without a new found update in between.
        world.sheetCompletion(1000);
        EXPECT_EQ(world.informational.size(), std::size_t(i));
        EXPECT_EQ(world.informational.back(), "Software update is unavailable.");
        EXPECT_EQ(controller->criticalDelayCount(), i);
        // A postponed acceptance must not leave the flag set, or the next found update would pass
        // without asking.
        EXPECT_FALSE(controller->userAcceptedUpdate());
    }
    world.sheetCompletion(1000);
    EXPECT_TRUE(controller->userAcceptedUpdate());
    // Downloads are paused once, by the acceptance that counted and not by the five before it.
    EXPECT_EQ(world.paused, 1);
    // The check that follows lets the found update through.
    EXPECT_TRUE(controller->shouldProceedWithUpdate({}, Platform::UpdateCheckKind::Standard));
}

// Follows the found update from the notification through the click to the sheet, with clicks in
// between that must not open anything.
TEST(UpdateControllerTest, NotificationWhileTheWindowIsNotKeyBecomesTheSheet)
{
    World world;
    world.mainWindowKey = false;
    auto controller = onlineController(world);
    foundUpdate(*controller);
    ASSERT_EQ(world.notifications.size(), 1u);
    EXPECT_EQ(world.notifications[0].title, "Software Update Found");
    EXPECT_EQ(world.notifications[0].defaultAction, "app.update-available");
    // Its user info rides with the click as the action's target.
    ASSERT_EQ(world.notifications[0].actionTarget, std::optional<std::string>("updateAvailable"));
    // Built from the notification's own target, so the test fails if what is sent and what is
    // recognised on the click drift apart.
    const Platform::Dictionary userInfo{{"Updater", Platform::Value(*world.notifications[0].actionTarget)}};
    EXPECT_TRUE(world.sheets.empty());
    // User info without the updater's key belongs to someone else and is left unhandled. The next
    // line has the right info but an activation of 3, which does not open the sheet either; 2
    // does.
    EXPECT_FALSE(controller->handleUserNotification(1, {{"Other", Platform::Value("x")}}));
    EXPECT_FALSE(controller->handleUserNotification(3, userInfo));
    EXPECT_TRUE(world.sheets.empty());
    EXPECT_TRUE(controller->handleUserNotification(2, userInfo));
    EXPECT_EQ(world.sheets.size(), 1u);
    // Handling the click withdraws the notification and clears the pending state, so it cannot be
    // clicked a second time.
    EXPECT_EQ(world.withdrawn, 1);
    EXPECT_FALSE(controller->notificationPending());
}

// Feed errors and "no update" are neither shown nor counted. A signature error is: the first two
// are shown as ordinary errors, and the third brings the critical alert in place of a third error.
TEST(UpdateControllerTest, AbortsAfterLaunchCountTowardsTheFailureAlertButFeedErrorsStaySilent)
{
    World world;
    auto controller = onlineController(world);
    const auto feedError = U::make(U::AppcastError, "feed");
    // Three times on purpose, the number that would raise the critical alert if feed errors
    // counted.
    for (int i = 0; i < 3; ++i)
        controller->didAbortWithError(feedError);
    controller->didAbortWithError(U::noUpdate(U::OnLatestVersion, "latest"));
    EXPECT_TRUE(world.errorsShown.empty());
    // The count belongs to the class and not to one controller, so failures left over from another
    // test in the same process would show up here.
    EXPECT_EQ(VDUpdaterController::failureCount(), 0);

    const auto failed = U::make(U::SignatureError, "unsigned");
    controller->didAbortWithError(failed);
    controller->didAbortWithError(failed);
    EXPECT_EQ(world.errorsShown.size(), 2u);
    EXPECT_TRUE(world.critical_alerts.empty());
    controller->didAbortWithError(failed);
    EXPECT_EQ(world.errorsShown.size(), 2u);
    ASSERT_EQ(world.critical_alerts.size(), 1u);
    EXPECT_EQ(world.critical_alerts[0], "Software update has failed too many times.");
}

TEST(UpdateControllerTest, MenuCheckWhileOfflineSaysWhyAndChecksNothing)
{
    World world;
    // A changed copy of the environment: its other closures still record into `world`.
    auto environment = world.environment();
    environment.networkOnline = [] { return false; };
    VDUpdaterController controller(environment, VDUpdateItemFilter(VDUpdateItemFilter::Machine{}));
    controller.userCheckForUpdate();
    OrvelleTest::runMainLoopFor(0.01);
    // A flag left standing would make the next daily check answer as if the user had asked for it.
    EXPECT_FALSE(controller.userInitiatedUpdate());
    ASSERT_EQ(world.checkAnswers.size(), 1u);
    // Looks for the one word that gives the reason, so the rest of the sentence may be reworded.
    EXPECT_NE(world.checkAnswers[0].find("offline"), std::string::npos) << world.checkAnswers[0];
}

// One way a check can end, with the answers the user should see; an empty list means silence.
struct CheckAnswerCase {
    const char *name;
    bool fromMenu;
    std::function<void(VDUpdaterController &)> outcome;
    std::vector<std::string> answers;
};

class UserCheckAnswerTest : public ::testing::TestWithParam<CheckAnswerCase> {};

// A check from the menu always ends in a visible answer; the daily check stays quiet.
TEST_P(UserCheckAnswerTest, AnswersOnlyTheUsersCheck)
{
    World world;
    auto controller = onlineController(world);
    if (GetParam().fromMenu)
        controller->checkForUpdates(true);
    GetParam().outcome(*controller);
    EXPECT_EQ(world.checkAnswers, GetParam().answers);
    // Holds for both kinds of check: the outcome ends the user's check, so later outcomes are
    // quiet again.
    EXPECT_FALSE(controller->userInitiatedUpdate());
}

// "No update" may arrive through either delegate method and has to read the same. Being on the
// latest version, or ahead of the feed, counts as up to date; any other reason is a failure with
// its text, and a feed error gets a sentence in front of its own message.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UserCheckAnswerTest,
    ::testing::Values(
        CheckAnswerCase{"LatestVersion", true,
                        [](VDUpdaterController &c) { c.didNotFindUpdate(U::noUpdate(U::OnLatestVersion, "")); },
                        {"up to date"}},
        CheckAnswerCase{"NewerThanTheFeed", true,
                        [](VDUpdaterController &c) {
                            c.didNotFindUpdate(U::noUpdate(U::OnNewerThanLatestVersion, ""));
                        },
                        {"up to date"}},
        CheckAnswerCase{"NothingForThisSystem", true,
                        [](VDUpdaterController &c) {
                            c.didNotFindUpdate(U::noUpdate(U::NoItemForThisSystem, "No update for this system"));
                        },
                        {"failed: No update for this system"}},
        CheckAnswerCase{"UnreadableFeed", true,
                        [](VDUpdaterController &c) { c.didAbortWithError(U::make(U::AppcastError, "HTTP 500")); },
                        {"failed: The update information could not be read: HTTP 500"}},
        CheckAnswerCase{"LatestVersionByAbort", true,
                        [](VDUpdaterController &c) { c.didAbortWithError(U::noUpdate(U::OnLatestVersion, "")); },
                        {"up to date"}},
        CheckAnswerCase{"DailyCheckIsQuiet", false,
                        [](VDUpdaterController &c) {
                            // Both ways of ending are sent in one case, since neither may produce
                            // an answer for the daily check.
                            c.didNotFindUpdate(U::noUpdate(U::OnLatestVersion, ""));
                            c.didAbortWithError(U::make(U::AppcastError, "HTTP 500"));
                        },
                        {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The application runs its own timer, so checks the framework starts in the background are
// refused, while standard and probing ones pass.
TEST(UpdateControllerTest, FrameworkBackgroundChecksAreRefused)
{
    World world;
    VDUpdaterController controller(world.environment(), VDUpdateItemFilter(VDUpdateItemFilter::Machine{}));
    EXPECT_FALSE(controller.mayPerformUpdateCheck(Platform::UpdateCheckKind::Background));
    EXPECT_TRUE(controller.mayPerformUpdateCheck(Platform::UpdateCheckKind::Standard));
    EXPECT_TRUE(controller.mayPerformUpdateCheck(Platform::UpdateCheckKind::Probing));
    // A number outside the known kinds gives a fixed text instead of failing.
    EXPECT_EQ(VDUpdaterController::stringForUpdateCheck(7), "*unknown*");
}

} // namespace
