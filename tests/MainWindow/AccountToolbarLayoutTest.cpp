// The account toolbar's placement, right to left from the name button, and the narrow rule.

#include "Client/MainWindow/VDAccountToolbarLayout.hpp"

#include <gtest/gtest.h>

namespace {

using namespace VDAccountToolbarLayout;

// Checks the arithmetic that places the toolbar's buttons and the rule that hides their titles,
// using plain numbers and no window. Each placement case fills a Widths, leaves absent buttons at
// 0, and compares place() with positions counted back from the right end. neededWidth() is checked
// beside it, since both must agree on buttons, gap and margin.
TEST(AccountToolbarLayout, SignedInChainsFromTheNameAndCentresTheAvatarOnItsEdge)
{
    Widths widths;
    widths.cart = 40;
    widths.wishlist = 70;
    widths.rewards = 50;
    widths.wallet = 60;
    widths.avatar = 29; // odd: half rounds down
    widths.name = 80;
    const auto at = place(400, widths, true);
    EXPECT_EQ(at.name, 400 - 80 - endMargin);
    EXPECT_EQ(at.wallet, at.name - 60);
    EXPECT_EQ(at.rewards, at.wallet - 50);
    EXPECT_EQ(at.wishlist, at.rewards - 70);
    // The avatar overlaps its neighbours rather than pushing them, so its 29 is missing from the
    // needed width below.
    EXPECT_EQ(at.avatar, at.name - 14);
    EXPECT_EQ(at.cart, at.wishlist - 40 - cartGap);
    // The container is just wide enough for the cart at its start.
    EXPECT_EQ(neededWidth(widths, true), 40 + cartGap + 70 + 50 + 60 + 80 + endMargin);
    EXPECT_EQ(place(neededWidth(widths, true), widths, true).cart, 0);
}

TEST(AccountToolbarLayout, SignedOutAndOfflineTakeTheNamesPlace)
{
    Widths widths;
    widths.cart = 40;
    widths.signIn = 120;
    const auto at = place(300, widths, false);
    EXPECT_EQ(at.signIn, 300 - 120 - endMargin);
    EXPECT_EQ(at.cart, at.signIn - 40 - cartGap);
    EXPECT_EQ(neededWidth(widths, false), 40 + cartGap + 120 + endMargin);

    Widths offline;
    offline.offline = 90;
    EXPECT_EQ(place(300, offline, false).offline, 300 - 90 - endMargin);
    EXPECT_EQ(neededWidth(offline, false), 90 + endMargin);
    // With nothing to show, even endMargin is dropped.
    EXPECT_EQ(neededWidth(Widths{}, false), 0);
    // A hidden cart takes no room.
    widths.cart = 0;
    EXPECT_EQ(neededWidth(widths, false), 120 + endMargin);
}

TEST(AccountToolbarLayout, TitlesSwitchOnlyWhenTheWidthCrossesTheRule)
{
    struct Case {
        bool hidden;
        int width;
        std::optional<bool> after;
    };
    // A value comes back only on a change: 1099 hides, 1100 shows, and a state that already fits
    // gives nullopt.
    const Case cases[] = {
        {false, 1099, true}, {false, 1100, std::nullopt}, {true, 1100, false}, {true, 1099, std::nullopt},
        {false, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(titlesHiddenAfterResize(c.hidden, c.width), c.after) << c.hidden << " " << c.width;
}

} // namespace
