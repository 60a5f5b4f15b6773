// The game list's list model announces each change of the arranged records in one splice of
// the part that changed, and keeps its items: a view finds its rows again by item.

#include "Client/Games/VDGameListModel.hpp"
#include "Client/Games/VDSortDescriptor.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Games/GameListSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

using namespace OrvelleTest;

namespace {

using Splice = std::tuple<guint, guint, guint>; // position, removed, added

std::set<const void *> itemsOf(const Glib::RefPtr<Gio::ListModel> &model)
{
    std::set<const void *> items;
    for (guint i = 0; i < model->get_n_items(); ++i)
        items.insert(model->get_object(i)->gobj());
    return items;
}

} // namespace

TEST(GameListModelSplices, EachChangeIsOneSpliceOfTheChangedPartAndKeepsItsItems)
{
    GameEnvironment env;
    struct Case {
        const char *change;
        std::function<void(GameList &)> make;
        std::vector<Splice> splices;
        std::size_t newItems;
        std::vector<guint> held = {}; // places whose item a view holds (its bound rows)
    } cases[] = {
        {"the order turned around (a header click)",
         [](GameList &list) { list.controller.setSortDescriptors({VDSortDescriptor::title(false)}); },
         {{0, 6, 6}}, 0},
        {"the order turned around while a view holds the items of places 1 and 3",
         [](GameList &list) { list.controller.setSortDescriptors({VDSortDescriptor::title(false)}); },
         {{1, 3, 3}}, 0, {1, 3}},
        {"a record inserted at a place",
         [](GameList &list) { list.controller.insertObjectAtArrangedObjectIndex(makeGame("new"), 2); },
         {{2, 0, 1}}, 1},
        {"a record removed from its place",
         [](GameList &list) { list.controller.removeObjectAtArrangedObjectIndex(3); }, {{3, 1, 0}}, 0},
        {"one record renamed, moving past three others",
         [](GameList &list) {
             list.controller.arrangedObjects()[1]->setTitle(Platform::Value("e2"));
             list.controller.rearrangeObjects();
         },
         {{1, 4, 4}}, 0},
        {"a filter that keeps every other record",
         [](GameList &list) {
             list.controller.setFilterPredicate(std::make_shared<VDArrayController::Predicate>(
                 [](const VDGame &game) { return game.title() != "b" && game.title() != "d"; }));
         },
         {{1, 3, 1}}, 0},
        {"nothing changed", [](GameList &list) { list.controller.rearrangeObjects(); }, {}, 0},
        {"the order turned around over two records that tie",
         [](GameList &list) {
             list.controller.arrangedObjects()[4]->setTitle(Platform::Value("c"));
             list.controller.rearrangeObjects();
             list.controller.setSortDescriptors({VDSortDescriptor::title(false)});
         },
         {{3, 2, 2}, {0, 6, 6}}, 0},
    };
    for (const Case &c : cases) {
        GameList list;
        for (const char *title : {"d", "f", "a", "c", "e", "b"})
            list.controller.addGameToContent(makeGame(title));
        list.controller.setFilterPredicate(nullptr);
        VDGameListModel adapter(list.controller);
        const auto model = adapter.model();
        ASSERT_EQ(model->get_n_items(), 6u);
        const auto before = itemsOf(model);
        std::vector<Glib::RefPtr<Glib::ObjectBase>> holding;
        for (guint place : c.held)
            holding.push_back(model->get_object(place));
        std::vector<Splice> seen;
        model->signal_items_changed().connect(
            [&](guint position, guint removed, guint added) { seen.emplace_back(position, removed, added); });

        c.make(list);

        EXPECT_EQ(seen, c.splices) << c.change;
        std::size_t fresh = 0;
        for (const void *item : itemsOf(model))
            fresh += before.count(item) == 0;
        EXPECT_EQ(fresh, c.newItems) << c.change;
        // Whatever item stands at a place, it stands for the record arranged there.
        const auto &arranged = list.controller.arrangedObjects();
        ASSERT_EQ(model->get_n_items(), arranged.size()) << c.change;
        for (guint i = 0; i < model->get_n_items(); ++i)
            EXPECT_EQ(VDGameListModel::gameForItem(model->get_object(i)), arranged[i]) << c.change << " at " << i;
    }
}

// A view that binds its rows again itself (the table) is told of the places both lists have,
// after a splice that only removes or only adds the places past them: GTK 4.8 asks a model for
// every item a splice adds when it also removes some, which for a category of a large library
// made an item for each of its records.
TEST(GameListModelSplices, AViewThatBindsItsRowsAgainSeesOnlyThePlacesPastTheKeptOnesSpliced)
{
    GameEnvironment env;
    const auto hidingBAndD = std::make_shared<VDArrayController::Predicate>(
        [](const VDGame &game) { return game.title() != "b" && game.title() != "d"; });
    using Rebind = std::pair<std::size_t, std::size_t>; // first, count
    struct Case {
        const char *change;
        std::function<void(GameList &)> before;
        std::function<void(GameList &)> make;
        bool viewShowsIt;
        std::vector<Splice> splices;
        std::vector<Rebind> rebinds;
    } cases[] = {
        {"a filter that hides two records", [](GameList &) {},
         [&](GameList &list) { list.controller.setFilterPredicate(hidingBAndD); }, true, {{2, 2, 0}}, {{1, 1}}},
        {"the filter taken away", [&](GameList &list) { list.controller.setFilterPredicate(hidingBAndD); },
         [](GameList &list) { list.controller.setFilterPredicate(nullptr); }, true, {{2, 0, 2}}, {{1, 1}}},
        {"a sort", [](GameList &) {},
         [](GameList &list) { list.controller.setSortDescriptors({VDSortDescriptor::title(false)}); }, true, {},
         {{0, 6}}},
        {"a filter a view did not show itself", [](GameList &) {},
         [&](GameList &list) { list.controller.setFilterPredicate(hidingBAndD); }, false, {{2, 2, 0}, {1, 1, 1}},
         {{1, 1}}},
    };
    for (const Case &c : cases) {
        GameList list;
        for (const char *title : {"d", "f", "a", "c", "e", "b"})
            list.controller.addGameToContent(makeGame(title));
        list.controller.setFilterPredicate(nullptr);
        c.before(list);
        VDGameListModel adapter(list.controller);
        const auto model = adapter.model();
        const auto before = itemsOf(model);
        std::vector<Splice> seen;
        model->signal_items_changed().connect(
            [&](guint position, guint removed, guint added) { seen.emplace_back(position, removed, added); });
        std::vector<Rebind> rebound;
        adapter.setRebinder([&](std::size_t first, std::size_t count) {
            rebound.emplace_back(first, count);
            return c.viewShowsIt;
        });

        c.make(list);

        EXPECT_EQ(seen, c.splices) << c.change;
        EXPECT_EQ(rebound, c.rebinds) << c.change;
        std::size_t fresh = 0;
        for (const void *item : itemsOf(model))
            fresh += before.count(item) == 0;
        const auto &arranged = list.controller.arrangedObjects();
        EXPECT_EQ(fresh, arranged.size() - std::min(arranged.size(), before.size())) << c.change;
        ASSERT_EQ(model->get_n_items(), arranged.size()) << c.change;
        for (guint i = 0; i < model->get_n_items(); ++i)
            EXPECT_EQ(VDGameListModel::gameForItem(model->get_object(i)), arranged[i]) << c.change << " at " << i;
    }
}

TEST(GameListModelSplices, ItemsAreMadeOnlyForThePlacesAViewAsksFor)
{
    // A view binds a few hundred rows of a long list: a new list, a filter or a sort makes no
    // item for the places it never asks for (an item holds its record).
    GameEnvironment env;
    GameList list;
    for (int i = 0; i < 500; ++i)
        list.controller.addGameToContent(makeGame("game " + std::to_string(1000 + i)));
    list.controller.setFilterPredicate(nullptr);
    const auto &arranged = list.controller.arrangedObjects();
    ASSERT_EQ(arranged.size(), 500u);
    const std::shared_ptr<VDGame> middle = arranged[250];
    const long withoutModel = middle.use_count();

    VDGameListModel adapter(list.controller);
    const auto model = adapter.model();
    for (guint i = 0; i < 10; ++i)
        ASSERT_TRUE(model->get_object(i));
    list.controller.setSortDescriptors({VDSortDescriptor::title(false)});
    list.controller.setFilterPredicate(std::make_shared<VDArrayController::Predicate>(
        [](const VDGame &game) { return game.title() != "game 1001"; }));
    // The model reads the list's places where they are; no item refers to the record.
    EXPECT_EQ(middle.use_count(), withoutModel);
    // Asked for now, its item stands for it.
    const auto &now = list.controller.arrangedObjects();
    const auto place = guint(std::find(now.begin(), now.end(), middle) - now.begin());
    EXPECT_EQ(VDGameListModel::gameForItem(model->get_object(place)), middle);
    EXPECT_EQ(middle.use_count(), withoutModel + 1);
}

TEST(GameListModelSplices, AModelHeldPastItsOwnerAnswersWithItsLastRecords)
{
    // The model reads its owner's list while the owner lives; a view may hold it longer, and
    // the list change or go meanwhile.
    GameEnvironment env;
    Glib::RefPtr<Gio::ListModel> model;
    std::vector<std::shared_ptr<VDGame>> shown;
    {
        GameList list;
        for (int i = 0; i < 20; ++i)
            list.controller.addGameToContent(makeGame("game " + std::to_string(1000 + i)));
        list.controller.setFilterPredicate(nullptr);
        VDGameListModel adapter(list.controller);
        model = adapter.model();
        shown = list.controller.arrangedObjects();
    }
    ASSERT_EQ(model->get_n_items(), shown.size());
    for (guint i = 0; i < model->get_n_items(); ++i)
        EXPECT_EQ(VDGameListModel::gameForItem(model->get_object(i)), shown[i]) << i;
}

// A list that shrinks while a view holds many items of the places gone (GTK 4.8 would take
// every row apart before the frame) keeps the held ones as its last places, in their order,
// for the view to let go a few at a time; the list's next change ends it at once.
TEST(GameListModelSplices, AShortenedListKeepsTheRowsAViewHoldsPastItsEndUntilTheyAreRetired)
{
    GameEnvironment env;
    const auto none = std::make_shared<VDArrayController::Predicate>([](const VDGame &) { return false; });
    // The first ten titles, and the odd ones of the first twenty: a list's start, and a list
    // whose places from the first stand for other records.
    const auto firstTen = std::make_shared<VDArrayController::Predicate>(
        [](const VDGame &game) { return game.title() < "game 1010"; });
    const auto oddOfTwenty = std::make_shared<VDArrayController::Predicate>([](const VDGame &game) {
        return game.title() < "game 1020" && (game.title().back() - '0') % 2 == 1;
    });
    using Rebind = std::pair<std::size_t, std::size_t>; // first, count
    struct Case {
        const char *change;
        guint held;         // the first places whose items the view holds
        bool viewHidesThem; // the retirer's answer
        std::function<void(GameList &, VDGameListModel &)> make;
        std::vector<Splice> splices;
        guint retiringAfter;
        std::vector<Rebind> rebinds = {};
        guint firstRetired = 0; // the first held place among those gone
    } cases[] = {
        {"emptied", 70, true, [&](GameList &list, VDGameListModel &) { list.controller.setFilterPredicate(none); },
         {{0, 100, 70}}, 70},
        {"emptied, then retired a few at a time", 70, true,
         [&](GameList &list, VDGameListModel &model) {
             list.controller.setFilterPredicate(none);
             EXPECT_TRUE(model.retire(30));
             EXPECT_FALSE(model.retire(100));
             EXPECT_FALSE(model.retire(1));
         },
         {{0, 100, 70}, {40, 30, 0}, {0, 40, 0}}, 0},
        {"emptied, then emptied again by another filter", 70, true,
         [&](GameList &list, VDGameListModel &) {
             list.controller.setFilterPredicate(none);
             list.controller.setFilterPredicate(std::make_shared<VDArrayController::Predicate>(
                 [](const VDGame &game) { return game.title() == "nothing"; }));
         },
         {{0, 100, 70}}, 70},
        {"emptied, then the whole list back", 70, true,
         [&](GameList &list, VDGameListModel &) {
             list.controller.setFilterPredicate(none);
             list.controller.setFilterPredicate(nullptr);
         },
         {{0, 100, 70}, {0, 70, 0}, {0, 0, 100}}, 0},
        {"cut to its first ten, then retired", 90, true,
         [&](GameList &list, VDGameListModel &model) {
             list.controller.setFilterPredicate(firstTen);
             EXPECT_TRUE(model.retire(30));
         },
         {{10, 90, 80}, {60, 30, 0}}, 50, {}, 10},
        {"cut to its first ten and its last, which moves up before the rows retiring", 90, true,
         [&](GameList &list, VDGameListModel &) {
             list.controller.setFilterPredicate(std::make_shared<VDArrayController::Predicate>(
                 [](const VDGame &game) { return game.title() < "game 1010" || game.title() == "game 1099"; }));
         },
         {{10, 90, 81}}, 80, {}, 10},
        {"cut to the odd ones of its first twenty", 90, true,
         [&](GameList &list, VDGameListModel &) { list.controller.setFilterPredicate(oddOfTwenty); },
         {{10, 90, 80}}, 80, {{0, 10}}, 10},
        {"cut to its first ten, then the odd ones of its first twenty", 90, true,
         [&](GameList &list, VDGameListModel &) {
             list.controller.setFilterPredicate(firstTen);
             list.controller.setFilterPredicate(oddOfTwenty);
         },
         {{10, 90, 80}, {10, 80, 0}}, 0, {{0, 10}}},
        {"emptied where the view can't hide its rows", 70, false,
         [&](GameList &list, VDGameListModel &) { list.controller.setFilterPredicate(none); }, {{0, 100, 0}}, 0},
        {"emptied while the view holds a few rows", 10, true,
         [&](GameList &list, VDGameListModel &) { list.controller.setFilterPredicate(none); }, {{0, 100, 0}}, 0},
    };
    for (const Case &c : cases) {
        GameList list;
        for (int i = 0; i < 100; ++i)
            list.controller.addGameToContent(makeGame("game " + std::to_string(1000 + i)));
        list.controller.setFilterPredicate(nullptr);
        VDGameListModel adapter(list.controller);
        adapter.setRetirer([&](std::size_t) { return c.viewHidesThem; });
        std::vector<Rebind> rebound;
        adapter.setRebinder([&](std::size_t first, std::size_t count) {
            rebound.emplace_back(first, count);
            return true;
        });
        const auto model = adapter.model();
        std::vector<Glib::RefPtr<Glib::ObjectBase>> holding;
        for (guint place = 0; place < c.held; ++place)
            holding.push_back(model->get_object(place));
        const auto lastHeld = VDGameListModel::gameForItem(holding.back());
        const long heldUses = lastHeld.use_count();
        std::vector<Splice> seen;
        model->signal_items_changed().connect(
            [&](guint position, guint removed, guint added) { seen.emplace_back(position, removed, added); });

        c.make(list, adapter);

        EXPECT_EQ(seen, c.splices) << c.change;
        EXPECT_EQ(rebound, c.rebinds) << c.change;
        const auto &arranged = list.controller.arrangedObjects();
        EXPECT_EQ(adapter.size(), arranged.size()) << c.change;
        EXPECT_EQ(adapter.retiring(), c.retiringAfter > 0) << c.change;
        ASSERT_EQ(model->get_n_items(), arranged.size() + c.retiringAfter) << c.change;
        // The list's places stand for its records; past them, the held items of the places gone.
        for (guint i = 0; i < model->get_n_items(); ++i) {
            if (i < arranged.size())
                EXPECT_EQ(VDGameListModel::gameForItem(model->get_object(i)), arranged[i]) << c.change << " at " << i;
            else
                EXPECT_EQ(model->get_object(i)->gobj(), holding[c.firstRetired + i - arranged.size()]->gobj())
                    << c.change << " at " << i;
        }
        // An item gone from the model no longer keeps its record, though the view holds it.
        if (!adapter.retiring() && std::find(arranged.begin(), arranged.end(), lastHeld) == arranged.end()) {
            EXPECT_LT(lastHeld.use_count(), heldUses) << c.change;
        }
    }
}
