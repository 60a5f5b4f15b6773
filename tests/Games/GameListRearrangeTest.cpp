// Rearranging after records change: the list moves only the changed records, and the result
// must be the order a full sort of the same records gives, ties in content order included;
// the filter's kept answers must give what a new list gives.

#include "tests/Games/GameListSupport.hpp"
#include "tests/Games/GameTestSupport.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/VDStableMergeSort.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/UsableProcessors.hpp"
#include "tests/support/MainLoop.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>

using namespace OrvelleTest;
using Platform::Value;
using OrvelleTest::runMainLoopFor;
using OrvelleTest::runMainLoopUntil;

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

// The records in the list, every one of them shown ("all").
void showAll(GameList &list, const Records &records)
{
    list.controller.addGamesToContent(records);
    list.controller.setCurrentTag("all");
    list.controller.rebuildFilter();
}

// The order a new list of the same records, category (or search) and sort gives, every record
// read and sorted afresh; the list asked about stays the shared one.
Records orderOfANewList(VDGameArrayController &list)
{
    GameList fresh;
    fresh.controller.addGamesToContent(list.content());
    fresh.controller.setCurrentTag(list.currentTag().value_or("all"));
    fresh.controller.rebuildFilter();
    fresh.controller.setSortDescriptors(list.sortDescriptors());
    if (const auto &text = list.searchString()) {
        fresh.controller.setSearchString(*text);
        fresh.controller.rebuildFilterForSearch();
    }
    Records order = fresh.controller.arrangedObjects();
    list.awakeFromNib();
    return order;
}

// A step that searches the list for the text, as a key typed into the search field does.
std::function<void()> searching(GameList &list, const char *text)
{
    return [&list, text] {
        list.controller.setSearchString(std::string(text));
        list.controller.rebuildFilterForSearch();
    };
}

std::vector<std::string> titlesOf(const Records &records)
{
    std::vector<std::string> titles;
    for (const auto &record : records)
        titles.push_back(record->title());
    return titles;
}

// Takes the steps in turn: after each the list shows what a new list of it shows.
template <std::size_t Count>
void takeStepsShowingWhatANewListShows(GameList &list, const std::function<void()> (&steps)[Count])
{
    for (std::size_t i = 0; i < Count; ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        steps[i]();
        const Records expected = orderOfANewList(list.controller);
        EXPECT_EQ(titlesOf(expected), list.arrangedTitles());
        EXPECT_EQ(expected, list.controller.arrangedObjects());
    }
}

// Each record's place in `records`: a short account of an order where it differs.
std::vector<std::size_t> contentPlaces(const Records &order, const Records &records)
{
    std::unordered_map<const VDGame *, std::size_t> placeOf;
    for (std::size_t i = 0; i < records.size(); ++i)
        placeOf[records[i].get()] = i;
    std::vector<std::size_t> places;
    for (const auto &game : order)
        places.push_back(placeOf.at(game.get()));
    return places;
}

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

                EXPECT_EQ(orderOfANewList(list.controller), moved);
            }
        }
    }
}

// A header clicked again turns the order around without sorting: ties must still come in
// content order, and a change made since must still be sorted in.
TEST(GameListRearrange, TurnedDirectionOrdersAsANewList)
{
    GameEnvironment env;
    const Change between[] = {
        {"nothing", [](auto &, const Records &) {}},
        {"a title changed", [](auto &, const Records &r) { r[9]->setTitle(Value("Game 0")); }},
        {"a record hidden", [](auto &, const Records &r) { r[4]->addTag("hidden"); }},
        {"an index changed", [](auto &, const Records &r) { r[13]->setIndexForTag(1, "all"); }},
        {"a record added",
         [](auto &list, const Records &) {
             auto game = makeGame("Game 5", {"all"});
             game->setIndexForTag(3, "all");
             list.addGameToContent(game);
         }},
    };
    const Descriptor descriptors[] = {&VDSortDescriptor::title, &VDSortDescriptor::gameSortByLastPlayed,
                                      &VDSortDescriptor::gameSortByCategoryTags};
    for (const auto &change : between) {
        for (Descriptor descriptor : descriptors) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(std::string(change.name) + (ascending ? " from ascending" : " from descending") +
                             " by " + descriptor(true).key);
                GameList list;
                const Records records = makeLibrary();
                list.controller.addGamesToContent(records);
                list.controller.setCurrentTag("all");
                list.controller.rebuildFilter();
                list.controller.setSortDescriptors({descriptor(ascending)});
                change.apply(list.controller, records);
                // Turned thrice: each turn must order as a new list would.
                for (bool turned : {!ascending, ascending, !ascending}) {
                    list.controller.setSortDescriptors({descriptor(turned)});
                    EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
                }
                // Changed after a turn, then turned again: the ties found before the change
                // no longer stand.
                change.apply(list.controller, records);
                list.controller.rearrangeObjects();
                for (bool turned : {ascending, !ascending}) {
                    list.controller.setSortDescriptors({descriptor(turned)});
                    EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
                }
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

namespace {

// The fields of a list's seams and the filter it shows, to set up a second list alike.
struct FilterSetup {
    bool loggedIn = true;
    bool online = true;
    std::set<const VDGame *> accountPurchases;
    std::optional<std::string> search;
    std::optional<std::string> dlcParent;
};

// Applies the seams' fields and shows the filter again, as the views do after a change.
void applyFilter(GameList &list, const FilterSetup &setup)
{
    list.loggedIn = setup.loggedIn;
    list.online = setup.online;
    list.accountPurchases = setup.accountPurchases;
    list.controller.setCurrentTag("all");
    if (setup.search) {
        list.controller.setSearchString(*setup.search);
        list.controller.rebuildFilterForSearch();
    } else if (setup.dlcParent) {
        list.controller.rebuildFilterForDLCWithProductID(*setup.dlcParent);
    } else {
        list.controller.rebuildFilter();
    }
}

void showFilter(GameList &list, const FilterSetup &setup, const Records &records)
{
    list.controller.addGamesToContent(records);
    applyFilter(list, setup);
}

// Ready and downloading records, purchases, cloud records and DLC of two products.
Records makeMixedLibrary()
{
    Records records;
    for (int i = 0; i < 24; ++i) {
        const char *kind = i % 4 == 0 ? "cloud" : (i % 4 == 1 ? "purchase" : "demo");
        const std::string status(i % 3 == 0 ? VDGameStatus::DownloadStart : VDGameStatus::GameReady);
        auto game = makeGame("Game " + std::to_string(i % 9), {"all", kind}, status);
        if (i % 5 == 0) {
            game->addTag("dlc");
            game->setValueForKey("parentPID", Value(i % 2 ? "100" : "200"));
        }
        records.push_back(game);
    }
    return records;
}

} // namespace

// The list keeps each record's filter answer until the record or the filter's inputs change;
// after each change it must show what a new list over the same records shows.
TEST(GameListRearrange, KeptFilterAnswersFollowEveryChange)
{
    GameEnvironment env;
    struct Case {
        const char *name;
        FilterSetup setup;
        std::function<void(FilterSetup &, Records &, VDGameArrayController &)> apply;
    };
    FilterSetup search;
    search.search = "game 4";
    FilterSetup dlc;
    dlc.dlcParent = "100";
    FilterSetup offline;
    offline.online = false;
    FilterSetup signedOut;
    signedOut.loggedIn = false;
    const Case cases[] = {
        {"hidden", {}, [](auto &, Records &r, auto &) { r[2]->addTag("hidden"); }},
        {"category tag taken off", {}, [](auto &, Records &r, auto &) { r[6]->removeTag("all"); }},
        {"download finished while offline", offline,
         [](auto &, Records &r, auto &) { r[3]->setStatus(Value(std::string(VDGameStatus::GameReady))); }},
        {"download started while offline", offline,
         [](auto &, Records &r, auto &) { r[2]->setStatus(Value(std::string(VDGameStatus::DownloadStart))); }},
        {"status taken away while offline", offline, [](auto &, Records &r, auto &) { r[2]->removeStatus(); }},
        {"cloud record bought, the record unchanged", {},
         [](FilterSetup &s, Records &r, auto &) { s.accountPurchases.insert(r[4].get()); }},
        {"purchase of another account, the record unchanged", {},
         [](FilterSetup &s, Records &r, auto &) {
             s.accountPurchases.insert(r[9].get());
             s.accountPurchases.insert(r[13].get());
         }},
        {"went offline", {}, [](FilterSetup &s, Records &, auto &) { s.online = false; }},
        {"signed in, the account's purchases known", signedOut,
         [](FilterSetup &s, Records &r, auto &) {
             s.loggedIn = true;
             s.accountPurchases = {r[4].get(), r[9].get(), r[12].get()};
         }},
        {"signed out", {},
         [](FilterSetup &s, Records &r, auto &) {
             s.accountPurchases = {r[4].get(), r[9].get()};
             s.loggedIn = false;
         }},
        {"title now matches the search", search, [](auto &, Records &r, auto &) { r[0]->setTitle(Value("Game 4b")); }},
        {"title no longer matches the search", search,
         [](auto &, Records &r, auto &) { r[4]->setTitle(Value("Other")); }},
        {"DLC moved to the shown product", dlc,
         [](auto &, Records &r, auto &) { r[10]->setValueForKey("parentPID", Value("100")); }},
        {"new record in the content", {},
         [](auto &, Records &r, VDGameArrayController &list) {
             r.push_back(makeGame("Game 4", {"all", "demo"}, std::string(VDGameStatus::GameReady)));
             list.addGameToContent(r.back());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Records records = makeMixedLibrary();
        FilterSetup setup = c.setup;
        GameList kept;
        showFilter(kept, setup, records);

        c.apply(setup, records, kept.controller);
        applyFilter(kept, setup);
        const auto afterFilter = kept.controller.arrangedObjects();
        kept.controller.rearrangeObjects();
        const auto shown = kept.controller.arrangedObjects();
        EXPECT_EQ(afterFilter, shown);

        GameList fresh;
        showFilter(fresh, setup, records);
        EXPECT_EQ(shown, fresh.controller.arrangedObjects());
    }
}

// Titles sort by their folded bytes, the first sixteen of which are compared as numbers:
// texts that agree there, are shorter, or differ only in case still take the order a plain
// stable sort of the folded titles gives.
TEST(GameListRearrange, TitleOrderIsTheStableOrderOfFoldedTitles)
{
    GameEnvironment env;
    const char *titles[] = {"The Adventure of A", "the adventure of a", "The Adventure of B", "The Adventure",
                            "The Adventure of",   "The Adventure of AA", "", "\xc3\xa9t\xc3\xa9 game",
                            "Zed",                "a",                  "A", "The Adventure of A2",
                            "the adventure OF a"};
    Records records;
    for (const char *title : titles)
        records.push_back(makeGame(title));
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        GameList list;
        list.controller.addGamesToContent(records);
        list.controller.setCurrentTag("all");
        list.controller.rebuildFilter();
        list.controller.setSortDescriptors({VDSortDescriptor::title(ascending)});

        std::vector<std::string> expected;
        for (const char *title : titles)
            expected.push_back(title);
        std::stable_sort(expected.begin(), expected.end(), [ascending](const auto &a, const auto &b) {
            return ascending ? CStrings::caseFolded(a) < CStrings::caseFolded(b)
                             : CStrings::caseFolded(b) < CStrings::caseFolded(a);
        });
        EXPECT_EQ(expected, list.arrangedTitles());
    }
}

TEST(GameListRearrange, SortsTakenInTurnWithRecordsInsertedAndRemovedOrderAsANewList)
{
    GameEnvironment env;
    const Records records = makeLibrary();
    GameList list;
    showAll(list, records);
    const auto sortBy = [](VDSortDescriptor descriptor) {
        return [descriptor](VDGameArrayController &l, const Records &) { l.setSortDescriptors({descriptor}); };
    };
    const auto insertAt = [](const char *title, std::size_t index) {
        return [title, index](VDGameArrayController &l, const Records &) {
            l.insertGameToContent(makeGame(title, {"all"}), std::min(index, l.arrangedObjects().size()));
        };
    };
    const Change steps[] = {
        {"by last played", sortBy(VDSortDescriptor::gameSortByLastPlayed(true))},
        {"inserted at the top", insertAt("Game 3", 0)},
        {"by title, descending", sortBy(VDSortDescriptor::title(false))},
        {"inserted in the middle", insertAt("aaa", 5)},
        {"removed", [](auto &l, const Records &r) { l.removeGameFromContent(r[7]); }},
        {"a title changed", [](auto &, const Records &r) { r[12]->setTitle(Value("Game 0")); }},
        {"by manual order", sortBy(VDSortDescriptor::gameSortByCategoryTags(true))},
        {"inserted at the end", insertAt("Game 5", 1000)},
        // Changed while another column sorts: the titles read before are stale.
        {"a title changed under another sort", [](auto &, const Records &r) { r[20]->setTitle(Value("!first")); }},
        {"a played date changed under another sort",
         [](auto &, const Records &r) { r[1]->setLastPlayed(Value(Platform::Date{1'800'000'000.0})); }},
        {"by title", sortBy(VDSortDescriptor::title(true))},
        {"inserted again", insertAt("game 4", 9)},
        {"removed again", [](auto &l, const Records &r) { l.removeGameFromContent(r[30]); }},
        {"a record hidden", [](auto &, const Records &r) { r[2]->addTag("hidden"); }},
        {"by last played again", sortBy(VDSortDescriptor::gameSortByLastPlayed(false))},
        {"by manual order again", sortBy(VDSortDescriptor::gameSortByCategoryTags(false))},
        {"a title changed back", [](auto &, const Records &r) { r[20]->setTitle(Value("Game 1")); }},
        {"by title again", sortBy(VDSortDescriptor::title(false))},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        step.apply(list.controller, records);
        list.controller.rearrangeObjects();

        GameList fresh;
        fresh.controller.addGamesToContent(list.controller.content());
        fresh.controller.setCurrentTag("all");
        fresh.controller.rebuildFilter();
        fresh.controller.setSortDescriptors(list.controller.sortDescriptors());
        EXPECT_EQ(fresh.arrangedTitles(), list.arrangedTitles());
        EXPECT_EQ(fresh.controller.arrangedObjects(), list.controller.arrangedObjects());
        list.controller.awakeFromNib(); // the shared list again
    }
}

// The sorts by last played, size, genre, status and manual order compare numbers and bytes
// where they can and ask the descriptor only where those tie: they must give the order the
// descriptor's own comparison gives in a stable sort, both ways, over titles that share long
// beginnings, differ only in case or in a zero byte, equal dates, sizes, genres, actions and
// indexes, genres that share eight bytes, are longer than sixteen or hold a zero byte, indexes
// past a double's exact integers, and records without a date, a size or a genre; and the
// same in a list sorted the other way from the shared one, whose titles then run backwards.
TEST(GameListRearrange, SortsThatCompareNumbersFirstOrderAsTheirDescriptors)
{
    GameEnvironment env;
    VDGame::loadStatusImages(); // the status table the actions come from
    const std::string titles[] = {"Ancient Kingdom", "Ancient Kingdom II", "Ancient Kingdom: Remastered",
                                  "ancient kingdom", "Ancient Kingdom: Game of the Year Edition",
                                  "Ancient Kingdom: Game", "Zo\xc3\xab", "Ys", "", "Ancient Kingdom",
                                  std::string("Ys\0", 3), std::string("Ys\0\0", 4)};
    const std::string genres[] = {"Simulation", "Simulator", "Puzzle", "", "Simulation",
                                  "Massively Multiplayer Online", "Massively Multiplayer Online Role-Playing",
                                  std::string("Puzzle\0", 7)};
    const std::string_view statuses[] = {VDGameStatus::GameReady, VDGameStatus::DemoReady, VDGameStatus::Primordial,
                                         VDGameStatus::DownloadStart, VDGameStatus::DownloadStop};
    const Value indexes[] = {Value(std::int64_t(3)), Value(std::int64_t(-1)), Value(2.5),
                             Value(std::int64_t(1) << 60), Value((std::int64_t(1) << 60) + 1), Value(3.0)};
    // Enough records that a sort shares its work between two threads where it can.
    Records records;
    for (int i = 0; i < 20000; ++i) {
        auto game = makeGame(titles[i % 12], {}, std::string(statuses[i % 5]));
        if (i % 3 != 0)
            game->setLastPlayed(Value(Platform::Date{1'700'000'000.0 + (i % 4) * 0.5 - (i % 7 == 0 ? 3e9 : 0)}));
        if (i % 4 != 0)
            game->setAllocatedSizeOnDisk(Value(std::int64_t(i % 5) * 1000 - (i % 11 == 0 ? 500 : 0)));
        if (i % 9 != 3)
            game->setCategoryName(Value(genres[i % 8]));
        game->setValueForKey("categoryTags",
                             Value(Platform::Dictionary{{"all", indexes[i % 6]}, {"demo", Value(-1)}}));
        records.push_back(game);
    }
    const Descriptor descriptors[] = {&VDSortDescriptor::gameSortByLastPlayed, &VDSortDescriptor::allocatedSizeOnDisk,
                                      &VDSortDescriptor::gameSortByCategoryName, &VDSortDescriptor::title,
                                      &VDSortDescriptor::gameSortByAction, &VDSortDescriptor::gameSortByCategoryTags};
    for (Descriptor descriptor : descriptors) {
        for (bool ascending : {true, false}) {
            for (bool sharedTheOtherWay : {false, true}) {
                SCOPED_TRACE(descriptor(true).key + (ascending ? " ascending" : " descending") +
                             (sharedTheOtherWay ? ", the shared list sorted the other way" : ""));
                GameList list;
                showAll(list, records);
                std::optional<GameList> shared;
                if (sharedTheOtherWay) {
                    shared.emplace();
                    shared->controller.setSortDescriptors({descriptor(!ascending)});
                }
                const VDSortDescriptor sort = descriptor(ascending);
                list.controller.setSortDescriptors({sort});
                // The descriptor's own order (its comparators ask the shared list).
                std::vector<std::pair<VDSortValue, std::shared_ptr<VDGame>>> values;
                for (const auto &game : list.controller.content())
                    values.emplace_back(sort.read(*game), game);
                VDStableMergeSort(values, [&sort](const auto &a, const auto &b) { return sort.orderOf(a.first, b.first); });
                Records expected;
                for (const auto &[value, game] : values)
                    expected.push_back(game);
                EXPECT_EQ(contentPlaces(list.controller.arrangedObjects(), records), contentPlaces(expected, records));
            }
        }
    }
}

// The status sort keeps the actions it read until their records change, as long as the
// connection and the download queue, which the actions also follow, stay as they were: when
// either changes, the next arrangement orders by the actions they give now.
TEST(GameListRearrange, StatusOrderFollowsTheConnectionAndTheQueue)
{
    GameEnvironment env;
    VDGame::loadStatusImages();
    Records records;
    for (int i = 0; i < 30; ++i) {
        auto game = makeGame("Game " + std::to_string(i % 7), {"all", "demo"},
                             std::string(i % 3 == 0   ? VDGameStatus::DownloadInitialized
                                         : i % 3 == 1 ? VDGameStatus::GameReady
                                                      : VDGameStatus::Primordial));
        if (i % 2)
            game->setUpdateVersionInt("9"); // an update to install while online
        records.push_back(game);
    }
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending ? "ascending" : "descending");
        env.online = true;
        env.queueActive = true;
        GameList list;
        showAll(list, records);
        list.controller.setSortDescriptors({VDSortDescriptor::gameSortByAction(ascending)});
        const auto online = list.controller.arrangedObjects();
        env.online = false;
        list.controller.rearrangeObjects();
        EXPECT_NE(list.controller.arrangedObjects(), online);
        EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
        // Queued records wait to resume instead, one place up: a record read before and one
        // read after must not be compared.
        env.queueActive = false;
        records[6]->setTitle(Value("Game 0"));
        list.controller.rearrangeObjects();
        EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
    }
}

namespace {

// A list whose filter finds a word in the titles, or lets every record through, each asked
// question counted.
class WordList : public VDArrayController {
  public:
    std::string word;
    int asked = 0;
    const PredicateRef byWord = std::make_shared<Predicate>([this](const VDGame &game) {
        ++asked;
        return game.title().find(word) != std::string::npos;
    });
    const PredicateRef everything = std::make_shared<Predicate>([this](const VDGame &) {
        ++asked;
        return true;
    });
    using VDArrayController::appendToContent;

  protected:
    std::optional<std::string> filterContext() const override
    {
        return filterPredicate() == byWord ? "word " + word : std::string("everything");
    }
    bool filterNarrowed(const std::string &before, const std::string &now) const override
    {
        return before.size() > 5 && now.find(before.substr(5)) != std::string::npos;
    }
};

} // namespace

// A filter narrowed (a search word grown) asks only the records it let through; one shown
// again after another asks only the records changed since; and each shows what a new list
// of the same records, filter and order shows.
TEST(GameListRearrange, ANarrowedFilterAndOneShownAgainAskOnlyWhatTheyMust)
{
    GameEnvironment env;
    Records records;
    for (int i = 0; i < 40; ++i)
        records.push_back(makeGame((i % 3 ? "Game " : "Other ") + std::to_string(i % 11), {"all"}));
    WordList list;
    for (const auto &record : records)
        list.appendToContent(record);
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    const auto shown = [&list, &records](const std::string &word, bool everything) {
        WordList fresh;
        for (const auto &record : records)
            fresh.appendToContent(record);
        fresh.word = word;
        fresh.setSortDescriptors({VDSortDescriptor::title(true)});
        fresh.setFilterPredicate(everything ? fresh.everything : fresh.byWord);
        return fresh.arrangedObjects() == list.arrangedObjects();
    };
    struct Step {
        const char *name;
        std::function<void()> make;
        int asked;
        std::string word;
        bool everything;
    };
    const Step steps[] = {
        {"every record", [&] { list.setFilterPredicate(list.everything); }, 40, "", true},
        {"a word", [&] { list.word = "Game"; list.setFilterPredicate(list.byWord); }, 40, "Game", false},
        {"the word grown", [&] { list.word = "Game 1"; list.rearrangeObjects(); }, 26, "Game 1", false},
        {"the word grown again, a record renamed to it meanwhile",
         [&] {
             records[0]->setTitle(Value("Game 10"));
             list.word = "Game 10";
             list.rearrangeObjects();
         },
         6, "Game 10", false},
        {"every record shown again, one renamed meanwhile",
         [&] {
             records[3]->setTitle(Value("Other 0"));
             list.setFilterPredicate(list.everything);
         },
         2, "", true},
        {"the word shown again, the record renamed since asked", [&] { list.setFilterPredicate(list.byWord); }, 1,
         "Game 10", false},
        {"the word made shorter", [&] { list.word = "Game"; list.rearrangeObjects(); }, 40, "Game", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        list.asked = 0;
        step.make();
        EXPECT_EQ(list.asked, step.asked);
        EXPECT_TRUE(shown(step.word, step.everything));
    }
}

// The search typed key by key and cleared, with records, settings and the sort changing on
// the way, shows after each step what a new list of the same records shows.
TEST(GameListRearrange, SearchTypedAndClearedShowsWhatANewListShows)
{
    GameEnvironment env;
    Records records;
    const char *titles[] = {"Ancient Kingdom", "ancient kingdom II", "\xc3\x89t\xc3\xa9 Kingdom", "Kings", "Other",
                            "KINGDOM: \xc3\x89t\xc3\xa9"};
    for (int i = 0; i < 36; ++i) {
        auto game = makeGame(titles[i % 6], {"all", i % 7 == 0 ? "hidden" : "demo"});
        game->setLastPlayed(Value(Platform::Date{1'700'000'000.0 + (i % 5) * 60}));
        records.push_back(game);
    }
    GameList list;
    showAll(list, records);
    const auto search = [&list](const char *text) { return searching(list, text); };
    const std::function<void()> steps[] = {
        search("k"), search("ki"), search("kin"), search("KING"), search("kingdom"),
        [&] { records[4]->setTitle(Value("The Kingdom")); list.controller.rearrangeObjects(); },
        search("kingdom:"), search("kingdom"), search("ngdom"), search("\xc3\xa9"), search("\xc3\xa9t\xc3\xa9"),
        [&] { setDefault("SearchHiddenGames", true); list.controller.rebuildFilterForSearch(); },
        search("\xc3\xa9t\xc3\xa9 k"),
        [&] { list.controller.setSortDescriptors({VDSortDescriptor::gameSortByLastPlayed(false)}); },
        [&] { records[5]->setTitle(Value("a")); records[1]->addTag("hidden"); list.controller.rearrangeObjects(); },
        // Cleared: the category the search replaced comes back.
        [&] { list.controller.setSearchString(std::nullopt); list.controller.rebuildFilter(); },
        search("ancient"),
        [&] { list.controller.setSortDescriptors({VDSortDescriptor::title(true)}); },
        [&] { list.controller.setSearchString(std::nullopt); list.controller.rebuildFilter(); },
        search("ancient"),
        [&] {
            records[0]->setTitle(Value("zz ancient"));
            list.controller.addGameToContent(makeGame("ancient 2"));
            list.controller.rearrangeObjects();
        },
        // A record gone from the library, another added after it.
        [&] {
            list.controller.obliterateGame(records[6]);
            records[6].reset();
            records[6] = makeGame("Other ancient", {"all", "demo"});
            list.controller.addGameToContent(records[6]);
            list.controller.rearrangeObjects();
        },
        search("ancien"),
        // A record the search does not show gone from the library, and another put in its
        // place with as many changes: the memory of the one gone is likely to be the new one's.
        [&] {
            const auto &content = list.controller.content();
            const auto place = static_cast<std::size_t>(std::find(content.begin(), content.end(), records[4]) -
                                                        content.begin());
            const std::uint64_t revision = records[4]->revision();
            list.controller.removeGameFromContent(records[4]);
            records[4].reset();
            records[4] = makeGame("Ancient again", {"all", "demo"});
            for (int k = 0; records[4]->revision() < revision; ++k)
                records[4]->setLastPlayed(Value(Platform::Date{1'600'000'000.0 + k}));
            list.controller.insertGamesIntoContent({records[4]}, place);
            list.controller.rearrangeObjects();
        },
        search("ancient"),
        // Renamed among more changes than the library notes one by one.
        [&] {
            records[1]->setTitle(Value("Kingdom II"));
            for (int k = 0; k < 5000; ++k)
                records[2]->setLastPlayed(Value(Platform::Date{1'600'000'000.0 + k}));
            list.controller.rearrangeObjects();
        },
        search("ancient"),
        [&] { list.controller.setSearchString(std::nullopt); list.controller.rebuildFilter(); },
    };
    takeStepsShowingWhatANewListShows(list, steps);
    setDefault("SearchHiddenGames", false);
}

// Categories taken in turn, each shown in the order of a list kept from before where it can
// be, with records renamed while another list shows them: each shows what a new list of the
// same records, category and order shows.
TEST(GameListRearrange, CategoriesTakenInTurnOrderAsANewList)
{
    GameEnvironment env;
    Records records;
    for (int i = 0; i < 600; ++i) {
        auto game = makeGame("Game " + std::to_string((i * 37) % 101), {"all", i % 3 ? "demo" : "purchase"},
                             std::string(VDGameStatus::GameReady));
        if (i % 4 == 0)
            game->addTag("custom01");
        records.push_back(game);
    }
    GameList list;
    showAll(list, records);
    const auto show = [&list](const char *tag) {
        return [&list, tag] {
            list.controller.setCurrentTag(std::string(tag));
            list.controller.rebuildFilter();
        };
    };
    const auto search = [&list](const char *text) { return searching(list, text); };
    const std::function<void()> steps[] = {
        show("demo"),
        show("purchase"),
        show("custom01"),
        show("all"),
        search("game 3"),
        // Renamed where the search shows it, then shown in categories of the list before.
        [&] {
            records[3]->setTitle(Value("Game 3 zz"));
            records[4]->setTitle(Value("Game 30 a"));
            list.controller.rearrangeObjects();
        },
        [&] {
            list.controller.setSearchString(std::nullopt);
            list.controller.rebuildFilter();
        },
        show("demo"),
        [&] { records[8]->setTitle(Value("a first")); list.controller.rearrangeObjects(); },
        show("custom01"),
        show("all"),
        [&] { list.controller.setSortDescriptors({VDSortDescriptor::title(false)}); },
        show("purchase"),
        // A purchase of the custom category renamed while the purchases show it: the category,
        // ordered from the whole list kept from before, has it where its new title goes.
        [&] { records[12]->setTitle(Value("a first too")); list.controller.rearrangeObjects(); },
        show("custom01"),
        show("all"),
    };
    takeStepsShowingWhatANewListShows(list, steps);
}

// A view's other columns are read while the main loop has nothing else to do: a sort by one
// of them then reads only the records changed since, and still orders by their new values.
TEST(GameListRearrange, SortsReadAheadAreReadOnceAndFollowChanges)
{
    GameEnvironment env;
    const Records records = makeLibrary();
    GameList list;
    showAll(list, records);
    list.controller.setSortDescriptors({VDSortDescriptor::title(true)});
    auto reads = std::make_shared<int>(0);
    const auto counted = [reads](bool ascending) {
        VDSortDescriptor sort = VDSortDescriptor::allocatedSizeOnDisk(ascending);
        sort.key = "counted size";
        sort.read = [reads](const VDGame &game) {
            ++*reads;
            return VDSortValue(std::in_place_type<Platform::Value>, game.allocatedSizeOnDisk());
        };
        return sort;
    };
    list.controller.readSortsAhead({{counted(true)}});
    ASSERT_TRUE(runMainLoopUntil([&] { return *reads == int(records.size()); }));
    runMainLoopFor(0.1);
    EXPECT_EQ(*reads, int(records.size())) << "a record was read twice";

    records[9]->setAllocatedSizeOnDisk(Value(std::int64_t(1) << 40));
    list.controller.setSortDescriptors({counted(false)});
    EXPECT_EQ(*reads, int(records.size()) + 1) << "the sort read more than the changed record";
    EXPECT_EQ(list.controller.arrangedObjects().front(), records[9]);
    EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
}

namespace {

// A size sort whose reads are counted, and may be held on the thread that reads ahead.
struct CountedSizeSort {
    std::atomic<int> reads{0};
    std::atomic<int> readsOffMain{0};
    std::mutex holding;

    VDSortDescriptor descriptor(bool ascending)
    {
        VDSortDescriptor sort = VDSortDescriptor::allocatedSizeOnDisk(ascending);
        sort.key = "counted size";
        sort.read = [this](const VDGame &game) {
            if (!Platform::MainQueue::isMainThread()) {
                ++readsOffMain;
                const std::lock_guard held(holding);
            }
            ++reads;
            return VDSortValue(std::in_place_type<Platform::Value>, game.allocatedSizeOnDisk());
        };
        return sort;
    }
};

Records makeLargeLibrary(std::size_t count)
{
    Records records;
    for (std::size_t i = 0; i < count; ++i) {
        auto game = makeGame("Game " + std::to_string(i), {"all"});
        game->setAllocatedSizeOnDisk(Value(std::int64_t((i * 7919) % 1000)));
        records.push_back(game);
    }
    return records;
}

} // namespace

// A large list reads the sorts that need only the records on another thread; what it read
// serves a click unless the records changed meanwhile, and a record changed since is read again.
TEST(GameListRearrange, SortsReadAheadOnAnotherThreadServeOnlyTheRecordsTheyRead)
{
    if (Platform::usableProcessors() < 2)
        GTEST_SKIP() << "one processor: every sort is read ahead on the main thread";
    GameEnvironment env;
    const Records records = makeLargeLibrary(20000);
    const int count = int(records.size());

    {
        GameList list;
        showAll(list, records);
        list.controller.setSortDescriptors({VDSortDescriptor::title(true)});
        CountedSizeSort counted;
        list.controller.readSortsAhead({{counted.descriptor(true)}, {counted.descriptor(false)}});
        ASSERT_TRUE(runMainLoopUntil([&] { return list.controller.sortsAllReadAhead(); }));
        EXPECT_EQ(counted.reads, count) << "each record is read once for both directions";
        EXPECT_EQ(counted.readsOffMain, count);

        records[9]->setAllocatedSizeOnDisk(Value(std::int64_t(1) << 40));
        list.controller.setSortDescriptors({counted.descriptor(false)});
        EXPECT_EQ(counted.reads, count + 1) << "the sort read more than the changed record";
        EXPECT_EQ(list.controller.arrangedObjects().front(), records[9]);
        EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
    }

    // A record removed while the other thread reads: its readings no longer match the rows.
    GameList list;
    showAll(list, records);
    list.controller.setSortDescriptors({VDSortDescriptor::title(true)});
    CountedSizeSort counted;
    std::unique_lock hold(counted.holding);
    list.controller.readSortsAhead({{counted.descriptor(true)}});
    ASSERT_TRUE(runMainLoopUntil([&] { return counted.readsOffMain > 0; }));
    list.controller.removeGameFromContent(records[0]);
    hold.unlock();
    ASSERT_TRUE(runMainLoopUntil([&] { return list.controller.sortsAllReadAhead(); }));
    list.controller.setSortDescriptors({counted.descriptor(true)});
    EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
    EXPECT_EQ(list.controller.arrangedObjects().size(), records.size() - 1);
}

// A large category sorted, its other records read while the main loop idles: a search that
// lets them in takes the whole library's order kept from then, with no sort, and still puts
// the records changed since where a new list does.
TEST(GameListRearrange, AFilterLettingInRecordsAListLeftOutTakesTheWholeOrderKept)
{
    GameEnvironment env;
    Records records;
    for (std::size_t i = 0; i < 20000; ++i) {
        auto game = makeGame("Game " + std::to_string(i), {"all", i % 3 ? "demo" : "purchase"});
        game->setAllocatedSizeOnDisk(Value(std::int64_t((i * 7919) % 1000)));
        records.push_back(game);
    }
    auto compares = std::make_shared<std::atomic<long>>(0);
    const auto countedSize = [compares] {
        VDSortDescriptor sort = VDSortDescriptor::allocatedSizeOnDisk(true);
        sort.key = "counted size";
        sort.head = {}; // every comparison through compare, to be counted
        sort.compare = [compares, compare = sort.compare](const VDSortValue &a, const VDSortValue &b) {
            ++*compares;
            return compare(a, b);
        };
        return sort;
    };
    GameList list;
    list.controller.addGamesToContent(records);
    list.controller.setCurrentTag("demo");
    list.controller.rebuildFilter();
    list.controller.setSortDescriptors({countedSize()});
    list.controller.readSortsAhead({{countedSize()}});
    // The purchases' values read, and the whole order sorted once.
    *compares = 0;
    ASSERT_TRUE(runMainLoopUntil([&] { return *compares >= long(records.size()) - 1; }));
    ASSERT_TRUE(runMainLoopUntil([&] { return list.controller.sortsAllReadAhead(); }));

    // Changed after the order was kept: a purchase the category leaves out, and a demo it
    // shows, whose new value the category's own order reads first.
    records[12]->setAllocatedSizeOnDisk(Value(std::int64_t(5000)));
    records[10]->setAllocatedSizeOnDisk(Value(std::int64_t(-1)));
    list.controller.rearrangeObjects();
    *compares = 0;
    searching(list, "Game 1")();
    EXPECT_LT(*compares, long(records.size()) / 4) << "the search sorted afresh";
    EXPECT_EQ(orderOfANewList(list.controller), list.controller.arrangedObjects());
    EXPECT_EQ(list.controller.arrangedObjects().front(), records[10]);
    EXPECT_EQ(list.controller.arrangedObjects().back(), records[12]);
}
