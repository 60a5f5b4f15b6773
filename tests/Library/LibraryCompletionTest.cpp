// Completion callbacks, the ready-to-play step and the sign-in resume.

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Foundation/CStrings.hpp"

using namespace OrvelleTest;

namespace {

// Each test adds records, calls one manager method, then reads the record, the list and the
// recorded strings. The tables empty the list or the recorders between rows so that one row's
// effects cannot satisfy the next.
class LibraryCompletion : public LibraryFixture {
protected:
    // Compares shared pointers, so it asks for this very record; another one with the same title
    // and product id does not count.
    bool inList(const std::shared_ptr<VDGame> &game) const
    {
        return std::find(list.games.begin(), list.games.end(), game) != list.games.end();
    }
};

TEST_F(LibraryCompletion, KillTable)
{
    int posted = 0;
    const void *postedObject = nullptr;
    // The observer writes to locals by reference, so it has to be removed before they go out of
    // scope.
    auto token = env.center.addObserver("VDDownloadQueue", [&](const Platform::Notification &note) {
        ++posted;
        postedObject = note.sender;
    });
    // When kept is false, the row's cloud and statusNil values are not looked at. The two demo
    // rows differ only in status: the failed one stays in the list with a status, the started one
    // leaves it.
    struct Row {
        std::vector<std::string> tags;
        std::string_view status;
        bool kept;
        bool cloud;
        bool statusNil;
    } rows[] = {
        {{"purchase"}, VDGameStatus::DownloadStart, true, true, true},
        {{"cloud"}, VDGameStatus::DownloadStart, true, true, true},
        {{"demo"}, VDGameStatus::DownloadFail, true, false, false},
        {{"demo"}, VDGameStatus::DownloadStart, false, false, false},
    };
    for (const Row &row : rows) {
        auto game = add("g", "1", row.tags, row.status);
        // The count runs on across rows, so each kill is measured against the value just before
        // it: exactly one notification, whether the record stays or goes.
        const int before = posted;
        manager->downloadKill(game);
        EXPECT_EQ(inList(game), row.kept);
        EXPECT_EQ(posted, before + 1);
        EXPECT_EQ(postedObject, static_cast<const void *>(&downloads));
        if (row.kept) {
            EXPECT_EQ(game->isTaggedWithCloud(), row.cloud);
            EXPECT_EQ(game->isStatusNil(), row.statusNil);
        }
        list.games.clear();
    }
    env.center.removeObserver(token);
}

TEST_F(LibraryCompletion, InstallCompletionTable)
{
    defaults->setBool(true, "AppNotifyDownloadReady");
    struct Row {
        std::vector<std::string> tags;
        const char *appType;
        // The reply to the question. In these rows 1000 leads to removeDMG and 1001 to no install
        // call; nullopt goes with the row that asks nothing.
        std::optional<std::int64_t> answer;
        std::string_view status;
        const char *notification;
        bool asked;
        const char *installCall;
    } rows[] = {
        {{"purchase", "cloud"}, "A", 1000, VDGameStatus::GameReady, "Your purchase of “T” is now ready to play!", true, "removeDMG:T"},
        {{"demo"}, "A", 1001, VDGameStatus::DemoReady, "The demo of “T” is now ready to play!", true, ""},
        {{"purchase"}, "I", std::nullopt, VDGameStatus::DownloadFinish, "Your download of “T” is complete.", false, "selfInstaller:T"},
    };
    for (const Row &row : rows) {
        alerts.clear();
        installs.calls.clear();
        notifications.delivered.clear();
        // Set before installComplete, because the fixture's alert handler passes the answer on
        // while that call is still running.
        answer = row.answer;
        auto game = add("T", "5", row.tags, VDGameStatus::InstallBegin);
        game->setAppType(row.appType);
        manager->installComplete(game);
        EXPECT_EQ(game->status(), std::string(row.status));
        EXPECT_FALSE(game->isTaggedWithCloud());
        ASSERT_EQ(notifications.delivered.size(), 1u);
        EXPECT_EQ(notifications.delivered[0].body, row.notification);
        EXPECT_EQ(notifications.delivered[0].actionTarget, "5");
        EXPECT_EQ(alerts.size(), row.asked ? 1u : 0u);
        if (row.asked) {
            EXPECT_EQ(alerts[0].suppressionKey, "RemindRemoveDMGsSOC");
            EXPECT_EQ(alerts[0].suppressionQueue, VDGameManager::readyToPlayQueueName);
        }
        // An empty installCall begins with its terminating zero, so the row expects no calls at
        // all rather than one empty string.
        EXPECT_EQ(installs.calls, *row.installCall ? std::vector<std::string>{row.installCall} : std::vector<std::string>{});
        list.games.clear();
    }
    // With the preference off no banner is posted; the question is still asked.
    defaults->setBool(false, "AppNotifyDownloadReady");
    notifications.delivered.clear();
    alerts.clear();
    // The answer is still nullopt from the last row, so the question is recorded and left open.
    manager->installComplete(add("U", "6", {"purchase"}));
    EXPECT_TRUE(notifications.delivered.empty());
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(LibraryCompletion, RemovedFilesLeaveAnAccountEntryOrNothing)
{
    auto purchase = add("P", "1", {"purchase"}, VDGameStatus::GameReady);
    auto local = add("L", "", {"local"}, VDGameStatus::GameReady);
    manager->removeFilesComplete(purchase);
    manager->removeFilesComplete(local);
    EXPECT_TRUE(inList(purchase));
    EXPECT_TRUE(purchase->isTaggedWithCloud());
    EXPECT_TRUE(purchase->isStatusNil());
    EXPECT_FALSE(inList(local));
}

TEST_F(LibraryCompletion, SignInResumeGoesThroughTheFixedTable)
{
    auto game = add("Queued Later", "1", {"purchase"});
    auto hiddenGame = add("Hidden", "2", {"purchase", "hidden"});
    // Hides the second record from arrangedObjects but not from content; the row below with its
    // GUID expects no call.
    list.hidden = [](const VDGame &g) { return g.isTaggedWithHidden(); };

    manager->XAPIRequestLoginFromManager("VDDownloadManager", "queueGame:", game);
    // Three fields joined by commas (class name, selector, GUID), then encoded as base64. The
    // callback below has to take this form apart again.
    const std::string parameter = *CStrings::base64StringWithString("VDDownloadManager,queueGame:," + game->GUID());
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"web:(nil)", "xapi:loginrequired:VDGameManagerAction:" + parameter}));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"You must log in to your Orvelle account to perform this action."});

    // A pair outside the table is not even sent.
    shell.calls.clear();
    manager->XAPIRequestLoginFromManager("NSFileManager", "removeItemAtPath:", game);
    EXPECT_TRUE(shell.calls.empty());

    auto encode = [](const std::string &text) { return *CStrings::base64StringWithString(text); };
    // The first two rows are carried out. The others each differ in one respect: no GUID, a fourth
    // field, a refused pair, an id that is no record's GUID, a hidden record, and text that is not
    // base64.
    struct Row {
        std::string parameter;
        std::vector<std::string> downloadCalls;
        std::vector<std::string> installCalls;
    } rows[] = {
        {parameter, {"queue:Queued Later"}, {}},
        {encode("VDInstallManager,reinstallFromDMGForGame:," + game->GUID()), {}, {"reinstallFromDMG:Queued Later"}},
        {encode("VDDownloadManager,queueGame:"), {}, {}},
        {encode("VDDownloadManager,queueGame:," + game->GUID() + ",x"), {}, {}},
        {encode("VDGameManager,obliterateGame:," + game->GUID()), {}, {}},
        {encode("VDDownloadManager,queueGame:,0x7ffd1234"), {}, {}},
        {encode("VDDownloadManager,queueGame:," + hiddenGame->GUID()), {}, {}},
        {"not base64!", {}, {}},
    };
    for (const Row &row : rows) {
        downloads.calls.clear();
        installs.calls.clear();
        manager->XAPICallbackAction(row.parameter);
        EXPECT_EQ(downloads.calls, row.downloadCalls) << row.parameter;
        EXPECT_EQ(installs.calls, row.installCalls) << row.parameter;
    }
}

} // namespace
