// What each sidebar row shows on the shipped tree: kinds, offline grey, selection and badges.

#include "Client/LibraryViews/Sidebar/VDSidebarRowLook.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Kind = VDSidebarRowLook::Kind;

// Checks what a row shows by asking for its look as plain values, without a window. Each test gets
// a fresh category tree built from the shipped plist; look() joins that tree with the badge
// counts, the network state and the highlight. Tests change the tree or the badges first and ask
// afterwards, since a look answers for the state at the moment of the call.
class SidebarRowLook : public ::testing::Test {
  protected:
    OrvelleTest::TemporaryHome home;
    VDCategoryTree tree{{std::filesystem::path(ORVELLE_TEST_FIXTURES) / ".." / ".." / "Client" / "Resources" /
                             "Categories.plist",
                         home.path() / "Custom", "http://127.0.0.1:8/store/", nullptr, nullptr}};
    VDSidebarBadges badges;

    void SetUp() override { ASSERT_TRUE(tree.rebuildParentsAndChildren()); }
    // An empty row asks for the look of the section itself. The default highlight lets both the
    // section and its row show as chosen.
    VDSidebarRowLook look(std::size_t parent, std::optional<std::size_t> row, bool online = true,
                          VDSidebarHighlight highlight = {})
    {
        return VDSidebarRowLookFor(tree, parent, row, online, badges, highlight);
    }
};

TEST_F(SidebarRowLook, KindsAndOfflineGrey)
{
    struct Case {
        std::size_t parent;
        std::optional<std::size_t> row;
        bool online;
        Kind kind;
        const char *text;
        std::optional<std::string> image;
        bool greyed, activatable, bullet;
    };
    // Grey and activatable are separate: offline, STORE and its Home row turn grey yet stay
    // activatable, while MY GAMES, All Games and Preferences keep their look. Neither the header
    // nor the divider is activatable, even online.
    const std::vector<Case> cases = {
        {0, {}, true, Kind::Section, "STORE", "sb_store", false, true, false},
        {0, {}, false, Kind::Section, "STORE", "sb_store", true, true, false},
        {1, {}, false, Kind::Section, "MY GAMES", "sb_mygames", false, true, false},
        {1, 0, true, Kind::Header, "MY GAMES", {}, false, false, false},
        {1, 5, true, Kind::Divider, "", "divider", false, false, false},
        {0, 1, true, Kind::Item, "Home", {}, false, true, false},
        {0, 1, false, Kind::Item, "Home", {}, true, true, false},
        {1, 1, false, Kind::Item, "All Games", {}, false, true, false},
        {2, 3, true, Kind::Item, "Game Releases", {}, false, true, true},
        {4, 2, false, Kind::Item, "Preferences", {}, false, true, false},
    };
    for (const auto &c : cases) {
        const auto shown = look(c.parent, c.row, c.online);
        // Names the failing case, such as "0/1 offline" for a row or "1/- offline" for a section.
        const std::string where = std::to_string(c.parent) + "/" + (c.row ? std::to_string(*c.row) : "-") +
                                  (c.online ? " online" : " offline");
        EXPECT_EQ(shown.kind, c.kind) << where;
        EXPECT_EQ(shown.text, c.text) << where;
        EXPECT_EQ(shown.image, c.image) << where;
        EXPECT_EQ(shown.greyed, c.greyed) << where;
        EXPECT_EQ(shown.activatable, c.activatable) << where;
        EXPECT_EQ(shown.bullet, c.bullet) << where;
        EXPECT_FALSE(shown.editable) << where;
    }
}

TEST_F(SidebarRowLook, SelectionFollowsTheTreeAndTheHighlight)
{
    tree.selectParent(1);
    ASSERT_TRUE(tree.selectChild(1, 3));
    EXPECT_TRUE(look(1, {}).selected);
    EXPECT_TRUE(look(1, 3).selected);
    EXPECT_FALSE(look(1, 1).selected);
    EXPECT_FALSE(look(0, {}).selected);
    // A page that matched nothing: the section stays open with nothing highlighted.
    EXPECT_FALSE(look(1, {}, true, {false, false}).selected);
    // The first flag stands for the section, the second for its row, so {true, false} leaves the
    // row plain although the tree still has it selected.
    EXPECT_FALSE(look(1, 3, true, {true, false}).selected);
    // Another section's remembered row is not shown as chosen.
    tree.parents()[0]->selectedChildIndex = 1;
    EXPECT_FALSE(look(0, 1).selected);
}

TEST_F(SidebarRowLook, GoingOfflineUnchoosesWhatNeedsTheNetwork)
{
    struct Case {
        std::size_t parent, row;
        VDSidebarHighlight before;
        bool section, child; // still shown as chosen
    };
    const std::vector<Case> cases = {
        {0, 1, {}, false, false},             // Store, Home: both need the network
        {1, 3, {}, true, true},               // My Games, Demos: work offline
        {4, 1, {}, true, false},              // Settings (offline) with Account (online)
        {4, 2, {}, true, true},               // Settings, Preferences
        {1, 3, {false, false}, false, false}, // nothing chosen stays unchosen
    };
    for (const auto &c : cases) {
        // Both indices are set directly, so each case starts from its own selection whatever the
        // one before left.
        tree.setSelectedParentIndex(c.parent);
        tree.parents()[c.parent]->selectedChildIndex = c.row;
        // In these cases going offline only takes marks away: Settings with Account goes from both
        // marks to the section alone, and {false, false} stays so even for Demos, which works
        // offline. The result then goes through look() to check that the rows agree with it.
        const auto after = VDSidebarHighlightOffline(tree, c.before);
        EXPECT_EQ(after.section, c.section) << c.parent << "/" << c.row;
        EXPECT_EQ(after.child, c.child) << c.parent << "/" << c.row;
        EXPECT_EQ(look(c.parent, {}, false, after).selected, c.section) << c.parent << "/" << c.row;
        EXPECT_EQ(look(c.parent, c.row, false, after).selected, c.child) << c.parent << "/" << c.row;
    }
}

TEST_F(SidebarRowLook, BadgesShowOnUnselectedRows)
{
    // 120 ready games pass the 99 at which the badge text stops.
    for (int i = 0; i < 120; ++i)
        badges.gameReady();
    badges.demoReady();
    EXPECT_EQ(look(1, 2).badge, std::optional<std::string>("99"));
    EXPECT_EQ(look(1, 3).badge, std::optional<std::string>("1"));
    EXPECT_EQ(look(1, 1).badge, std::nullopt);
    // Wishlist: none without an answer, the mark for no sale, else the count.
    EXPECT_EQ(look(0, 7).badge, std::nullopt);
    badges.setWishlistOnSale("0");
    EXPECT_EQ(look(0, 7).badge, std::optional<std::string>(VDSidebarNoSaleMark));
    badges.setWishlistOnSale("4");
    EXPECT_EQ(look(0, 7).badge, std::optional<std::string>("4"));
    // The chosen row hides its badge, but not while a game is dragged over the sidebar.
    tree.selectParent(1);
    ASSERT_TRUE(tree.selectChild(1, 2));
    EXPECT_EQ(look(1, 2).badge, std::nullopt);
    // The last argument tells that a game is being dragged. Selecting the row hid the count
    // without clearing it, so the same badges give 99 again.
    EXPECT_EQ(VDSidebarRowLookFor(tree, 1, 2, true, badges, {}, true).badge,
              std::optional<std::string>("99"));
    tree.selectParent(0);
    ASSERT_TRUE(tree.selectChild(0, 7));
    EXPECT_EQ(look(0, 7).badge, std::nullopt);
    EXPECT_EQ(VDSidebarRowLookFor(tree, 0, 7, true, badges, {}, true).badge, std::optional<std::string>("4"));
}

TEST_F(SidebarRowLook, OnlyCustomCategoriesAreRenamedInPlace)
{
    ASSERT_TRUE(tree.addCustomCategory());
    const auto &myGames = *tree.parents()[1];
    // Guards the index, since the next line asks for the row at the first custom position.
    ASSERT_GT(myGames.children.size(), VDCategoryFirstCustomRow);
    const auto custom = look(1, VDCategoryFirstCustomRow);
    EXPECT_TRUE(custom.editable);
    EXPECT_TRUE(custom.activatable);
    // Row 4 lies in the same section but is no custom category, so its name stays fixed.
    EXPECT_FALSE(look(1, 4).editable);
}

} // namespace
