// Choosing categories and following loaded pages on the shipped tree.

#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Ends with a slash, so pages are made by appending, as in base + "news/top/". The tree is given
// the same text, and its Home row answers exactly this URL.
const std::string base = "http://127.0.0.1:8/store/";

// After the rebuild the selection is Store, Home, written "0/1"; the tests below start from there.
class SidebarSelection : public ::testing::Test {
  protected:
    OrvelleTest::TemporaryHome home;
    VDCategoryTree tree{{std::filesystem::path(ORVELLE_TEST_FIXTURES) / ".." / ".." / "Client" / "Resources" /
                             "Categories.plist",
                         home.path() / "Custom", base, nullptr, nullptr}};

    void SetUp() override { ASSERT_TRUE(tree.rebuildParentsAndChildren()); }
};

TEST_F(SidebarSelection, PagesSelectTheirCategory)
{
    struct Case {
        const char *page;
        std::optional<std::size_t> parent, child;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8/store/", 0, 1},                       // Home, exactly
        {"HTTPS://127.0.0.1:8/Store/", 0, 1},                      // either scheme, any case
        {"http://127.0.0.1:8/store/unknown/", {}, {}},             // Home never by prefix
        {"http://127.0.0.1:8/store/news/top/", 2, 1},              // exact before the header's prefix
        {"http://127.0.0.1:8/store/news/top/page2", 2, 1},         // prefix, last rows first
        {"http://127.0.0.1:8/store/news/top/?xapievent=x1", 2, 1}, // the event suffix is cut
        {"http://127.0.0.1:8/store/genre/rpg", 0, 6},              // the second prefix
        {"http://127.0.0.1:8/store/support/other", 5, {}},         // only the section
        {"http://elsewhere.example/", {}, {}},                     // nothing
    };
    for (const auto &c : cases) {
        // Matching is asked directly, not through followPage, with section 0 as the current one
        // each time, so a case does not depend on what earlier ones selected.
        const auto found = VDSidebarPageFollower::match(tree.parents(), 0, c.page, std::nullopt);
        EXPECT_FALSE(found.unchanged) << c.page;
        EXPECT_EQ(found.parent, c.parent) << c.page;
        EXPECT_EQ(found.child, c.child) << c.page;
    }
    // These pages are not judged at all. That differs from a page that matches nothing, where
    // parent and child come back empty but unchanged is false.
    for (const char *ignored : {"about:blank", "", "http://127.0.0.1:8/store/xapi.php?a=b",
                                "http://127.0.0.1:8/store/mediaviewer-black/3"})
        EXPECT_TRUE(VDSidebarPageFollower::match(tree.parents(), 0, ignored, std::nullopt).unchanged)
            << ignored;
}

TEST_F(SidebarSelection, FollowingMovesTheSelectionUnlessTheSidebarOpenedThePage)
{
    // Opened by the present selection (Store, Home): nothing moves, though News would match.
    const auto own = tree.followPage(base + "news/top/", "0/1");
    EXPECT_TRUE(own.unchanged);
    EXPECT_TRUE(own.openedBySelection);
    EXPECT_EQ(tree.selectedParentIndex(), 0u);
    EXPECT_FALSE(tree.followPage("about:blank", std::nullopt).openedBySelection);

    // Row 3 is remembered first so that the reset to row 1 can be seen. The position "0/2" is not
    // the present "0/1", so the page is followed, and it matches only section 5.
    tree.parents()[5]->selectedChildIndex = 3;
    tree.followPage(base + "support/other", "0/2");
    EXPECT_EQ(tree.selectedParentIndex(), 5u);
    EXPECT_EQ(tree.parents()[5]->selectedChildIndex, 1u); // another section: its row 1

    // This page has a row of its own in section 5, so the remembered row becomes 3 again instead
    // of 1.
    tree.followPage(base + "support/games/", std::nullopt);
    EXPECT_EQ(tree.parents()[5]->selectedChildIndex, 3u);

    const auto none = tree.followPage("http://elsewhere.example/", std::nullopt);
    EXPECT_FALSE(none.parent);
    EXPECT_EQ(tree.selectedParentIndex(), 5u); // the section shown stays
}

TEST_F(SidebarSelection, ChoosingRowsAndSections)
{
    const auto home = tree.selectChild(0, 1);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->viewNum, 0);
    EXPECT_EQ(home->URL, base);
    EXPECT_EQ(home->sidebarCoordinates, "0/1");
    EXPECT_FALSE(tree.selectChild(0, 0)); // the header

    // A reference into the tree, so the last check of this test sees the row chosen after it was
    // taken.
    const auto &myGames = *tree.catParentMyGames;
    EXPECT_FALSE(VDCategoryTree::childSelectable(*myGames.children[0]));
    EXPECT_FALSE(VDCategoryTree::childSelectable(*myGames.children[5])); // divider
    EXPECT_TRUE(VDCategoryTree::childSelectable(*tree.catChildWishlist));
    EXPECT_TRUE(VDCategoryTree::childSelectable(*tree.catChildPurchases));

    // A section answers its remembered row's switch, whether that row needs the network or not.
    const auto news = tree.selectParent(2);
    ASSERT_TRUE(news);
    EXPECT_EQ(news->sidebarCoordinates, "2/1");
    EXPECT_EQ(tree.selectedParentIndex(), 2u);
    const auto purchases = tree.selectParent(1);
    ASSERT_TRUE(purchases);
    // The tag "all" belongs to row 1, which My Games remembers from the rebuild; "purchase" comes
    // once row 2 is chosen itself.
    EXPECT_EQ(purchases->tag, "all");
    EXPECT_EQ(purchases->viewNum, 1);
    const auto chosen = tree.selectChild(1, 2);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->tag, "purchase");
    EXPECT_EQ(chosen->sidebarCoordinates, "1/2");
    EXPECT_EQ(myGames.selectedChildIndex, 2u);
}

TEST_F(SidebarSelection, NotImplementedRowsShowABlankPageAndKeepTheRememberedRow)
{
    // The record's Category 3 and Subcategory 2 are the section and row chosen below.
    ASSERT_TRUE(tree.overridesReceived({{{"Type", "Insert"},
                                         {"Category", "3"},
                                         {"Subcategory", "2"},
                                         {"CatName", "Clubs"},
                                         {"CatFlag", "99"},
                                         {"CatView", "0"}}}));
    const auto chosen = tree.selectChild(3, 2);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->notImplemented);
    // The answer is a blank page without a sidebar position, and row 1 stays remembered, so
    // returning to the section does not lead back to the row that shows nothing.
    EXPECT_EQ(chosen->URL, "about:blank");
    EXPECT_FALSE(chosen->sidebarCoordinates);
    EXPECT_EQ(tree.parents()[3]->selectedChildIndex, 1u);
}

} // namespace
