// The account's purchases merged into the library: refreshed purchases, returned purchases
// and their return, other users' entries, demos, the duplicate audit, and the throttle.

#include "tests/Library/LibraryFixture.hpp"

namespace OrvelleTest {
namespace {

using OrvelleStandin::XmlRpcAnswer;
using OrvelleStandin::XmlRpcRecordEntry;

// Feeds scripted account replies to the manager and checks how they change the library. SetUp
// signs in as user 42, loads an empty library and discards the requests made on the way, so tests
// start with no recorded calls. Entries come from owned(), which ties a product to an order and a
// user; record() builds the store's side, and reply() carries one refresh through to the
// rearranged list. Tests keep the pointers of their entries, so they can still inspect one after
// its title has changed.
class Purchases : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        startStore();
        signIn("42");
        env.user = "42";
        manager->awakeFromNib();
        manager->loadGameData(); // empty library; the refreshes may run from now on
        // Lets requests caused by loading go out first; otherwise they could arrive after
        // clearCalls() and spoil the counts.
        runMainLoopFor(0.1);
        endpoint.clearCalls();
    }

    static XmlRpcRecordEntry record(const std::string &pid, const std::string &oid, const std::string &title,
                                    bool preOrder = false)
    {
        XmlRpcRecordEntry entry;
        entry.record = {{"result", "0"}, {"ProductID", pid}, {"OrderID", oid}, {"Title", title}};
        if (preOrder)
            entry.record.push_back({"IsPreOrder", "1"});
        return entry;
    }

    // Runs one refresh to its end. Both counts are taken before updateClouds(), so neither an
    // earlier request nor an earlier rearrangement can satisfy the wait. A failed ASSERT leaves
    // only this helper; the calling test carries on.
    void reply(const std::vector<XmlRpcRecordEntry> &records)
    {
        endpoint.answer(std::string(VDXMLRPCMethodAccountPurchases), XmlRpcAnswer::records(records));
        const auto before = endpoint.callsTo(std::string(VDXMLRPCMethodAccountPurchases)).size();
        const int rearranged = list.rearranged;
        manager->updateClouds();
        ASSERT_TRUE(runMainLoopUntil([&] {
            return endpoint.callsTo(std::string(VDXMLRPCMethodAccountPurchases)).size() > before &&
                   list.rearranged > rearranged;
        }));
        runMainLoopFor(0.05);
    }

    std::shared_ptr<VDGame> owned(const std::string &title, const std::string &pid, const std::string &oid,
                                  std::vector<std::string> tags, const std::string &user = "42")
    {
        auto game = add(title, pid, std::move(tags), VDGameStatus::GameReady);
        // The order matters as much as the product: in MergeTable an entry with product 3 and
        // order 300 is not matched by a record for product 3 and order 301.
        game->setValueForKey("orderID", Platform::Value(oid));
        game->setUserID(user);
        return game;
    }

    // Finds the first entry with exactly this title. Null means that no such entry is in the list,
    // which the tests use as proof of deletion.
    std::shared_ptr<VDGame> entry(const std::string &title) const
    {
        for (const auto &game : list.games)
            if (game->title() == title)
                return game;
        return nullptr;
    }
};

TEST_F(Purchases, MergeTable)
{
    auto installed = owned("Installed", "1", "100", {"purchase", "all"});
    auto gone = owned("Gone", "2", "200", {"purchase", "all"});
    auto reordered = owned("Reordered", "3", "300", {"purchase", "all"});
    auto oldCloud = owned("Old cloud", "4", "400", {"purchase", "cloud", "all"});
    auto foreignCloud = owned("Foreign cloud", "5", "500", {"purchase", "cloud", "all"}, "99");
    auto demo = add("Demo", "6", {"demo", "all"}, VDGameStatus::DemoReady);
    auto duplicate = owned("Duplicate", "1", "100", {"purchase", "cloud", "all"});

    // Products 2 and 4 are left out, product 3 comes under order 301 instead of 300, product 6
    // meets an existing demo, and 7 and 8 are new to the library.
    reply({record("1", "100", "Installed v2"), record("3", "301", "Reordered again"), record("6", "600", "Demo bought"),
           record("7", "700", "New"), record("8", "800", "Pre-ordered", true)});

    EXPECT_EQ(installed->title(), "Installed v2"); // refreshed from its account record
    EXPECT_EQ(entry("Duplicate"), nullptr);         // duplicate of an installed purchase: deleted
    EXPECT_TRUE(gone->isTaggedWithReturned());
    // The number survives behind the minus sign, and the second reply turns "-2" back into "2".
    EXPECT_EQ(gone->productID(), "-2");
    EXPECT_TRUE(reordered->isTaggedWithReturned()); // only listed under another order
    // The old entry stays in place as returned while the new order gets a cloud entry of its own,
    // found here by the title from the record.
    ASSERT_TRUE(entry("Reordered again"));
    EXPECT_TRUE(entry("Reordered again")->isTaggedWithCloud());
    EXPECT_EQ(entry("Old cloud"), nullptr);           // no longer listed: deleted
    EXPECT_EQ(entry("Foreign cloud"), foreignCloud); // another user's: untouched
    EXPECT_TRUE(demo->isPurchasedDemo());
    EXPECT_EQ(entry("Demo bought"), nullptr); // no account entry beside the demo
    ASSERT_TRUE(entry("New"));
    EXPECT_EQ(entry("New")->userID(), "42");
    EXPECT_TRUE(entry("Pre-ordered"));
    EXPECT_TRUE(manager->isAccountPurchase(installed));
    EXPECT_FALSE(manager->isAccountPurchase(reordered));
    // The archive has to be written before its file, named after the entry's GUID, can be looked
    // for.
    env.waitForArchives();
    EXPECT_TRUE(fs::exists(env.products / (entry("New")->GUID() + ".ovlgame")));

    // Listed again with its order, a returned purchase comes back.
    reply({record("1", "100", "Installed v2"), record("2", "200", "Gone back")});
    EXPECT_FALSE(gone->isTaggedWithReturned());
    EXPECT_EQ(gone->productID(), "2");
    EXPECT_EQ(gone->title(), "Gone back");
}

// With false as second argument the set is merged into the list only. Gone is absent from that set
// yet isn't marked as returned, and Fresh joins the list without an archive.
TEST_F(Purchases, LoadingMergeNeitherMarksNorSaves)
{
    auto gone = owned("Gone", "2", "200", {"purchase", "all"});
    auto fresh = makeRecord("Fresh", "9", {"purchase", "cloud", "all"});
    fresh->setValueForKey("orderID", Platform::Value(std::string("900")));
    manager->addCloudSetToContent({fresh}, false);
    EXPECT_FALSE(gone->isTaggedWithReturned());
    EXPECT_EQ(entry("Fresh"), fresh);
    env.waitForArchives();
    EXPECT_FALSE(fs::exists(env.products / (fresh->GUID() + ".ovlgame")));
}

TEST_F(Purchases, EmptyReplyChangesNothingAndRefreshIsThrottled)
{
    auto cloud = owned("Cloud", "4", "400", {"purchase", "cloud", "all"});
    endpoint.answer(std::string(VDXMLRPCMethodAccountPurchases), XmlRpcAnswer::records({}));
    // Called directly, since reply() would insist on a rearranged list. If an empty reply were
    // taken as an empty account, the cloud entry would be deleted like "Old cloud" in MergeTable.
    manager->updateClouds();
    runMainLoopFor(0.3);
    EXPECT_EQ(entry("Cloud"), cloud);

    const auto calls = [&] { return endpoint.callsTo(std::string(VDXMLRPCMethodAccountPurchases)).size(); };
    const auto sent = calls();
    // Exactly 60 s is still too early. One second more is enough, but the wake window holds that
    // call back.
    env.clock.advance(60);
    manager->updateCloudsAfterTimeHasPassed();
    env.clock.advance(1);
    withinWakeWindow = true;
    manager->updateCloudsAfterTimeHasPassed(); // inside the wake window: nothing, time unchanged
    withinWakeWindow = false;
    runMainLoopFor(0.2);
    EXPECT_EQ(calls(), sent);
    // No time has passed since the blocked call, so this request goes out only because that call
    // left the stored time alone.
    manager->updateCloudsAfterTimeHasPassed();
    EXPECT_TRUE(runMainLoopUntil([&] { return calls() == sent + 1; }));
}

} // namespace
} // namespace OrvelleTest
