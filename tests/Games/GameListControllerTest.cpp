// The game list's category, search and downloads rules, row moves, manual order and tags.

#include "Client/Games/VDGameListModel.hpp"
#include "Client/Games/VDSortDescriptor.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "tests/Games/GameTestSupport.hpp"
#include "tests/Games/GameListSupport.hpp"

#include <gtest/gtest.h>

#include <functional>

using namespace OrvelleTest;
using Platform::Value;

namespace {

// Drives the list controller through its public calls and compares the resulting rows, flags and
// predicates with expected values. A test creates its GameEnvironment first, stores the defaults
// that its filter depends on, fills the content, then chooses a filter or sort and reads the
// arranged rows. The table-driven tests build a new GameList for each row, so content and filters
// start afresh. The environment and the defaults written into it live across the rows, so a row
// has to set every default it varies.
constexpr const char *ready = "VDStatusGameReady";
constexpr const char *downloading = "VDStatusDownloadStart";

// Holds the inputs for one category check and whether its single game should be listed. The tags
// member only views an array whose lifetime is tied to the table it is initialised in, so a row
// copied out of that table must not outlive it.
struct CategoryCase {
    const char *name;
    std::initializer_list<const char *> tags;
    const char *status;
    const char *appType;
    bool accountPurchase;
    bool loggedIn;
    bool online;
    bool showCloud;
    bool showHidden;
    bool shown;
};

} // namespace

TEST(GameListController, CategoryRules)
{
    GameEnvironment env;
    // The six trailing bools are positional, in the order of the struct, and two swapped values
    // would still compile. Rows are best read in pairs: "cloud games switched off" and "Steam key
    // shows while cloud is off" differ only in appType, "" against "S", and that alone turns
    // hidden into shown.
    const CategoryCase cases[] = {
        {"plain local game", {"all", "local"}, ready, "", false, true, true, false, false, true},
        {"not tagged with the category", {"demo"}, ready, "", false, true, true, true, true, false},
        {"signed out hides cloud games", {"all", "cloud"}, "", "", true, false, true, true, false, false},
        {"signed in, account cloud game", {"all", "cloud"}, "", "", true, true, true, true, false, true},
        {"cloud games switched off", {"all", "cloud"}, "", "", true, true, true, false, false, false},
        {"cloud game of another account", {"all", "cloud"}, "", "", false, true, true, true, false, false},
        {"Steam key shows while cloud is off", {"all", "cloud"}, "", "S", true, true, true, false, false, true},
        {"Steam key hidden when signed out", {"all", "cloud"}, "", "S", true, false, true, false, false, false},
        {"offline hides what is not ready", {"all", "purchase"}, downloading, "", true, true, false, true, true, false},
        {"offline keeps ready games", {"all", "local"}, ready, "", false, true, false, false, false, true},
        {"other account's purchase not ready", {"all", "purchase"}, downloading, "", false, true, true, true, true, false},
        {"other account's purchase once ready", {"all", "purchase"}, ready, "", false, true, true, false, false, true},
        {"hidden game, hidden off", {"all", "hidden"}, ready, "", false, true, true, false, false, false},
        {"hidden game, hidden on", {"all", "hidden"}, ready, "", false, true, true, false, true, true},
        {"linked local never shown", {"all", "linked"}, ready, "", false, true, true, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        setDefault("ShowCloudGames", c.showCloud);
        setDefault("ShowHiddenGames", c.showHidden);
        // These two settings stay the same for the whole table, so a different result can come
        // only from the columns.
        setDefault("ShowIncompatibleGames", false);
        setDefault("ShowKeyOnlyGames", true);
        GameList list;
        list.loggedIn = c.loggedIn;
        list.online = c.online;
        auto game = makeGame("G", c.tags, c.status, c.appType);
        // The account's purchases are matched by object address, so this must be the very record
        // that is added to the content below.
        if (c.accountPurchase)
            list.accountPurchases.insert(game.get());
        list.controller.addGameToContent(game);
        // The category has to be chosen before the filter is built. The "demo" row fails here
        // because its game lacks the tag "all", although every other condition is favourable.
        list.controller.setCurrentTag("all");
        list.controller.rebuildFilterAndRearrangeObjects();
        EXPECT_EQ(list.controller.arrangedObjects().size(), c.shown ? 1u : 0u);
        // The gear menus depend on a category being shown, not on its rows: they stay enabled even
        // for the cases that list nothing.
        EXPECT_TRUE(list.controller.gearMenusEnabled());

        // The debug switch shows everything.
        list.controller.debugShowAllContent = true;
        // Rearranging is enough, with no rebuild of the filter, so the switch has to take effect
        // when rows are arranged. It overrides even the linked local game that no setting reveals.
        list.controller.rearrangeObjects();
        EXPECT_EQ(list.controller.arrangedObjects().size(), 1u);
    }
}

// The controller is built by hand here because the test needs its own notification centre and a
// connection state that it can flip halfway.
TEST(GameListController, OfflineNotificationRefiltersCategoryOnly)
{
    GameEnvironment env;
    Platform::NotificationCenter centre;
    // The controller's callback reads this variable by reference, so a later assignment changes
    // what the next filtering sees. The variable and the centre are declared before the controller
    // and therefore outlive it.
    bool online = true;
    VDGameArrayController controller(VDGameArrayController::Services{
        [] { return true; }, [](const VDGame &) { return true; }, [&] { return online; }, nullptr, &centre});
    controller.awakeFromNib();
    // An unfinished download is listed while online and dropped while offline, so one record is
    // enough to show whether the filter ran again.
    controller.addGameToContent(makeGame("Downloading", {"all", "purchase"}, downloading));
    controller.setCurrentTag("all");
    controller.rebuildFilterAndRearrangeObjects();
    ASSERT_EQ(controller.arrangedObjects().size(), 1u);
    online = false;
    // The state is flipped before the post because the handler reads it while filtering. Nothing
    // else is called before the check, so the handler itself must refilter and rearrange before
    // post returns.
    centre.post(VDXMLRPCClientOfflineNotification);
    EXPECT_TRUE(controller.arrangedObjects().empty());

    // Outside a category the filter stays as it is.
    controller.rebuildFilterForDownloads();
    // Predicates are compared by identity: a newly built filter with the same behaviour would
    // still fail the check after the next notification.
    const auto predicate = controller.filterPredicate();
    centre.post(VDXMLRPCClientOnlineNotification);
    EXPECT_EQ(controller.filterPredicate(), predicate);
    EXPECT_FALSE(controller.currentTag());
}

TEST(GameListController, SearchRules)
{
    GameEnvironment env;
    // The hidden column decides the game's tags, while searchHidden sets a preference that belongs
    // to searching and is separate from ShowHiddenGames.
    struct Case {
        const char *search;
        bool hidden;
        bool searchHidden;
        bool found;
    } cases[] = {
        {"", false, false, false},       // an empty search shows nothing
        {"QUEST", false, false, true},   // case is ignored
        {"quest", true, false, false},   // hidden games only when asked for
        {"quest", true, true, true},
        {"castle", false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search);
        setDefault("SearchHiddenGames", c.searchHidden);
        GameList list;
        list.controller.addGameToContent(c.hidden ? makeGame("Star Quest", {"all", "hidden"}) : makeGame("Star Quest"));
        // A category is chosen first so that the checks below can prove that building the search
        // filter leaves it, taking the gear menus with it.
        list.controller.setCurrentTag("all");
        // The title is "Star Quest", so a hit for "quest" also shows that the text may match in
        // the middle of a title.
        list.controller.setSearchString(std::string(c.search));
        list.controller.rebuildFilterForSearch();
        list.controller.rearrangeObjects();
        EXPECT_EQ(list.controller.arrangedObjects().size(), c.found ? 1u : 0u);
        EXPECT_FALSE(list.controller.currentTag());
        EXPECT_FALSE(list.controller.gearMenusEnabled());
    }
}

// The search's own filter shows nothing once its text is gone: the list it replaced comes
// back, whichever it was, and only while the search's filter is the one shown.
TEST(GameListController, AnEmptiedSearchBringsBackTheListItReplaced)
{
    GameEnvironment env;
    enum class From { Category, Downloads, Product };
    for (const From from : {From::Category, From::Downloads, From::Product}) {
        SCOPED_TRACE(static_cast<int>(from));
        GameList list;
        auto demo = makeGame("Demo Tux", {"all", "demo"});
        // The flag gives the downloads case a row of its own; the "demo" tag does the same for the
        // category case.
        demo->setShowInDownloadsList(true);
        list.controller.addGamesToContent({demo, makeGame("Marble Run", {"all"})});
        switch (from) {
        case From::Category:
            list.controller.setCurrentTag("demo");
            list.controller.setCategoryName("Demos");
            list.controller.rebuildFilter();
            break;
        case From::Downloads:
            list.controller.rebuildFilterForDownloads();
            break;
        case From::Product:
            list.controller.rebuildFilterWithProductID("", false);
            break;
        }
        // Both the titles and the predicate are kept, since equal rows alone would not prove that
        // the same filter came back.
        const auto shown = list.arrangedTitles();
        const auto predicate = list.controller.filterPredicate();
        // Each keystroke builds the search filter again. The list to remember is the one from
        // before the first keystroke; remembering whatever was shown last would save the search's
        // own filter at "tu" and lose the original.
        for (const char *typed : {"t", "tu", "marble"}) {
            list.controller.setSearchString(std::string(typed));
            list.controller.rebuildFilterForSearch();
        }
        EXPECT_EQ(list.arrangedTitles(), std::vector<std::string>{"Marble Run"});
        // Removing the text changes nothing by itself in this sequence; the general rebuild that
        // follows notices that a search without text is shown and restores the earlier list.
        list.controller.setSearchString(std::nullopt);
        list.controller.rebuildFilter();
        EXPECT_EQ(list.arrangedTitles(), shown);
        EXPECT_EQ(list.controller.filterPredicate(), predicate);
        // The category name and the gear menus return together with a category, and stay absent
        // for the two lists that have none.
        EXPECT_EQ(list.controller.categoryName(), from == From::Category ? std::optional<std::string>("Demos")
                                                                         : std::nullopt);
        EXPECT_EQ(list.controller.gearMenusEnabled(), from == From::Category);

        // Another list chosen since is never replaced by the one before the search.
        list.controller.setSearchString(std::string("t"));
        list.controller.rebuildFilterForSearch();
        // Choosing the downloads list while a search is shown makes it the current list, so
        // clearing the text afterwards must leave it in place.
        list.controller.rebuildFilterForDownloads();
        list.controller.setSearchString(std::nullopt);
        list.controller.rebuildFilter();
        EXPECT_EQ(list.controller.filterPredicate(), list.controller.downloadsPredicateFilter());
    }
}

TEST(GameListController, DownloadsListAndClearingFinished)
{
    GameEnvironment env;
    GameList list;
    auto flagged = makeGame("Flagged");
    flagged->setShowInDownloadsList(true);
    auto running = makeGame("Running", {"all", "purchase"}, downloading);
    auto foreign = makeGame("Foreign", {"all", "purchase"}, downloading);
    auto done = makeGame("Done", {"all"}, ready);
    // This is the only difference between "Running" and "Foreign". Both are downloading, but a
    // download by status alone is listed only for the account's own purchase.
    list.accountPurchases.insert(running.get());
    list.controller.addGamesToContent({flagged, running, foreign, done});
    list.controller.rebuildFilterForDownloads();
    // "Running" went through download-start without the initialized step: flagged by status only.
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Flagged", "Running"}));

    done->setShowInDownloadsList(true);
    // The flag was changed after the filter was set, so the rows have to be arranged again to pick
    // it up. "Done" comes first although it was added last, because the rows are sorted by title.
    list.controller.rearrangeObjects();
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Done", "Flagged", "Running"}));
    // "Running" survives because its status is still that of a started download; "Done" is ready
    // and leaves the list.
    list.controller.clearFinishedDownloads();
    list.controller.rearrangeObjects();
    // "Flagged" has no status: finished as well.
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Running"}));
}

TEST(GameListController, ProductAndDLCLists)
{
    GameEnvironment env;
    GameList list;
    auto store = makeGame("Store");
    store->setProductID(Value("100"));
    auto local = makeGame("Local", {"all", "local"});
    // The local game carries 100 as a linked ID and not as its own product ID. With the second
    // argument false the filter finds "Store" by product ID; with true it finds "Local" by the
    // link.
    local->setLocalCloudLinkedProductID(Value("100"));
    auto dlc1 = makeGame("Pack 1", {"all", "dlc"});
    auto dlc2 = makeGame("Pack 2", {"all", "dlc"});
    dlc1->setValueForKey("parentPID", Value("100"));
    dlc2->setValueForKey("parentPID", Value("200"));
    list.controller.addGamesToContent({store, local, dlc1, dlc2});

    list.controller.rebuildFilterWithProductID("100", false);
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Store"}));
    list.controller.rebuildFilterWithProductID("100", true);
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Local"}));
    list.controller.rebuildFilterForDLCWithProductID(std::string("100"));
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Pack 1"}));
    // Without a product ID the filter accepts add-ons of any parent, so both packs appear.
    list.controller.rebuildFilterForDLCWithProductID(std::nullopt);
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Pack 1", "Pack 2"}));
    // Predicates are made once and reused.
    const auto dlc = list.controller.filterPredicate();
    // The predicate made for no product must also serve "200". Code that watches the predicate's
    // identity therefore cannot tell that the wanted product has changed.
    list.controller.rebuildFilterForDLCWithProductID(std::string("200"));
    EXPECT_EQ(list.controller.filterPredicate(), dlc);
}

TEST(GameListController, RowMoveAndManualOrder)
{
    GameEnvironment env;
    setDefault("ShowHiddenGames", false);
    GameList list;
    for (const char *title : {"A", "B", "C", "D", "E"})
        list.controller.addGameToContent(makeGame(title));
    list.controller.setCurrentTag("all");
    list.controller.rebuildFilterAndRearrangeObjects();

    // The target counts rows as they stand before the move. Taking A and C out leaves B, D, E;
    // both came from before row 4, so they go in at 4 - 2 = 2, ahead of E and in their old order.
    list.controller.moveObjectsInArrangedObjectsFromIndexes({0, 2}, 4);
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"B", "D", "A", "C", "E"}));
    // Moving rows must not leave a game marked as outside the content, even if the move takes it
    // out and puts it back.
    for (const auto &game : list.controller.content())
        EXPECT_TRUE(game->isInContentArray());

    // Stores each row's position under the current category's tag: B 0, D 1, A 2, C 3, E 4. This
    // must precede the sort below, which orders by those numbers and would otherwise undo the
    // move.
    list.controller.reIndexAscending(true);
    list.controller.setSortDescriptors({VDSortDescriptor::gameSortByCategoryTags(true)});
    EXPECT_TRUE(list.controller.dragAndDropAllowed());
    EXPECT_EQ(list.arrangedTitles(), (std::vector<std::string>{"B", "D", "A", "C", "E"}));

    list.controller.reIndexAscending(false);
    // Descending numbering gives the first of five rows 4 and the last 0. The rows themselves stay
    // put, as they are not arranged again here.
    EXPECT_EQ(list.controller.arrangedObjects()[0]->categoryTags().at("all").integerValue(), 4);
    EXPECT_EQ(list.controller.arrangedObjects()[4]->categoryTags().at("all").integerValue(), 0);

    // A move outside the rows changes nothing.
    list.controller.moveObjectsInArrangedObjectsFromIndexes({7}, 0);
    EXPECT_EQ(list.controller.arrangedObjects().size(), 5u);

    // The sort by category tags is still set, so it is leaving the category for a search that
    // forbids dragging: a manual order has meaning only within a category.
    list.controller.rebuildFilterForSearch();
    EXPECT_FALSE(list.controller.dragAndDropAllowed());
}

TEST(GameListController, TagsOnArrangedAndWholeContent)
{
    GameEnvironment env;
    setDefault("ShowHiddenGames", false);
    GameList list;
    auto shown = makeGame("Shown", {"all", "custom1"});
    // This record is in the content but filtered out of the rows, which separates the calls that
    // work on rows from those that reach the whole content.
    auto hidden = makeGame("Hidden", {"all", "hidden", "custom1"});
    list.controller.addGamesToContent({shown, hidden});
    list.controller.setCurrentTag("all");
    list.controller.rebuildFilterAndRearrangeObjects();
    ASSERT_EQ(list.arrangedTitles(), (std::vector<std::string>{"Shown"}));

    list.controller.addTag("custom2", {0, 1}); // index 1 is beyond the rows: nothing at all
    list.controller.addTag("custom2", {});
    EXPECT_FALSE(shown->isTaggedWith("custom2"));
    list.controller.addTag("custom2", {0});
    EXPECT_TRUE(shown->isTaggedWith("custom2"));

    // Without indexes the tag is taken from every arranged row, and only from those; the filtered
    // record keeps it.
    list.controller.removeTag("custom1");
    EXPECT_FALSE(shown->isTaggedWith("custom1"));
    EXPECT_TRUE(hidden->isTaggedWith("custom1"));
    // A deleted category leaves no record tagged.
    list.controller.removeDeletedCategoryTag("custom1");
    EXPECT_FALSE(hidden->isTaggedWith("custom1"));
}

TEST(GameListController, ContentMembership)
{
    GameEnvironment env;
    GameList list;
    auto game = makeGame("One");
    list.controller.addGameToContent(game);
    // Adding the same record again is ignored, so the content never holds it twice.
    list.controller.addGameToContent(game);
    EXPECT_EQ(list.controller.content().size(), 1u);
    EXPECT_TRUE(game->isInContentArray());

    auto first = makeGame("Parent");
    auto second = makeGame("Parent again");
    first->setProductID(Value("7"));
    second->setProductID(Value("7"));
    // Only the first of two records with product ID 7 has the mark. The call below has to carry it
    // over to the other one.
    first->setHasDLC(true);
    list.controller.addGamesToContent({first, second});
    list.controller.hackSetHasDLCForPID("7");
    EXPECT_TRUE(second->hasDLC());

    list.controller.removeGameFromContent(game);
    EXPECT_FALSE(game->isInContentArray());
    EXPECT_EQ(list.controller.content().size(), 2u);

    list.controller.rebuildFilterForSearch();
    // The search filter has no text and would show nothing, and no rearranging follows. The game
    // still appears in row 0, so insertion places it among the rows directly, without asking the
    // filter.
    list.controller.insertGameToContent(game, 0);
    EXPECT_TRUE(game->isInContentArray());
    EXPECT_EQ(list.controller.arrangedObjects().front(), game);

    EXPECT_FALSE(list.controller.currentTagPreventsFinderDrop());
    for (const char *tag : {"purchase", "demo", "custom3"}) {
        // Only the tag is set and no filter is rebuilt, so the answer depends on the tag itself.
        // With no tag, as just after the search, drops are not prevented.
        list.controller.setCurrentTag(std::string(tag));
        EXPECT_TRUE(list.controller.currentTagPreventsFinderDrop()) << tag;
    }
}

TEST(GameListController, ListModelFollowsArrangedObjects)
{
    GameEnvironment env;
    GameList list;
    // The adapter is created while the list is empty, so it has to follow later changes rather
    // than copy the rows once.
    VDGameListModel adapter(list.controller);
    int changes = 0;
    // The position and the removed and added counts are ignored; only the number of announcements
    // matters.
    adapter.model()->signal_items_changed().connect([&](guint, guint, guint) { ++changes; });
    auto b = makeGame("B");
    auto a = makeGame("A");
    list.controller.addGamesToContent({b, a});
    // Dropping the filter arranges the rows as well. The content order is B, A and the title order
    // puts A first, which the model must reflect.
    list.controller.setFilterPredicate(nullptr);
    ASSERT_EQ(adapter.model()->get_n_items(), 2u);
    EXPECT_EQ(VDGameListModel::gameForItem(adapter.model()->get_object(0)), a);
    const int before = changes;
    list.controller.rearrangeObjects();
    EXPECT_EQ(changes, before); // nothing moved, nothing announced
}

TEST(GameListController, ArrangementVersionMovesOnlyWhenTheRowsDo)
{
    // The view closes an open help popover when the version moves: the same rows in the same
    // order keep it, any other arrangement does not.
    GameEnvironment env;
    struct Case {
        const char *change;
        std::function<void(GameList &)> make;
        bool moves;
    } cases[] = {
        {"arranged again, nothing changed", [](GameList &list) { list.controller.rearrangeObjects(); }, false},
        {"a record renamed in place",
         [](GameList &list) {
             // The rows start as a, b, c, d. Renaming b to "bb" keeps it between a and c, so no
             // row moves.
             list.controller.arrangedObjects()[1]->setTitle(Value("bb"));
             list.controller.rearrangeObjects();
         },
         false},
        {"the order turned around",
         [](GameList &list) { list.controller.setSortDescriptors({VDSortDescriptor::title(false)}); }, true},
        {"a record renamed past another",
         [](GameList &list) {
             // Renaming a to "cc" carries it past b and c, giving b, c, cc, d.
             list.controller.arrangedObjects()[0]->setTitle(Value("cc"));
             list.controller.rearrangeObjects();
         },
         true},
        {"a record inserted",
         [](GameList &list) { list.controller.insertObjectAtArrangedObjectIndex(makeGame("new"), 1); }, true},
        {"a record removed", [](GameList &list) { list.controller.removeObjectAtArrangedObjectIndex(2); }, true},
        {"a filter that hides one",
         [](GameList &list) {
             list.controller.setFilterPredicate(std::make_shared<VDArrayController::Predicate>(
                 [](const VDGame &game) { return game.title() != "c"; }));
         },
         true},
    };
    for (const Case &c : cases) {
        GameList list;
        for (const char *title : {"c", "a", "d", "b"})
            list.controller.addGameToContent(makeGame(title));
        list.controller.setFilterPredicate(nullptr);
        // The rows are settled before the version is read, so the first arrangement is not
        // mistaken for an effect of the change under test.
        list.controller.rearrangeObjects();
        const auto before = list.controller.arrangementVersion();
        c.make(list);
        // Only a difference is checked: how far the version advances is left open.
        EXPECT_EQ(list.controller.arrangementVersion() != before, c.moves) << c.change;
    }
}

TEST(GameListController, OneRecordChangeKeepsListSorted)
{
    GameEnvironment env;
    setDefault("ShowHiddenGames", false);
    // Records are named by their place in the content; ties keep content order either way.
    const std::vector<std::string> titles = {"delta", "alpha", "charlie", "alpha", "echo"};
    struct Row {
        bool ascending;
        std::size_t changed;
        const char *title;
        std::vector<std::string> expected;
    } rows[] = {
        {true, 4, "alpha", {"1", "3", "4", "2", "0"}},
        {true, 0, "Alpha", {"0", "1", "3", "2", "4"}},
        {true, 1, "zulu", {"3", "2", "0", "4", "1"}},
        {true, 2, "charlie", {"1", "3", "2", "0", "4"}},
        {false, 4, "alpha", {"0", "2", "1", "3", "4"}},
        {false, 3, "foxtrot", {"3", "4", "0", "2", "1"}},
    };
    for (const Row &row : rows) {
        GameList list;
        for (std::size_t i = 0; i < titles.size(); ++i)
            list.controller.addGameToContent(makeGame(titles[i]));
        // Titles repeat and change, so the product ID serves as a fixed name for each record's
        // place in the content.
        for (std::size_t i = 0; i < titles.size(); ++i)
            list.controller.content()[i]->setProductID(std::to_string(i));
        list.controller.setCurrentTag("all");
        list.controller.setSortDescriptors({VDSortDescriptor::title(row.ascending)});
        // The list must be fully sorted before the rename, so that the next arrangement meets
        // sorted rows with a single record out of place.
        list.controller.rebuildFilterAndRearrangeObjects();

        // The index refers to the content, not to the sorted rows.
        list.controller.content()[row.changed]->setTitle(Value(std::string(row.title)));
        list.controller.rearrangeObjects();
        std::vector<std::string> order;
        for (const auto &game : list.controller.arrangedObjects())
            order.push_back(game->productID());
        EXPECT_EQ(order, row.expected) << row.changed << " -> " << row.title;
    }
}
namespace {

TEST(GameListController, SelectionOfOneObjectAndThePrimarySort)
{
    GameEnvironment env;
    GameList list;
    // The third game is never added to the controller, which is what keeps it out of the rows; its
    // title has no effect on that.
    auto a = OrvelleTest::makeGame("A"), b = OrvelleTest::makeGame("B"),
         hidden = OrvelleTest::makeGame("Hidden");
    list.controller.addGameToContent(a);
    list.controller.addGameToContent(b);
    list.controller.rearrangeObjects();
    EXPECT_EQ(list.controller.firstSelectedObject(), nullptr);

    // The result says whether the selection changed: true on going from nothing to B, false when B
    // is chosen again, and true once more when an unlisted game empties it.
    EXPECT_TRUE(list.controller.setSelectedObject(b));
    EXPECT_EQ(list.controller.firstSelectedObject(), b);
    EXPECT_FALSE(list.controller.setSelectedObject(b));
    // Something that is not arranged cannot be selected: the selection empties.
    EXPECT_TRUE(list.controller.setSelectedObject(hidden));
    EXPECT_EQ(list.controller.firstSelectedObject(), nullptr);

    list.controller.setSortDescriptors({});
    EXPECT_FALSE(list.controller.primarySortDescriptor());
    // Both descriptors sort by the same key and differ only in direction, so the direction reveals
    // which one is primary: the first.
    list.controller.setSortDescriptors(
        {VDSortDescriptor::gameSortByCategoryTags(false), VDSortDescriptor::gameSortByCategoryTags(true)});
    ASSERT_TRUE(list.controller.primarySortDescriptor());
    EXPECT_FALSE(list.controller.primarySortDescriptor()->ascending);
}

} // namespace
