// The category tree built from the shipped tree, the custom categories and the overrides,
// with the library's game list taking the tag removals.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"
#include "Platform/Core/Value.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Builds category trees from the shipped list and a custom folder in a temporary home, then checks
// the rows, selections and files that result. The fixture's tests rebuild the tree first, since
// parents and children are read from the built tree, then edit a row or hand in a server reply and
// read the rows again. Tests of storage open a second tree on the same folder, which carries the
// state across. The last two tests need no tree and work on single nodes and addresses.
const std::filesystem::path shippedTree =
    std::filesystem::path(ORVELLE_TEST_FIXTURES) / ".." / ".." / "Client" / "Resources" / "Categories.plist";

// GoogleTest makes a new fixture object for each test, so the recorded tags start empty and no
// test sees another's custom categories.
class CategoryTree : public ::testing::Test {
  protected:
    OrvelleTest::TemporaryHome home;
    // Members are initialised in the order they are declared, so this must stay below the
    // temporary home it reads.
    std::filesystem::path customFolder = home.path() / "Custom";
    std::vector<std::string> removedTags;

    // Every call names the same custom folder, so two trees in one test share stored files. The
    // callback holds this fixture's address and must not be called after the fixture is gone.
    VDCategoryTree::Configuration configuration()
    {
        return {shippedTree, customFolder, "http://127.0.0.1:8/store/", nullptr,
                [this](const std::string &tag) { removedTags.push_back(tag); }};
    }

    static std::vector<std::string> childNames(const VDCategory &parent)
    {
        std::vector<std::string> names;
        // A child without a name is listed as "-" rather than skipped, so positions in the result
        // stay equal to child indices.
        for (const auto &child : parent.children)
            names.push_back(child->name.value_or("-"));
        return names;
    }
};

TEST_F(CategoryTree, ShippedTreeWithTheDefaultCustomCategory)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    ASSERT_EQ(tree.parents().size(), 6u);
    ASSERT_TRUE(tree.catParentMyGames);
    EXPECT_EQ(tree.catParentMyGames->myIndex, 1);
    // Row 0 is the header, rows 1 to 4 are built in, row 5 is the divider and custom categories
    // start at row 6. The row numbers given to rename and remove in the other tests count this
    // way.
    EXPECT_EQ(childNames(*tree.catParentMyGames),
              (std::vector<std::string>{"MY GAMES", "All Games", "Purchases", "Demos", "Add Your Own",
                                        "divider", "Custom Category 1"}));
    EXPECT_EQ(tree.catParentMyGames->children[5]->dividerImageName(), "divider");
    EXPECT_EQ(tree.catChildPurchases->myIndex, 2);
    EXPECT_EQ(tree.catChildDemos->myIndex, 3);
    EXPECT_EQ(tree.catChildHome->URL, "http://127.0.0.1:8/store/");
    ASSERT_TRUE(tree.catChildWishlist);
    EXPECT_TRUE(tree.catChildWishlist->isOnline);
    // Headers are labels, but the News header opens its page; parents keep their address.
    EXPECT_FALSE(tree.parents()[0]->children[0]->URL);
    EXPECT_EQ(tree.parents()[2]->children[0]->URL, "http://127.0.0.1:8/store/news/");
    EXPECT_EQ(tree.parents()[2]->URL, "http://127.0.0.1:8/store/news/");
    EXPECT_EQ(tree.parents()[0]->name, " ");
    // Child 0 is the header, so a new tree starts each parent on the row below it.
    for (const auto &parent : tree.parents())
        EXPECT_EQ(parent->selectedChildIndex, 1u);
    EXPECT_EQ(tree.selectedParentIndex(), 0u);
    // The default custom category is there without a file; building the tree alone must not write
    // one.
    EXPECT_FALSE(std::filesystem::exists(customFolder / "Custom Categories.plist"));
}

TEST_F(CategoryTree, RebuildKeepsSelectionsByName)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    tree.parents()[2]->selectedChildIndex = 3;
    tree.setSelectedParentIndex(2);
    // Inserting at row 1 pushes the old rows 1 and below down by one. The selected child 3 becomes
    // child 4, so keeping the bare index would select its neighbour.
    ASSERT_TRUE(tree.overridesReceived({{{"Type", "Insert"},
                                         {"Category", "2"},
                                         {"Subcategory", "1"},
                                         {"CatName", "Breaking"},
                                         {"CatURL", "news/breaking/"}}}));
    EXPECT_EQ(tree.selectedParentIndex(), 2u);
    const auto &news = *tree.parents()[2];
    EXPECT_EQ(news.children[1]->name, "Breaking");
    EXPECT_EQ(news.selectedChildIndex, 4u); // the same child, one row down
}

TEST_F(CategoryTree, OverrideReplyRebuildsAndIsStoredOnlyWhenItDiffers)
{
    // Unlike an insert, this type replaces the row at its position: row 2 of the first parent
    // takes the new name.
    const VDCategoryOverrides reply = {{{"Type", "Override"},
                                        {"Category", "0"},
                                        {"Subcategory", "2"},
                                        {"CatName", "Fresh"},
                                        {"CatURL", "fresh/"},
                                        {"CatView", "0"}}};
    {
        // The block ends this tree before the next one starts, so the second can know the row only
        // from the stored file.
        VDCategoryTree tree(configuration());
        ASSERT_TRUE(tree.rebuildParentsAndChildren());
        EXPECT_TRUE(tree.overridesReceived(reply));
        EXPECT_EQ(tree.parents()[0]->children[2]->name, "Fresh");
        ASSERT_TRUE(std::filesystem::exists(customFolder / "CatOverrides.dat"));
    }
    const auto written = std::filesystem::last_write_time(customFolder / "CatOverrides.dat");
    VDCategoryTree restarted(configuration());
    // Stored overrides are read before the rebuild, which is what puts them into the rows.
    restarted.readStoredOverrides();
    ASSERT_TRUE(restarted.rebuildParentsAndChildren());
    EXPECT_EQ(restarted.parents()[0]->children[2]->name, "Fresh");
    // The reply equals what was read from disk, so the call returns false and the file keeps its
    // write time.
    EXPECT_FALSE(restarted.overridesReceived(reply));
    EXPECT_EQ(std::filesystem::last_write_time(customFolder / "CatOverrides.dat"), written);
}

TEST_F(CategoryTree, AddUsesTheLowestFreeNumberAndSelectsIt)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    ASSERT_TRUE(tree.addCustomCategory());
    const auto &myGames = *tree.catParentMyGames;
    ASSERT_EQ(myGames.children.size(), 8u);
    EXPECT_EQ(myGames.children[7]->name, "Custom Category 2");
    // Tags count from zero and names from one, so "Custom Category 2" carries "custom01".
    EXPECT_EQ(myGames.children[7]->tag, "custom01");
    EXPECT_EQ(myGames.selectedChildIndex, 7u);
    EXPECT_TRUE(std::filesystem::exists(customFolder / "Custom Categories.plist"));
    // The default category and the first addition make two; twelve more passes (n from 2 to 13)
    // reach fourteen, where adding is refused.
    for (int n = 2; n < 14; ++n)
        ASSERT_TRUE(tree.addCustomCategory());
    EXPECT_FALSE(tree.canAddCustomCategory());
    EXPECT_FALSE(tree.addCustomCategory());
}

TEST_F(CategoryTree, RenameIsStoredSortedAndRefusesEmptyText)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    ASSERT_TRUE(tree.addCustomCategory());
    EXPECT_FALSE(tree.renameCustomCategory(7, ""));
    EXPECT_FALSE(tree.renameCustomCategory(4, "Mine")); // a built-in row
    // "Arcade" sorts before "Custom Category 1", so the renamed row moves from 7 to 6 and the
    // selection goes with it.
    ASSERT_TRUE(tree.renameCustomCategory(7, "Arcade"));
    const auto &myGames = *tree.catParentMyGames;
    EXPECT_EQ(myGames.children[6]->name, "Arcade");
    EXPECT_EQ(myGames.selectedChildIndex, 6u);
    // The first tree is still alive here, so the new name must already be on disk when the rename
    // returns, not written at destruction.
    VDCategoryTree restarted(configuration());
    ASSERT_TRUE(restarted.rebuildParentsAndChildren());
    EXPECT_EQ(restarted.catParentMyGames->children[6]->name, "Arcade");
}

TEST_F(CategoryTree, RemovalSelectsTheNextRowAndStripsTheTagFromTheWholeLibrary)
{
    VDGameArrayController list(
        VDGameArrayController::Services{[] { return true; }, nullptr, [] { return true; }, nullptr, nullptr});
    auto shown = VDGame::create();
    shown->setTitle(Platform::Value("Shown"));
    auto hidden = VDGame::create();
    hidden->setTitle(Platform::Value("Hidden"));
    for (const auto &game : std::vector<std::shared_ptr<VDGame>>{shown, hidden}) {
        game->addTag("all");
        game->addTag("custom00");
        list.addGameToContent(game);
    }
    hidden->addTag("purchase"); // another account's purchase: not shown
    list.setCurrentTag("custom00");
    list.rebuildFilterAndRearrangeObjects();
    // Only one of the two tagged games is arranged. A removal that walked just the visible rows
    // would leave the tag on the hidden one.
    ASSERT_EQ(list.arrangedObjects().size(), 1u);

    auto config = configuration();
    // This replaces the fixture's recorder, so the tag goes to the real list. The list is captured
    // by reference and is declared before the tree, so it outlives it.
    config.removeDeletedCategoryTag = [&](const std::string &tag) { list.removeDeletedCategoryTag(tag); };
    VDCategoryTree tree(config);
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    EXPECT_FALSE(tree.removeCustomCategory(5)); // the divider
    EXPECT_FALSE(tree.removeCustomCategory(7)); // no such row
    ASSERT_TRUE(tree.removeCustomCategory(6));
    EXPECT_FALSE(shown->isTaggedWith("custom00"));
    EXPECT_FALSE(hidden->isTaggedWith("custom00"));
    // Past the divider: the row above it is shown next.
    EXPECT_EQ(tree.catParentMyGames->selectedChildIndex, 4u);
    EXPECT_EQ(tree.catParentMyGames->children.size(), 6u);
}

TEST_F(CategoryTree, RemovalOfAMiddleRowSelectsTheOneAfterIt)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    ASSERT_TRUE(tree.addCustomCategory());
    ASSERT_TRUE(tree.addCustomCategory());
    // The custom rows are 6, 7 and 8. With row 7 gone, "Custom Category 3" moves up into its place
    // and is the one selected.
    ASSERT_TRUE(tree.removeCustomCategory(7));
    EXPECT_EQ(removedTags, (std::vector<std::string>{"custom01"}));
    const auto &myGames = *tree.catParentMyGames;
    EXPECT_EQ(myGames.children[myGames.selectedChildIndex]->name, "Custom Category 3");
}

TEST_F(CategoryTree, ServerRowAmongCustomRowsIsNotRemovable)
{
    VDCategoryTree tree(configuration());
    ASSERT_TRUE(tree.rebuildParentsAndChildren());
    // Position 9 lies past the end of the seven rows, yet the row lands at 6, right below the
    // divider where custom categories begin.
    ASSERT_TRUE(tree.overridesReceived({{{"Type", "Insert"},
                                         {"Category", "1"},
                                         {"Subcategory", "9"},
                                         {"CatName", "Bought"},
                                         {"CatTag", "purchase"}}}));
    ASSERT_EQ(tree.catParentMyGames->children[6]->tag, "purchase");
    // Standing below the divider does not make a row removable. The refusal must also leave the
    // callback uncalled, or games would lose their "purchase" tag.
    EXPECT_FALSE(tree.removeCustomCategory(6));
    EXPECT_TRUE(removedTags.empty());
}

TEST(CategoryNode, DividerImageOnlyForPlainNames)
{
    // Letters, digits, underscores and hyphens are accepted; a slash, dot or space gives no image
    // name at all, not a shortened one.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"divider", "divider"},
        {"divider_2-b", "divider_2-b"},
        {"../divider", std::nullopt},
        {"divider.png", std::nullopt},
        {"di vider", std::nullopt}};
    for (const auto &[name, image] : cases) {
        VDCategory divider({{"CatName", name}, {"CatFlag", "5"}}, "");
        EXPECT_EQ(divider.dividerImageName(), image) << name;
    }
    // The name alone is not enough: without the flag used above, a row called "divider" has no
    // divider image.
    VDCategory plain({{"CatName", "divider"}}, "");
    EXPECT_EQ(plain.dividerImageName(), std::nullopt);
}

TEST(CategoryNode, AddressesResolveAgainstTheStore)
{
    // A relative address is appended to this base and a lone slash gives the base itself. One with
    // its own scheme, even "about:", is not joined to it. Capitals become lower case, in the path
    // as well as the host.
    const std::string base = "http://127.0.0.1:9/";
    EXPECT_EQ(VDResolveCategoryURL("/", base), "http://127.0.0.1:9/");
    EXPECT_EQ(VDResolveCategoryURL("News/Top/", base), "http://127.0.0.1:9/news/top/");
    EXPECT_EQ(VDResolveCategoryURL("HTTPS://Other.example/A", base), "https://other.example/a");
    EXPECT_EQ(VDResolveCategoryURL("about:blank", base), "about:blank");
    EXPECT_EQ(VDResolveCategoryURL("", base), "");
}

} // namespace
