// The main menu's enabling, check marks and titles by tag, from the menu state alone.

#include "Client/MainWindow/VDMenuValidation.hpp"

#include <gtest/gtest.h>

namespace {

// A state in which both gates are open and the store is the current view. Each test starts from a
// fresh copy and changes just what it is about, so a differing result can be traced to that
// change.
VDMenuState ready()
{
    VDMenuState state;
    state.launchChainComplete = true;
    state.online = true;
    state.signedIn = true;
    state.currentView = 0;
    state.windowKey = true;
    state.windowVisible = true;
    return state;
}

TEST(MenuValidationTest, BothGatesDisableEveryTagEvenTheAlwaysOnes)
{
    // One gate is closed per round: first the launch chain is incomplete with no sheet, then the
    // chain is complete with a sheet attached. The tags include 1 and 6, which otherwise stay
    // enabled even offline.
    for (bool chainComplete : {false, true}) {
        auto state = ready();
        state.launchChainComplete = chainComplete;
        state.sheetAttached = chainComplete; // the other gate alone
        for (int tag : {0, 1, 2, 5, 6, 7, 8, 13, 15, 17, 60, 85, 99})
            EXPECT_FALSE(VDMenuItemEnabled(tag, state)) << "tag " << tag << " chain " << chainComplete;
    }
}

TEST(MenuValidationTest, TagsFollowTheirConditions)
{
    struct Case {
        const char *what;
        // A plain function pointer, so the lambdas in the table can't capture anything; they work
        // on the state passed to them.
        void (*change)(VDMenuState &);
        int tag;
        bool enabled;
    };
    // Each row changes at most what its text names. Tag 8 needs both a connection and a signed-out
    // user, whereas tag 11 works signed out. Tag 15 needs a key window and a library view: 3 and 4
    // pass, 0 and 2 don't, and view 1 fails here only because the window isn't key. A tag without
    // a rule, such as 42, is enabled.
    const Case cases[] = {
        {"always", [](VDMenuState &s) { s.online = false; }, 1, true},
        {"signed-in page offline", [](VDMenuState &s) { s.online = false; }, 2, false},
        {"signed-in page signed out", [](VDMenuState &s) { s.signedIn = false; }, 3, false},
        {"signed-in page", [](VDMenuState &) {}, 4, true},
        {"reload in the store", [](VDMenuState &) {}, 5, true},
        {"reload in My Games", [](VDMenuState &s) { s.currentView = 1; }, 5, false},
        {"full screen", [](VDMenuState &s) { s.online = false; }, 6, true},
        {"store page offline", [](VDMenuState &s) { s.online = false; }, 8, false},
        {"sign-in while signed in", [](VDMenuState &) {}, 8, false},
        {"sign-in signed out", [](VDMenuState &s) { s.signedIn = false; }, 8, true},
        {"store page signed out", [](VDMenuState &s) { s.signedIn = false; }, 11, true},
        {"translation offline", [](VDMenuState &s) { s.online = false; }, 13, false},
        {"view item in the store", [](VDMenuState &) {}, 15, false},
        {"view item in downloads", [](VDMenuState &s) { s.currentView = 3; }, 15, true},
        {"view item in search results", [](VDMenuState &s) { s.currentView = 4; }, 15, true},
        {"view item, window not key", [](VDMenuState &s) { s.currentView = 1, s.windowKey = false; }, 15,
         false},
        {"view item in preferences", [](VDMenuState &s) { s.currentView = 2; }, 15, false},
        {"updates while installing", [](VDMenuState &s) { s.criticalActivity = true; }, 17, false},
        {"updates online", [](VDMenuState &) {}, 17, true},
        {"updates offline", [](VDMenuState &s) { s.online = false; }, 17, false},
        {"row height offline", [](VDMenuState &s) { s.online = false; }, 60, true},
        {"unknown tag", [](VDMenuState &s) { s.online = false; }, 42, true},
    };
    for (const auto &c : cases) {
        auto state = ready();
        c.change(state);
        EXPECT_EQ(VDMenuItemEnabled(c.tag, state), c.enabled) << c.what;
    }
}

TEST(MenuValidationTest, RowHeightMarksAndTheUnsetValue)
{
    struct Case {
        // Zero stands for a height that was never stored, and 85 is then the marked one.
        std::int64_t stored;
        int markedTag; // 0: none
    };
    // A row height's tag is the height itself, so a stored 75 marks tag 75. A stored 70 is not
    // among the offered heights and leaves them all unmarked.
    for (const auto &c : {Case{75, 75}, Case{0, 85}, Case{85, 85}, Case{60, 60}, Case{70, 0}}) {
        VDMenuState state = ready();
        state.rowHeight = c.stored;
        // Going through all the heights also proves that no second one is marked beside the
        // expected one.
        for (int tag : VDMenuTag::RowHeights)
            EXPECT_EQ(VDMenuItemChecked(tag, state), tag == c.markedTag) << c.stored << " tag " << tag;
    }
    EXPECT_FALSE(VDIsRowHeightTag(70));
    EXPECT_TRUE(VDIsRowHeightTag(65));
}

TEST(MenuValidationTest, WindowItemMarkAndFullScreenTitle)
{
    auto state = ready();
    EXPECT_TRUE(VDMenuItemChecked(VDMenuTag::MainWindowItem, state));
    // The mark depends on the window being visible; it stays hidden for the title checks that
    // follow, which depend on full screen alone.
    state.windowVisible = false;
    EXPECT_FALSE(VDMenuItemChecked(VDMenuTag::MainWindowItem, state));
    EXPECT_EQ(VDFullScreenTitle(state), "Enter Full Screen");
    state.fullScreen = true;
    EXPECT_EQ(VDFullScreenTitle(state), "Exit Full Screen");
}

TEST(MenuValidationTest, BoundValidatorsWantMyGamesItself)
{
    auto state = ready();
    state.currentView = 1;
    EXPECT_TRUE(VDValidateCloudOrKeyOnly(state));
    EXPECT_TRUE(VDValidateHiddenOrIncompatible(state));
    // Signing out separates the two validators: the cloud and key-only one needs an account, the
    // hidden and incompatible one doesn't.
    state.signedIn = false;
    EXPECT_FALSE(VDValidateCloudOrKeyOnly(state));
    EXPECT_TRUE(VDValidateHiddenOrIncompatible(state));
    // Still signed out, but the check just before passed in that state, so the view alone causes
    // this refusal. View item, tag 15, does accept view 3, so the two rules can't be merged.
    state.currentView = 3; // downloads is not view 1
    EXPECT_FALSE(VDValidateHiddenOrIncompatible(state));
}

TEST(MenuValidationTest, ViewMenuListSwitchesFollowTheirValidators)
{
    struct Case {
        int view;
        // The window being key, the connection, the sign-in and an attached sheet, copied into the
        // state in the loop below.
        bool key, online, signedIn, sheet;
        bool cloudOrKeyOnly, hiddenOrIncompatible;
    };
    // Being offline or signed out closes only the cloud and key-only switch. A window that isn't
    // key, a view other than 1 or an attached sheet closes both.
    const Case cases[] = {
        {1, true, true, true, false, true, true},    {1, true, false, true, false, false, true},
        {1, true, true, false, false, false, true},  {1, false, true, true, false, false, false},
        {3, true, true, true, false, false, false},  {0, true, true, true, false, false, false},
        {1, true, true, true, true, false, false}, // a sheet closes every gate
    };
    for (const auto &c : cases) {
        auto state = ready();
        state.currentView = c.view;
        state.windowKey = c.key;
        state.online = c.online;
        state.signedIn = c.signedIn;
        state.sheetAttached = c.sheet;
        EXPECT_EQ(VDMenuItemEnabled(VDMenuTag::CloudOrKeyOnly, state), c.cloudOrKeyOnly) << "view " << c.view;
        EXPECT_EQ(VDMenuItemEnabled(VDMenuTag::HiddenOrIncompatible, state), c.hiddenOrIncompatible)
            << "view " << c.view;
    }
    // The action name comes from the setting's name: each capital becomes lower case, with a
    // hyphen before it except at the start.
    EXPECT_EQ(VDListSwitchActionName("ShowKeyOnlyGames"), "show-key-only-games");
    EXPECT_EQ(VDListSwitchActionName("ShowCloudGames"), "show-cloud-games");
}

TEST(MenuValidationTest, ListedTagsByLanguage)
{
    struct Case {
        // In order of preference, and the first entry decides: "en_US" followed by "de" doesn't
        // list the translation item. Region and encoding don't matter, so "de_DE.UTF-8" counts as
        // German. "C" or an empty list doesn't list it either.
        std::vector<std::string> languages;
        bool translation;
    };
    const Case cases[] = {
        {{"de_DE.UTF-8", "de", "C"}, true}, {{"fr"}, true}, {{"it_IT"}, true}, {{"es_MX", "en"}, true},
        {{"en_US", "de"}, false},           {{"C"}, false}, {{}, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(VDMenuTagListed(VDMenuTag::ImproveTranslation, c.languages), c.translation)
            << (c.languages.empty() ? "none" : c.languages.front());
        // These tags and Help don't depend on the language, so they are checked against each list,
        // the empty one included.
        EXPECT_FALSE(VDMenuTagListed(VDMenuTag::StoreApp, c.languages));
        EXPECT_FALSE(VDMenuTagListed(VDMenuTag::Forum, c.languages));
        EXPECT_TRUE(VDMenuTagListed(VDMenuTag::Help, c.languages));
    }
}

} // namespace
