/*
 * Puts game records into chosen states through the fake services of GameEnvironment and checks the
 * status entry, button, notifications and list marks that follow. A status row is picked from the
 * record's status, tags and flags together with live answers about the network and the queues, so
 * the tests change both the record and the environment. The environment has to exist before a
 * record is used, because its constructor installs the services. The last test goes one step
 * further, from the entry's selector name to the action method it calls.
 */
#include "tests/Games/GameTestSupport.hpp"

#include "Client/Games/VDGameActions.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace OrvelleTest;
using Platform::Value;
namespace S = VDGameStatus;
using E = VDStatusEntryID;

// One row of the status table test. The order number is checked twice, on the entry itself and on
// the game's action, so the two cannot drift apart.
struct StatusCase {
    const char *name;
    // Gets the environment as well as the game, since being offline or having a suspended queue
    // changes which entry is chosen for the same record.
    std::function<void(VDGame &, GameEnvironment &)> apply;
    E expected;
    int order;
};

// Several cases satisfy more than one entry, and these pin the precedence. A game whose CPU
// setting alone would give Incompatible (28) still gives Update (2) while online with a newer
// version; offline the update no longer applies and 28 comes through.
TEST(GameStatus, StatusTableChoosesTheFirstMatchingEntry)
{
    VDGame::loadStatusImages();
    // The view is captured as it is and made into a string only when the case runs, so pass it
    // only text that lives as long as the table, such as the status constants.
    auto status = [](std::string_view s) { return [s](VDGame &g, GameEnvironment &) { g.setStatus(std::string(s)); }; };
    // Neighbouring rows often differ in one condition, which shows what decides. InstallBegin
    // alone gives Installing (7), but with app type J it gives LaunchInstaller (6); a bought demo
    // gives ApplyPurchase (3) when it is ready to install and OnHold (26) when it is not.
    const StatusCase cases[] = {
        {"cpudisabled with update online", [](VDGame &g, GameEnvironment &) { g.addTag("all"); g.setCpuArch("1"); g.setUpdateVersionInt("9"); g.setStatus(std::string(S::GameReady)); }, E::Update, 2},
        {"cpudisabled with update offline", [](VDGame &g, GameEnvironment &e) { e.online = false; g.addTag("all"); g.setCpuArch("1"); g.setUpdateVersionInt("9"); g.setStatus(std::string(S::GameReady)); }, E::Incompatible, 28},
        {"several applications", [](VDGame &g, GameEnvironment &) { g.updateValue(Value(true), "isMultipleBinary"); g.setStatus(std::string(S::DownloadStart)); }, E::Incompatible, 28},
        {"returned", [](VDGame &g, GameEnvironment &) { g.addTag("returned"); }, E::Returned, 29},
        {"queued, queue runs", status(S::DownloadHandshake), E::Queued, 12},
        {"queued, queue suspended", [](VDGame &g, GameEnvironment &e) { e.queueActive = false; g.setStatus(std::string(S::DownloadInitialized)); }, E::ResumeAll, 11},
        {"downloading", status(S::DownloadStart), E::Pause, 9},
        {"paused", status(S::DownloadStop), E::Resume, 10},
        {"verifying", status(S::DownloadVerify), E::Validating, 8},
        {"download failed", status(S::DownloadFail), E::Retry, 13},
        {"downloaded disk image", status(S::DownloadFinish), E::FinishInstall, 5},
        {"downloaded self-installer", [](VDGame &g, GameEnvironment &) { g.setAppType("I"); g.setStatus(std::string(S::DownloadFinish)); }, E::LaunchInstaller, 6},
        {"self-installer launched", [](VDGame &g, GameEnvironment &) { g.setAppType("J"); g.setStatus(std::string(S::InstallBegin)); }, E::LaunchInstaller, 6},
        {"install begun", status(S::InstallBegin), E::Installing, 7},
        {"install finished", status(S::InstallFinish), E::Installing, 7},
        {"install failed", status(S::InstallFail), E::InstallFailed, 15},
        {"missing", status(S::Missing), E::Missing, 4},
        {"update online", [](VDGame &g, GameEnvironment &) { g.setUpdateVersionInt("9"); g.setStatus(std::string(S::GameReady)); }, E::Update, 2},
        {"local", [](VDGame &g, GameEnvironment &) { g.addTag("local"); g.setStatus(std::string(S::GameReady)); }, E::PlayLocal, 17},
        {"linked local", [](VDGame &g, GameEnvironment &) { g.addTag("local"); g.setLocalCloudLinkedProductID("7"); }, E::PlayLinkedLocal, 18},
        {"bought demo, installable", [](VDGame &g, GameEnvironment &) { g.setIsPurchasedDemo(true); g.setIsInstallReady(true); g.setStatus(std::string(S::DemoReady)); }, E::ApplyPurchase, 3},
        {"bought demo, not yet", [](VDGame &g, GameEnvironment &) { g.setIsPurchasedDemo(true); g.setStatus(std::string(S::DemoReady)); }, E::OnHold, 26},
        {"demo", status(S::DemoReady), E::PlayDemo, 16},
        {"game", status(S::GameReady), E::Play, 19},
        {"back-ordered", [](VDGame &g, GameEnvironment &) { g.updateValue(Value(true), "isBackOrder"); }, E::OnHold, 26},
        {"pre-ordered account game", [](VDGame &g, GameEnvironment &) { g.addTag("purchase"); g.updateValue(Value(true), "isPreOrder"); }, E::PreOrdered, 27},
        {"steam key", [](VDGame &g, GameEnvironment &) { g.addTag("cloud"); g.setAppType("S"); }, E::PlayOnSteam, 21},
        {"origin key", [](VDGame &g, GameEnvironment &) { g.addTag("cloud"); g.setAppType("O"); }, E::IncompatibleOrigin, 22},
        {"other key", [](VDGame &g, GameEnvironment &) { g.addTag("cloud"); g.setAppType("H"); }, E::SerialDetails, 23},
        {"account game", [](VDGame &g, GameEnvironment &) { g.addTag("purchase"); }, E::Install, 24},
        {"key, not an account game", [](VDGame &g, GameEnvironment &) { g.setAppType("H"); }, E::SerialDetails, 23},
        {"primordial", status(S::Primordial), E::Primordial, 30},
        {"nothing known", [](VDGame &, GameEnvironment &) {}, E::Unknown, 31},
    };
    // Each case gets a new environment and record, so an offline flag set by one row does not
    // reach the next. The environment is declared first and so destroyed last, which keeps the
    // services installed while the record goes away.
    for (const auto &c : cases) {
        GameEnvironment env;
        auto game = VDGame::create();
        c.apply(*game, env);
        const auto *entry = game->statusDict();
        // Fatal, because the entry is dereferenced below; a null here ends the whole test and
        // leaves the remaining rows unchecked.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->id, c.expected) << c.name;
        EXPECT_EQ(entry->actionOrder, c.order) << c.name;
        EXPECT_EQ(game->action(), c.order) << c.name;
        EXPECT_EQ(game->actionButtonTitle(), entry->label) << c.name;
    }
    // Entries without action keep their order; alert entries use the alert images.
    const auto *unknown = VDStatusTable::entry(E::Unknown);
    // With no selector there is nothing to pass to VDGameActions::perform, so a caller must test
    // the name before dereferencing it.
    EXPECT_FALSE(unknown->selectorName);
    EXPECT_EQ(unknown->buttonImages[0], "mg_status_alert_0");
    // The index matches the number at the end of the image name: slot 0 ends in _0 and slot 3 in
    // _3.
    EXPECT_EQ(VDStatusTable::entry(E::Play)->buttonImages[3], "mg_status_standard_3");
    // The table holds 27 entries while order numbers go up to 31, so an order number is not a
    // position in the table. Adding or removing an entry means changing this count.
    EXPECT_EQ(VDStatusTable::entries()->size(), 27u);
}

// Counts posts on the environment's own notification center, which install() hands to the
// services. Three histories are compared: no earlier status, the same ready status reached again,
// and a ready status this record has not had before.
TEST(GameStatus, ReadyNotificationsOnlyAfterAnEarlierStatusAndNotForTheSameReadyAgain)
{
    GameEnvironment env;
    int gameReady = 0;
    int demoReady = 0;
    env.center.addObserver(S::GameReadyNotification, [&](const Platform::Notification &) { ++gameReady; });
    env.center.addObserver(S::DemoReadyNotification, [&](const Platform::Notification &) { ++demoReady; });
    auto game = VDGame::create();
    ChangeRecorder changes(*game);

    game->setStatus(std::string(S::DemoReady)); // from nil: nothing posted
    EXPECT_EQ(demoReady, 0);
    // Ready again as the same, after a reinstall (its status removed on the way, as the
    // download queue does) or an update: no new demo.
    for (const bool removed : {false, true}) {
        // The first round goes on directly from DemoReady, the second passes through a removed
        // status. The record must remember across that gap that it was already a ready demo, or
        // the second round would announce it again.
        if (removed)
            game->removeStatus();
        game->setStatus(std::string(S::DownloadInitialized));
        // The statuses in between are set on purpose: DemoReady then follows an earlier status, so
        // the rule about nil cannot be what keeps the count at 0.
        game->setStatus(std::string(S::InstallBegin));
        game->setStatus(std::string(S::DemoReady));
    }
    EXPECT_EQ(demoReady, 0);
    // The bought game in the demo's place is new.
    game->setStatus(std::string(S::DownloadFinish));
    // The count is read right after the join with no main loop run, so the post has to be complete
    // when setStatus returns. The join also makes the worker's increment visible to this thread.
    std::thread([&] { game->setStatus(std::string(S::GameReady)); }).join(); // posted on the worker
    EXPECT_EQ(gameReady, 1);
    // Takes the same steps as the loop above but has never been a ready demo, so this time
    // DemoReady is announced and the count goes from 0 to 1.
    auto fresh = VDGame::create();
    fresh->setStatus(std::string(S::DownloadInitialized));
    fresh->setStatus(std::string(S::DemoReady));
    EXPECT_EQ(demoReady, 1);

    // Drops what the earlier statuses announced, so the empty lists below speak of removeStatus
    // alone.
    changes.clear();
    game->removeStatus();
    EXPECT_TRUE(game->isStatusNil());
    EXPECT_TRUE(changes.changed.empty());
    EXPECT_TRUE(changes.invalidated.empty());

    game->setStatus(std::string(S::GameReady)); // status was removed: nil again, nothing posted
    EXPECT_EQ(gameReady, 1);
    // Removing the status announced nothing, so this single change comes from the setStatus call
    // just above.
    EXPECT_EQ(changes.count("status"), 1u);
    // The button title depends on the status, so observers learn of it as an invalidated key and
    // not as a changed one.
    EXPECT_NE(std::find(changes.invalidated.begin(), changes.invalidated.end(), "actionButtonTitle"),
              changes.invalidated.end());
}

// Runs one record through a sequence in which every step builds on the flags left by the one
// before, so the order of the blocks matters.
TEST(GameStatus, DownloadsListMarkAndRowState)
{
    GameEnvironment env;
    auto game = VDGame::create();
    game->setStatus(std::string(S::DownloadStart));
    EXPECT_FALSE(game->showInDownloadsList());
    // Entering the queue is what sets the mark; DownloadStart on its own did not set it above.
    game->setStatus(std::string(S::DownloadInitialized));
    EXPECT_TRUE(game->showInDownloadsList());
    // A mark taken away by hand has to stay away while the same download moves on to its next
    // status.
    game->setShowInDownloadsList(false);
    game->setStatus(std::string(S::DownloadStart));
    EXPECT_FALSE(game->showInDownloadsList());

    // The status is DownloadStart here, yet the bar stays hidden until the download manager
    // reports the game as queued.
    EXPECT_FALSE(game->progressBarVisible());
    env.downloadQueued = true;
    EXPECT_TRUE(game->progressBarVisible());
    // downloadQueued is still true, so it is the change of status back to DownloadInitialized that
    // hides the bar.
    game->setStatus(std::string(S::DownloadInitialized));
    EXPECT_FALSE(game->progressBarVisible());
    // An install in the queue shows the bar even with the status that hid it a moment ago.
    env.installQueued = true;
    EXPECT_TRUE(game->progressBarVisible());

    game->setStatus(std::string(S::DemoReady));
    EXPECT_TRUE(game->helpButtonVisible());
    EXPECT_EQ(game->helpButtonImage(), "mg_buynow");
    // The buy image needs the network: the same demo has no image once offline.
    env.online = false;
    EXPECT_EQ(game->helpButtonImage(), "");
    game->setAppType("S");
    // A null value clears the status, so the image now comes from the app type. The environment is
    // still offline, which shows that this image does not depend on the network.
    game->setStatus(Value());
    EXPECT_EQ(game->helpButtonImage(), "mg_tag_steam");
}

// Follows a selector name from the status entry to the method it calls, and checks that a name
// outside the table is refused.
TEST(GameStatus, ActionsDispatchThroughTheFixedTable)
{
    // The empty overrides leave last as it was, so a selector that reached one of them by mistake
    // would fail the comparison that follows.
    struct Recorder : VDGameActions {
        std::string last;
        void updateGame(Game) override { last = "update"; }
        void applyPurchaseForGame(Game) override {}
        void findMissingGame(Game) override {}
        void finishInstallForGame(Game) override {}
        void playGame(Game) override { last = "play"; }
        void whatsThisForGame(Game) override {}
        void pauseDownloadForGame(Game) override {}
        void resumeDownloadForGame(Game) override {}
        void activateDownloadQueueForGame(Game) override {}
        void retryDownloadForGame(Game) override {}
        void installGame(Game) override {}
        void cpuDisabledForGame(Game) override {}
        void returnedForGame(Game) override {}
        void keyDetailsForGame(Game) override { last = "key"; }
    } recorder;
    GameEnvironment env;
    VDGame::loadStatusImages();
    auto game = VDGame::create();
    game->setStatus(std::string(S::GameReady));
    ASSERT_TRUE(VDGameActions::perform(*game->statusDict()->selectorName, recorder, game));
    EXPECT_EQ(recorder.last, "play");
    // The record is still GameReady: perform goes by the name it is given and does not ask whether
    // the record's status offers that action.
    EXPECT_TRUE(VDGameActions::perform(*VDStatusTable::entry(E::SerialDetails)->selectorName, recorder, game));
    EXPECT_EQ(recorder.last, "key");
    EXPECT_FALSE(VDGameActions::perform("deleteEverything:", recorder, game));
}

} // namespace
