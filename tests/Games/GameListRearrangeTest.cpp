// Rearranging after records change: the list moves only the changed records, and the result
// must be the order a full sort of the same records gives, ties in content order included.

#include "tests/Games/GameListSupport.hpp"
#include "tests/Games/GameTestSupport.hpp"

#include <functional>
#include <gtest/gtest.h>

using namespace OrvelleTest;
using Platform::Value;

namespace {

using Records = std::vector<std::shared_ptr<VDGame>>;

// Forty records with repeated titles, indexes and dates, so that ties are common.
Records makeLibrary()
{
    Records records;
    for (int i = 0; i < 40; ++i) {
        auto game = makeGame((i % 3 == 0 ? "game " : "Game ") + std::to_string(i % 7), {"all"});
        game->setIndexForTag((i * 13) % 17, "all");
        if (i % 4 != 0)
            game->setLastPlayed(Value(Platform::Date{1'700'000'000.0 + (i % 5) * 60}));
        records.push_back(game);
    }
    return records;
}

using Descriptor = VDSortDescriptor (*)(bool);

struct Change {
    const char *name;
    std::function<void(VDGameArrayController &, const Records &)> apply;
};

} // namespace

TEST(GameListRearrange, OneChangedRecordLandsWhereAFullSortPutsIt)
{
    GameEnvironment env;
    const Change changes[] = {
        {"title to one many records share",
         [](auto &, const Records &r) { r[20]->setTitle(Value("Game 3")); }},
        {"title to the very front", [](auto &, const Records &r) { r[5]->setTitle(Value("!first")); }},
        {"title to the very end", [](auto &, const Records &r) { r[0]->setTitle(Value("zzz")); }},
        {"index in the shown category", [](auto &, const Records &r) { r[11]->setIndexForTag(2, "all"); }},
        {"first play",
         [](auto &, const Records &r) { r[8]->setLastPlayed(Value(Platform::Date{1'700'000'060.0})); }},
        {"hidden, so filtered out", [](auto &, const Records &r) { r[17]->addTag("hidden"); }},
        {"new record in the content",
         [](auto &list, const Records &) {
             auto game = makeGame("Game 2", {"all"});
             game->setIndexForTag(4, "all");
             list.addGameToContent(game);
         }},
        {"tag taken off and put back",
         [](auto &, const Records &r) {
             r[3]->removeTag("all");
             r[3]->addTag("all");
         }},
        {"two records at once",
         [](auto &, const Records &r) {
             r[1]->setTitle(Value("Game 6"));
             r[30]->setIndexForTag(0, "all");
         }},
    };
    const Descriptor descriptors[] = {&VDSortDescriptor::title, &VDSortDescriptor::gameSortByLastPlayed,
                                      &VDSortDescriptor::gameSortByCategoryTags};
    for (const auto &change : changes) {
        for (Descriptor descriptor : descriptors) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(std::string(change.name) + (ascending ? " ascending" : " descending") + " by " +
                             descriptor(true).key);
                GameList list;
                const Records records = makeLibrary();
                list.controller.addGamesToContent(records);
                list.controller.setCurrentTag("all");
                list.controller.rebuildFilter();
                list.controller.setSortDescriptors({descriptor(ascending)});

                change.apply(list.controller, records);
                list.controller.rearrangeObjects();
                const auto moved = list.controller.arrangedObjects();

                // Turning the direction and back makes the list sort everything again.
                list.controller.setSortDescriptors({descriptor(!ascending)});
                list.controller.setSortDescriptors({descriptor(ascending)});
                EXPECT_EQ(moved, list.controller.arrangedObjects());
            }
        }
    }
}

TEST(GameListRearrange, ChangesOfSortedValuesMoveTheRecordsRevision)
{
    GameEnvironment env;
    auto game = makeGame("Game", {"all"});
    const std::function<void()> changes[] = {
        [&] { game->setTitle(Value("Other")); },
        [&] { game->setLastPlayed(Value(Platform::Date{1'700'000'000.0})); },
        [&] { game->setIndexForTag(3, "all"); },
        [&] { game->addTag("custom01"); },
        [&] { game->removeTag("custom01"); },
        [&] {
            game->setValueForKey("categoryTags",
                                 Value(Platform::Dictionary{{"all", Value(std::int64_t(1))}}));
        },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        const auto before = game->revision();
        changes[i]();
        EXPECT_NE(game->revision(), before);
    }
}
