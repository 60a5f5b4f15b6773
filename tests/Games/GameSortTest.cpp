// Sort orders of the game list: title tie-breaks, never-played games, manual order with a
// missing index, and the merge sort that such comparators need.

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/CategoryTags.hpp"
#include "Client/Games/VDStableMergeSort.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Games/GameListSupport.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

using namespace OrvelleTest;
using Platform::Value;

namespace {

// Keeps log lines in memory so that a test can search them. write is const in the base class,
// which is why the list is mutable.
class RecordingLog : public Platform::SystemLog {
public:
    RecordingLog() : SystemLog("net.orvelle.client", "App", true) {}
    void write(std::string_view message) const override { lines.emplace_back(message); }
    mutable std::vector<std::string> lines;
};

// The record starts without tags, and setting an index for "all" is what puts it in that category
// at the given manual position.
std::shared_ptr<VDGame> gameAt(const std::string &title, std::int64_t index)
{
    auto game = makeGame(title, {});
    game->setIndexForTag(index, "all");
    return game;
}

} // namespace

TEST(GameSort, EqualValuesTieByTitleBothWays)
{
    GameEnvironment env;
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        GameList list;
        // The games are added out of order, so neither expected list can result from leaving them
        // as they came.
        list.controller.addGamesToContent({gameAt("beta", 1), gameAt("Alpha", 1), gameAt("alpha", 1), gameAt("Zed", 0)});
        list.controller.setCurrentTag("all");
        // Only the index comparison is reversed for descending order: "Zed" with index 0 moves
        // from first to last, while the three games sharing index 1 keep the same title order.
        list.controller.setSortDescriptors({VDSortDescriptor::gameSortByCategoryTags(ascending)});
        // Case-sensitive ties, "Alpha" before "alpha", in the same order both ways.
        const std::vector<std::string> expected =
            ascending ? std::vector<std::string>{"Zed", "Alpha", "alpha", "beta"}
                      : std::vector<std::string>{"Alpha", "alpha", "beta", "Zed"};
        EXPECT_EQ(list.arrangedTitles(), expected);
    }
}

// A game without a last-played date is not treated as the oldest or the newest. Simply reversing
// the ascending order would bring such games to the front, so the comparator has to place them
// apart from the direction; among themselves they go by title.
TEST(GameSort, NeverPlayedGamesComeLastBothWays)
{
    GameEnvironment env;
    struct Case {
        bool ascending;
        std::vector<std::string> order;
    } cases[] = {
        {true, {"Old", "New", "Alpha", "Beta"}},
        {false, {"New", "Old", "Alpha", "Beta"}},
    };
    for (const auto &c : cases) {
        GameList list;
        auto old = makeGame("Old");
        auto recent = makeGame("New");
        old->setLastPlayed(Value(Platform::Date{1000}));
        recent->setLastPlayed(Value(Platform::Date{2000}));
        list.controller.addGamesToContent({makeGame("Beta"), recent, makeGame("Alpha"), old});
        list.controller.setSortDescriptors({VDSortDescriptor::gameSortByLastPlayed(c.ascending)});
        EXPECT_EQ(list.arrangedTitles(), c.order) << c.ascending;
    }
}

TEST(GameSort, MissingIndexWarnsAndTiesByTitle)
{
    GameEnvironment env;
    auto log = std::make_shared<RecordingLog>();
    // The log handle is global. It is put back before the lines are counted, so later tests do not
    // write into this recorder.
    VDLogSetHandle(log);
    GameList list;
    auto missing = makeGame("Middle", {});
    list.controller.addGamesToContent({gameAt("Zulu", 0), missing, gameAt("Alpha", 5)});
    list.controller.setCurrentTag("all");
    list.controller.setSortDescriptors({VDSortDescriptor::gameSortByCategoryTags(true)});
    VDLogSetHandle(nullptr);
    const auto warnings = std::count_if(log->lines.begin(), log->lines.end(), [](const std::string &line) {
        return line.find("compareCategoryTags detected missing index") != std::string::npos;
    });
    // How often the missing index is met depends on which pairs the sort compares, so only the
    // presence of a warning is checked. The order is left open as well, because the comparisons
    // form a circle: by title "Alpha" precedes "Middle" and "Middle" precedes "Zulu", but by index
    // "Zulu" (0) precedes "Alpha" (5).
    EXPECT_GT(warnings, 0);
    EXPECT_EQ(list.controller.arrangedObjects().size(), 3u);

    // The dictionary comparator treats it as equal, silently.
    EXPECT_EQ(CategoryTags::compareCategoryTags(missing->categoryTags(), gameAt("X", 1)->categoryTags()), 0);

    // Without a category the manual order is the title order.
    list.controller.setCurrentTag(std::nullopt);
    // The same games are arranged again after the category is cleared, and now the indexes 0 and 5
    // no longer matter.
    list.controller.rearrangeObjects();
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Alpha", "Middle", "Zulu"}));
}

TEST(GameSort, DefaultOrderIsTitleIgnoringCase)
{
    GameEnvironment env;
    GameList list;
    // No sort descriptor is set here. A case-sensitive order would put "Cherry" first, since
    // capitals sort before small letters.
    list.controller.addGamesToContent({makeGame("banana"), makeGame("Cherry"), makeGame("apple")});
    list.controller.rearrangeObjects();
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"apple", "banana", "Cherry"}));
}

TEST(GameSort, MergeSortSurvivesInconsistentComparators)
{
    std::vector<int> items(1000);
    std::iota(items.begin(), items.end(), 0);
    std::mt19937 random(7);
    // The answer is a random -1, 0 or 1 and ignores the items. std::sort has undefined behaviour
    // with such a comparator, whereas this sort must finish without losing or doubling an item.
    // The cast comes before the subtraction because the generator's result is unsigned and 0 - 1
    // would wrap. The fixed seed makes a failure repeatable.
    VDStableMergeSort(items, [&](int, int) { return static_cast<int>(random() % 3) - 1; });
    std::vector<int> sorted = items;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i); // still a permutation

    // Equal items keep their order.
    std::vector<std::pair<int, int>> pairs{{1, 0}, {0, 1}, {1, 2}, {0, 3}, {1, 4}};
    // Only the first number is compared; the second records the starting position. The zeros must
    // therefore come out as 1, 3 and the ones as 0, 2, 4.
    VDStableMergeSort(pairs, [](const auto &a, const auto &b) { return a.first - b.first; });
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 1}, {0, 3}, {1, 0}, {1, 2}, {1, 4}}));
}

// Unlike a missing last-played date, a missing size takes part in the direction: "Cloud" is first
// when ascending and last when descending.
TEST(GameSort, SizeOrderPutsRecordsWithoutSizeFirstAndFollowsDirection)
{
    GameEnvironment env;
    GameList list;
    auto big = makeGame("Big");
    // Five billion does not fit in 32 bits, so the size is given as a 64-bit value.
    big->setAllocatedSizeOnDisk(Value(std::int64_t(5'000'000'000)));
    auto small = makeGame("Small");
    small->setAllocatedSizeOnDisk(Value(std::int64_t(1'000)));
    list.controller.addGamesToContent({big, makeGame("Cloud"), small});
    list.controller.setSortDescriptors({VDSortDescriptor::allocatedSizeOnDisk()});
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Cloud", "Small", "Big"}));
    list.controller.setSortDescriptors({VDSortDescriptor::allocatedSizeOnDisk(false)});
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Big", "Small", "Cloud"}));
}
