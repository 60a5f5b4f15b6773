// Which sidebar rows take a game dragged from My Games.

#include "Client/LibraryViews/Sidebar/VDSidebarDropRule.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

class SidebarDropRule : public ::testing::Test {
  protected:
    OrvelleTest::TemporaryHome home;
    VDCategoryTree tree{{std::filesystem::path(ORVELLE_TEST_FIXTURES) / ".." / ".." / "Client" / "Resources" /
                             "Categories.plist",
                         home.path() / "Custom", "http://127.0.0.1:8/store/", nullptr, nullptr}};

    void SetUp() override
    {
        ASSERT_TRUE(tree.rebuildParentsAndChildren());
        ASSERT_TRUE(tree.addCustomCategory());
        tree.setSelectedParentIndex(VDCategorySectionMyGames);
    }
};

TEST_F(SidebarDropRule, OnlyCustomCategoriesOfTheShownMyGamesTakeGames)
{
    const auto rows = tree.parents()[VDCategorySectionMyGames]->children.size();
    ASSERT_EQ(rows, VDCategoryFirstCustomRow + 2);
    struct Case {
        std::size_t parent;
        std::optional<std::size_t> row;
        std::optional<std::string> tag;
    };
    const std::vector<Case> cases = {
        {1, 6, "custom00"},      {1, 7, "custom01"}, {1, std::nullopt, std::nullopt}, // the section itself
        {1, 0, std::nullopt},                                                         // header
        {1, 2, std::nullopt},    // Purchases: its tag is the store's
        {1, 5, std::nullopt},    // divider
        {1, rows, std::nullopt}, // past the list
        {0, 6, std::nullopt},    // another section
        {9, 6, std::nullopt},    // no such section
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDSidebarDropTag(tree, c.parent, c.row), c.tag)
            << c.parent << "/" << (c.row ? std::to_string(*c.row) : "-");

    // While another section is shown, My Games' rows are not there to take a drop.
    tree.setSelectedParentIndex(0);
    EXPECT_EQ(VDSidebarDropTag(tree, 1, 6), std::nullopt);
}

} // namespace
