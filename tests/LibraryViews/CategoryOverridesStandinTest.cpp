// The store's override list over real HTTP from the stand-in store.

#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"
#include "tests/Server/XmlRpcTestFixture.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>

namespace {

// Sends the request through the shared client to a local endpoint, so the call, the reply and the
// rebuilding of the tree are tested together.
class CategoryOverridesStandin : public XmlRpcTestFixture {
  protected:
    OrvelleTest::TemporaryHome home;
    // Initialised from home, so it has to be declared after it.
    std::filesystem::path customFolder = home.path() / "Custom";
    std::shared_ptr<VDCategoryTree> tree;

    void SetUp() override
    {
        XmlRpcTestFixture::SetUp();
        // The check for overrides is given just the tree, so the client it uses has to be
        // installed beforehand.
        VDXMLRPCClient::setSharedClient(client);
        tree = std::make_shared<VDCategoryTree>(
            VDCategoryTree::Configuration{std::filesystem::path(ORVELLE_TEST_FIXTURES) / ".." / ".." /
                                              "Client" / "Resources" / "Categories.plist",
                                          customFolder, "http://127.0.0.1:8/", nullptr, nullptr});
        // The tree needs its built-in sections before an override can replace an entry in one of
        // them.
        ASSERT_TRUE(tree->rebuildParentsAndChildren());
    }

    void TearDown() override
    {
        // Cleared before the base fixture is torn down, so the shared client is not left set past
        // its test.
        VDXMLRPCClient::setSharedClient(nullptr);
        XmlRpcTestFixture::TearDown();
    }

    // The count is the total since the test began, not the calls of this request, so a second
    // request waits for 2. The short run of the main loop afterwards gives the reply time to be
    // applied.
    void askAndWait(std::size_t calls)
    {
        VDCheckForCategoryOverrides(tree);
        ASSERT_TRUE(waitForCalls(calls));
        OrvelleTest::runMainLoopFor(0.05);
    }
};

TEST_F(CategoryOverridesStandin, AReplyRebuildsAndIsWrittenOnce)
{
    OrvelleStandin::XmlRpcRecordEntry entry = OrvelleStandin::XmlRpcRecordEntry::withResult("0");
    entry.record = {
        {"Type", "Override"},          {"Category", "2"},  {"Subcategory", "1"}, {"CatName", "Headlines"},
        {"CatURL", "news/headlines/"}, {"CatOnline", "1"}, {"CatView", "0"}};
    endpoint.answer(std::string(VDXMLRPCMethodCategoryOverrides),
                    OrvelleStandin::XmlRpcAnswer::records({entry}));

    askAndWait(1);
    EXPECT_EQ(tree->parents()[2]->children[1]->name, "Headlines");
    EXPECT_EQ(tree->parents()[2]->children[1]->URL, "http://127.0.0.1:8/news/headlines/");
    const auto file = customFolder / "CatOverrides.dat";
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto written = std::filesystem::last_write_time(file);

    askAndWait(2); // the same list again
    // An unchanged write time shows that the second, identical reply did not write the file again.
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

TEST_F(CategoryOverridesStandin, ABareResultChangesNothing)
{
    askAndWait(1); // the stand-in's default answer: a result record only
    EXPECT_TRUE(tree->overrideCategories().empty());
    EXPECT_FALSE(std::filesystem::exists(customFolder / "CatOverrides.dat"));
}

TEST_F(CategoryOverridesStandin, OfflineNothingIsAsked)
{
    VDNetworkOnline = false;
    VDCheckForCategoryOverrides(tree);
    // No call is expected, so there is none to wait for; the loop runs for a fixed time to let a
    // wrongly sent one appear.
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_TRUE(endpoint.calls().empty());
    EXPECT_FALSE(std::filesystem::exists(customFolder / "CatOverrides.dat"));
}

} // namespace
