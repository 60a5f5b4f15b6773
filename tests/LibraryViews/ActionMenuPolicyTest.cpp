// The Action menu's plan: which of the 34 positions a game's menu shows, for the kinds of
// games and moments users meet, with titles and separators; and the guard that drops a
// choice made for a state the game has left.

#include "Client/LibraryViews/ActionMenuPolicy.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using Positions = std::set<std::size_t>;

// Turns the flags into a set of indexes, so a failed comparison prints the positions themselves
// instead of a row of booleans.
Positions shown(const ActionMenuPlan &plan)
{
    Positions result;
    for (std::size_t i = 0; i < ActionMenuPlan::positions; ++i)
        if (plan.visible[i])
            result.insert(i);
    return result;
}

// The base that several rows alter by one or two facts, so the difference between two expected
// sets shows what those facts do. Fields not set here keep their defaults.
ActionMenuFacts readyPurchase()
{
    ActionMenuFacts f;
    f.isReady = true;
    f.taggedPurchase = true;
    f.hasManual = true;
    f.hasRemovableDownload = true;
    return f;
}

// Most rows use this moment unchanged. The category name is filled in because the title of
// position 33 is made from it.
ActionMenuMoment onlineSignedIn()
{
    ActionMenuMoment m;
    m.online = true;
    m.signedIn = true;
    m.categoryName = "Racing";
    return m;
}

} // namespace

TEST(ActionMenuPolicy, PositionsShownForEachKindOfGame)
{
    struct Case {
        const char *what;
        ActionMenuFacts facts;
        ActionMenuMoment moment;
        Positions expected;
    };
    // Takes the facts by value, so a change stays within its own row. Passing {} starts from
    // default facts instead of the ready purchase.
    auto with = [](ActionMenuFacts f, auto change) {
        change(f);
        return f;
    };
    // Starts from the online, signed-in moment, so a row has to name just what differs, such as
    // Alt held or being offline.
    auto moment = [](auto change) {
        ActionMenuMoment m = onlineSignedIn();
        change(m);
        return m;
    };
    // Positions 12 and 22 appear together, and only in rows that also show something between them.
    // Holding Alt adds 24 and 25 to the ready purchase; going offline takes away 7, 8, 9, 14 and
    // 15. In the debug row 24 and 25 show without Alt, while 26 and 29 to 32 stay hidden.
    // Positions 0 and 2 are expected in no row.
    const Case cases[] = {
        {"ready purchase", readyPurchase(), onlineSignedIn(), {1, 7, 8, 9, 12, 14, 15, 17, 18, 22, 23, 27}},
        {"ready purchase, Alt held",
         readyPurchase(),
         moment([](auto &m) { m.optionHeld = true; }),
         {1, 7, 8, 9, 12, 14, 15, 17, 18, 22, 23, 24, 25, 27}},
        {"ready purchase, offline",
         readyPurchase(),
         moment([](auto &m) { m.online = false; }),
         {1, 12, 17, 18, 22, 23, 27}},
        {"CPU-disabled with an update",
         with(readyPurchase(), [](auto &f) { f.taggedCPUDisabled = true, f.isUpdateAvailable = true; }),
         onlineSignedIn(),
         {8, 9, 12, 13, 17, 22, 27}},
        {"returned, hidden, in the category shown",
         with(readyPurchase(),
              [](auto &f) {
                  // Against the plain ready purchase, 1, 7, 14, 15, 18, 23 and 27 go, while 28 and
                  // 33 come. The three facts are set together, so this row does not tell which of
                  // them removes which entry.
                  f.taggedReturned = true, f.taggedHidden = true, f.taggedWithShownCategory = true;
              }),
         onlineSignedIn(),
         {8, 9, 12, 17, 22, 28, 33}},
        {"downloading", with({}, [](auto &f) { f.downloadStart = true; }), onlineSignedIn(), {29, 31}},
        {"stopped", with({}, [](auto &f) { f.downloadStop = true; }), onlineSignedIn(), {30, 31}},
        {"failed", with({}, [](auto &f) { f.downloadFail = true; }), onlineSignedIn(), {31, 32}},
        {"verifying", with({}, [](auto &f) { f.downloadVerify = true; }), onlineSignedIn(), {31}},
        {"purchased demo, install-ready",
         with({}, [](auto &f) { f.isPurchasedDemo = true, f.isInstallReady = true, f.downloadStart = true; }),
         onlineSignedIn(),
         {17, 26}},
        {"purchased demo, not install-ready",
         with({}, [](auto &f) { f.isPurchasedDemo = true; }),
         onlineSignedIn(),
         {6, 17}},
        {"ready demo",
         with({}, [](auto &f) { f.isReady = f.isDemoReady = f.taggedDemo = true; }),
         onlineSignedIn(),
         {1, 8, 10, 12, 14, 17, 22, 23, 27}},
        {"cloud game ready to install",
         with({},
              [](auto &f) {
                  // The signed-out row after this one also leaves taggedPurchase unset, so the two
                  // rows differ in two ways and not by the sign-in alone.
                  f.isStatusNil = f.isAccountGameReadyForInstall = f.taggedCloud = f.taggedPurchase = true;
              }),
         onlineSignedIn(),
         {3, 5, 8, 9, 27}}, // nothing of the middle group: no separator
        {"cloud game, signed out",
         with({}, [](auto &f) { f.isStatusNil = f.isAccountGameReadyForInstall = f.taggedCloud = true; }),
         moment([](auto &m) { m.signedIn = false; }),
         {8, 27}},
        {"Add Your Own, not linked",
         with({}, [](auto &f) { f.isReady = f.isLocalGame = true, f.localCloudLinkedProductID = ""; }),
         onlineSignedIn(),
         {1, 12, 17, 19, 22, 27}},
        {"Add Your Own, linked",
         with({}, [](auto &f) { f.isReady = f.isLocalGame = true, f.localCloudLinkedProductID = "77"; }),
         onlineSignedIn(),
         {1, 12, 17, 20, 22, 27}},
        {"Steam key-only",
         with({}, [](auto &f) { f.isSteamKeyOnly = f.isKeyOnly = f.taggedPurchase = true; }),
         onlineSignedIn(),
         {1, 8, 9, 12, 17, 22, 27}},
        {"download finished, not a self-installer",
         with({}, [](auto &f) { f.downloadFinish = true; }),
         onlineSignedIn(),
         {8, 12, 16, 17, 22, 27}},
        {"debug: everything but download entries and Apply Purchase",
         readyPurchase(),
         moment([](auto &m) { m.debugEnableAll = true; }),
         {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 27, 28, 33}},
    };
    for (const auto &c : cases) {
        // Adds the row's description to a failure, since the sets of numbers alone would not say
        // which game was meant.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(ActionMenuPolicy::plan(c.facts, c.moment)), c.expected);
    }
    // Without facts there is no game to act on, and the plan is empty even though the moment is
    // online and signed in.
    EXPECT_TRUE(shown(ActionMenuPolicy::plan(std::nullopt, onlineSignedIn())).empty());
}

TEST(ActionMenuPolicy, TitlesFollowSaleAndCategory)
{
    ActionMenuFacts demo;
    demo.isReady = demo.isDemoReady = demo.taggedDemo = true;
    ActionMenuMoment moment = onlineSignedIn();
    // The underscore and the inner quotation marks are there to show that the name goes into the
    // title unchanged.
    moment.categoryName = "Road_Trips “2”";

    demo.salePrice = 4.99;
    auto plan = ActionMenuPolicy::plan(demo, moment);
    EXPECT_EQ(plan.titles[10], "Buy Now (on sale!)");
    // The plan keeps the single underscore; doubling it is left to menuLabel. The title is filled
    // in although a ready demo does not show position 33.
    EXPECT_EQ(plan.titles[33], "Remove from “Road_Trips “2””");
    // Positions 9 and 31 are hidden for this demo too, yet they carry their selectors: visibility
    // is decided apart from the actions.
    EXPECT_EQ(plan.selectors[9], "reviewForGame:");
    EXPECT_EQ(plan.selectors[31], "killDownloadForGame:");

    // A price of zero means no sale, so the title loses its addition while the entry keeps its
    // place.
    demo.salePrice = 0;
    EXPECT_EQ(ActionMenuPolicy::plan(demo, moment).titles[10], "Buy Now");
    moment.online = false; // hidden: retitled "Buy"
    EXPECT_EQ(ActionMenuPolicy::plan(demo, moment).titles[10], "Buy");

    // A category name is never read as a mnemonic.
    EXPECT_EQ(ActionMenuPolicy::menuLabel("Remove from “Road_Trips”"), "Remove from “Road__Trips”");
    // Each underscore is doubled on its own, so two become four. GTK shows a doubled underscore as
    // one and takes a single one as marking the access key.
    EXPECT_EQ(ActionMenuPolicy::menuLabel("__"), "____");
}

// Starts with one filled group and then adds a second that is not its neighbour; neither plan may
// contain a separator.
TEST(ActionMenuPolicy, SeparatorsOnlyBetweenFilledGroups)
{
    ActionMenuFacts onlyGroup3; // hidden game, offline: only Show Hidden Game and Remove Game
    onlyGroup3.taggedHidden = true;
    onlyGroup3.taggedCloud = true; // no Remove Game either
    auto plan = ActionMenuPolicy::plan(onlyGroup3, {});
    EXPECT_EQ(shown(plan), (Positions{28}));

    // Copies the facts of the first half, so hasDLC, which brings in position 11, is the one
    // difference.
    ActionMenuFacts groups1and3 = onlyGroup3;
    groups1and3.hasDLC = true;
    plan = ActionMenuPolicy::plan(groups1and3, {});
    EXPECT_EQ(shown(plan), (Positions{11, 28})); // nothing of group 2: no separator at all
}

TEST(ActionMenuPolicy, ChoiceIgnoredOnceTheStatusMoved)
{
    // A choice passes when the game still exists and its status equals the one noted as the menu
    // opened. A missing note passes as well, but a game that is gone is refused whatever was
    // noted.
    struct Case {
        bool alive;
        std::optional<std::string> atOpening;
        std::string now;
        bool allowed;
    } cases[] = {
        {true, "VDStatusDownloadStart", "VDStatusDownloadStart", true},
        {true, "VDStatusDownloadStart", "VDStatusDownloadStop", false},
        {true, std::nullopt, "VDStatusGameReady", true}, // no status then: nothing to compare
        {false, "VDStatusGameReady", "", false},         // the game went away
    };
    for (const auto &c : cases)
        EXPECT_EQ(ActionMenuPolicy::choiceAllowed(c.alive, c.atOpening, c.now), c.allowed) << c.now;
}
