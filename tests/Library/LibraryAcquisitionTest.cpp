// The acquisition decision, and acquisitions from store download answers and product ids
// against the stand-in store.

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "tools/standin-store/StandinProducts.hpp"

using namespace OrvelleTest;

namespace {

// Checks how the manager decides whether a product may be downloaded, first by calling
// shouldDownload directly on a prepared library, then by feeding it store answers, header
// dictionaries and product ids. The table test uses the plain fixture; the derived fixture starts
// the store and serves products 100 and 200 before each test, so that requests for details get an
// answer. Outcomes are read from the fixture's records of alerts, shell calls, queued downloads
// and listed games. Queueing may happen only after the store has answered, so those tests run the
// main loop until the call shows up.
class LibraryAcquisition : public LibraryFixture {};

TEST_F(LibraryAcquisition, DecisionTable)
{
    // The library is built once and shared by all rows below. Ids 1 to 8 each stand for one prior
    // state, and id 9 matches no entry. Entry 3 belongs to user 7, not to the signed-in 42.
    signIn("42");
    auto queued = add("Queued", "1", {"purchase"}, VDGameStatus::DownloadStart);
    downloads.queued.push_back(queued.get());
    add("Running", "2", {"purchase"}, VDGameStatus::GameReady)->setBundleID("com.test.running");
    // The running check goes by bundle id, so this string has to equal the one set on the entry.
    running.insert("com.test.running");
    add("OtherAccount", "3", {"purchase", "cloud"})->setUserID("7");
    auto linked = add("Linked", "4", {"purchase", "cloud", "linked"});
    linked->setUserID("42");
    auto twin = add("Twin", "", {"local"});
    // Twin has no product id of its own and points at 4 instead. That link is what separates row 4
    // (already installed and Cloud Linked) from row 5, whose entry has the same tags but no local
    // twin.
    twin->setLocalCloudLinkedProductID("4");
    add("LinkedAlone", "5", {"purchase", "cloud", "linked"})->setUserID("42");
    auto cloud = add("Cloud", "6", {"purchase", "cloud"});
    cloud->setUserID("42");
    auto demo = add("Demo", "7", {"demo"}, VDGameStatus::DemoReady);
    add("Installed", "8", {"purchase"}, VDGameStatus::GameReady);

    // Names the one out parameter a row expects to be filled. None covers refusals as well as a
    // plain new download: the last row for id 9 returns true with all three left empty.
    enum Out { None, Push, Reinstall, CloudOut };
    struct Row {
        const char *pid;
        bool isDemo, demoIsFull;
        // Either value can refuse a download by itself: "ppc" as the requirement or "1" as the
        // architecture. The second row for id 6 shows that the processor check wins even where a
        // cloud entry would otherwise be handed out.
        const char *cpuReq, *cpuArch;
        bool result;
        Out out;
        const char *alert;  // title of the alert or Show Me alert, "" none
    } rows[] = {
        {"1", false, false, "", "", false, None, "“New title” is currently downloading."},
        {"2", false, false, "", "", false, None, "“Running” is running."},
        {"3", true, false, "", "", false, None, "You must be Signed In to download “New title”."},
        {"4", false, false, "", "", false, None, "“New title” is already installed and Cloud Linked to your account."},
        {"5", false, false, "", "", false, None, "New title"},
        {"6", false, false, "", "", true, CloudOut, ""},
        {"6", false, false, "ppc", "", false, None, "PowerPC games are not supported."},
        {"7", false, true, "", "", true, Push, ""},
        {"7", false, false, "", "", true, Reinstall, ""},
        {"7", true, false, "", "", false, None, "“New title” was found in your My Games list."},
        {"8", false, false, "", "", false, None, "“New title” was found in your My Games list."},
        {"9", false, false, "", "1", false, None, "32-bit games are not supported."},
        {"9", false, false, "", "", true, None, ""},
    };
    for (const Row &row : rows) {
        alerts.clear();
        shell.showMe.clear();
        // Declared inside the loop so that an entry handed out for one row can't satisfy the next.
        VDGameManager::Game push, reinstall, cloudOut;
        const bool result = manager->shouldDownload(row.pid, "New title", row.cpuReq, row.cpuArch, row.isDemo,
                                                    row.demoIsFull, &push, &reinstall, &cloudOut);
        SCOPED_TRACE(std::string(row.pid) + " " + row.alert);
        EXPECT_EQ(result, row.result);
        // Each out parameter is compared on every row, so filling a wrong one fails too. Id 7
        // shows the choice: a full demo gives push, a full game gives reinstall, and asking for
        // the demo again gives only an alert.
        EXPECT_EQ(push, row.out == Push ? demo : nullptr);
        EXPECT_EQ(reinstall, row.out == Reinstall ? demo : nullptr);
        EXPECT_EQ(cloudOut, row.out == CloudOut ? cloud : nullptr);
        // Plain alerts and Show Me alerts go into one list, so a row passes only with exactly one
        // message, or none, whichever way it was shown.
        std::vector<std::string> titles = alertTitles();
        for (const auto &showMe : shell.showMe)
            titles.push_back(showMe.title);
        EXPECT_EQ(titles, *row.alert ? std::vector<std::string>{row.alert} : std::vector<std::string>{});
    }
}

class StoreAcquisition : public LibraryAcquisition {
protected:
    void SetUp() override
    {
        // The inherited set-up comes first, then the store, then the products it answers with.
        // Product 200 differs from 100 in its first flag, which the product id test sees come back
        // as the demo tag.
        LibraryAcquisition::SetUp();
        startStore();
        OrvelleStandin::serveProducts(endpoint, {{"100", "Full Game", false, false, "A", "", ""},
                                                 {"200", "Some Demo", true, false, "A", "", ""}});
    }

    // The status is 200 in each answer, so only the address and the headers can make the manager
    // treat two answers differently.
    Platform::WebResponse downloadAnswer(const std::string &url, std::vector<std::pair<std::string, std::string>> headers)
    {
        Platform::WebResponse response;
        response.url = url;
        response.statusCode = 200;
        response.headers = std::move(headers);
        return response;
    }

    // Reads the endpoints at the time of the call, so it has to be used after the store has been
    // started.
    std::string storeURL() const { return VDEndpoints::current()->storeBase + "download?pid=100"; }
};

TEST_F(StoreAcquisition, DownloadAnswerFromTheStoreStartsOneDownload)
{
    int cancelled = 0;
    VDStoreDownload download{[&] { ++cancelled; }, "download 1"};
    // The action header is in lower case here and in capitals elsewhere, so names must match
    // regardless of case. The title travels as base64 and has to come out decoded in the queue
    // call.
    const auto answer = downloadAnswer(storeURL(), {{"x-ovlclient-action", "downloadfile"},
                                                    {"X-OVLCLIENT-PID", "100"},
                                                    {"X-OVLCLIENT-TITLE64", *CStrings::base64StringWithString("Full Game")},
                                                    {"X-OVLCLIENT-BOXSHOT", "box.png"}});
    // The same answer twice in a row: the second details request is refused while pending.
    manager->downloadDidReceiveResponse(download, answer);
    manager->downloadDidReceiveResponse(download, answer);
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.calls.empty(); }));
    // Runs on a little longer after the first queue call, so that a second one would have time to
    // appear before the calls are compared.
    runMainLoopFor(0.05);
    // Both web downloads are cancelled, each through its own answer, although only one game is
    // queued and only one box-shot animated.
    EXPECT_EQ(cancelled, 2);
    EXPECT_EQ(downloads.calls, std::vector<std::string>{"queue:Full Game"});
    ASSERT_EQ(list.games.size(), 1u);
    EXPECT_TRUE(list.games[0]->isTaggedWithPurchase());
    EXPECT_EQ(list.games[0]->status(), std::string(VDGameStatus::Primordial));
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "animate:box.png"), 1);
}

TEST_F(StoreAcquisition, DownloadAnswersFromOtherHostsAreIgnored)
{
    int cancelled = 0;
    VDStoreDownload download{[&] { ++cancelled; }, "download 2"};
    manager->downloadWillSendRequest(
        download, downloadAnswer("https://elsewhere.example/x", {{"X-OVLCLIENT-ACTION", "downloadfile"},
                                                                 {"X-OVLCLIENT-PID", "100"},
                                                                 {"X-OVLCLIENT-UID", "66"}}));
    // Nothing is expected to happen, so there is no event to wait for; a fixed time gives an
    // unwanted request the chance to show.
    runMainLoopFor(0.1);
    // The foreign download is still cancelled, but its headers have no effect: no store call is
    // made, and user id 66 signs nobody in.
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(endpoint.calls().empty());
    EXPECT_FALSE(users->isLoggedIn());
}

TEST_F(StoreAcquisition, ProductIDFromTheHelperReadsTheDemoFlag)
{
    // Only the id is passed, so the demo tag can come only from the details the store returns for
    // product 200.
    manager->triggerDownloadWithProductID("200");
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.calls.empty(); }));
    ASSERT_EQ(list.games.size(), 1u);
    EXPECT_TRUE(list.games[0]->isTaggedWithDemo());
    EXPECT_FALSE(list.games[0]->isTaggedWithPurchase());
}

TEST_F(StoreAcquisition, MinimumSystemQuestion)
{
    const Platform::Dictionary headers{{"X-OVLCLIENT-ACTION", "downloadfile"},
                                       {"X-OVLCLIENT-PID", "100"},
                                       {"X-OVLCLIENT-TITLE64", *CStrings::base64StringWithString("Full Game")},
                                       {"X-OVLCLIENT-MINOS", "11.0.0"}};
    // 1001 declines the question and 1000 accepts it. The reply has to be set before the call that
    // asks.
    answer = 1001;
    manager->triggerDownloadWithDictionary(headers);
    runMainLoopFor(0.1);
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"This game may not be compatible with macOS 10.15.7."});
    EXPECT_TRUE(endpoint.calls().empty());

    alerts.clear();
    answer = 1000;
    manager->triggerDownloadWithDictionary(headers);
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.calls.empty(); }));
    EXPECT_EQ(alerts.size(), 1u); // asked once, the second run goes without the minimum

    alerts.clear();
    Platform::Dictionary same = headers;
    // A minimum equal to the system's own 10.15.7 raises no question; 11.0.0 did. The id changes
    // too, since 100 has just been queued and could bring up an alert of its own.
    same["X-OVLCLIENT-MINOS"] = "10.15.7";
    same["X-OVLCLIENT-PID"] = "300";
    manager->triggerDownloadWithDictionary(same);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(StoreAcquisition, RedownloadRefusesEntriesInOtherStates)
{
    auto failed = add("Failed", "100", {"purchase"}, VDGameStatus::DownloadFail);
    // The last argument lists tags to take off once the download goes ahead. A failed entry is
    // refused before anything is queued.
    manager->triggerDownloadWithGame(failed, {}, {"cloud"});
    ASSERT_TRUE(runMainLoopUntil([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].title, "“Failed” is not ready to be downloaded.");
    EXPECT_TRUE(downloads.calls.empty());

    failed->removeStatus();
    failed->addTag("cloud");
    // With the status gone the same entry is accepted. "hidden" is listed although the entry
    // doesn't carry it, which must not get in the way of removing "cloud".
    manager->triggerDownloadWithGame(failed, {}, {"cloud", "hidden"});
    ASSERT_TRUE(runMainLoopUntil([&] { return !downloads.calls.empty(); }));
    EXPECT_FALSE(failed->isTaggedWithCloud());
}

} // namespace
