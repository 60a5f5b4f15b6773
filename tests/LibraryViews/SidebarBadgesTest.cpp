// Ready games and demos, the wishlist's sale count and the Dock's label.

#include "Client/LibraryViews/Sidebar/VDSidebarBadges.hpp"

#include <gtest/gtest.h>

namespace {

// A count of zero gives no value rather than a "0", and the Dock's label is the sum of waiting
// games and demos, here 3 + 2 = 5. Showing Purchases clears the games and leaves the demos.
TEST(SidebarBadges, CountsAndTheDockSum)
{
    VDSidebarBadges badges;
    EXPECT_EQ(badges.purchasesBadge(), std::nullopt);
    EXPECT_EQ(badges.dockLabel(true), std::nullopt);
    for (int i = 0; i < 3; ++i)
        badges.gameReady();
    badges.demoReady();
    badges.demoReady();
    EXPECT_EQ(badges.purchasesBadge(), "3");
    EXPECT_EQ(badges.dockLabel(true), "5");
    EXPECT_EQ(badges.dockLabel(false), std::nullopt);
    badges.purchasesShown();
    EXPECT_EQ(badges.purchasesBadge(), std::nullopt);
    EXPECT_EQ(badges.dockLabel(true), "2"); // the demos are left
    // The row's badge stops at 99 while the Dock adds the full counts: 120 games + 2 demos = 122.
    for (int i = 0; i < 120; ++i)
        badges.gameReady();
    EXPECT_EQ(badges.purchasesBadge(), "99");
    EXPECT_EQ(badges.dockLabel(true), "122");
}

TEST(SidebarBadges, WishlistCount)
{
    VDSidebarBadges badges;
    EXPECT_EQ(badges.wishlistBadge(), std::nullopt);
    badges.setWishlistOnSale("4");
    EXPECT_EQ(badges.wishlistBadge(), 4);
    badges.setWishlistOnSale("0");
    EXPECT_EQ(badges.wishlistBadge(), 0); // shown as a mark
    // Text that is no number counts as 0; an empty answer is what takes the badge away.
    badges.setWishlistOnSale("junk");
    EXPECT_EQ(badges.wishlistBadge(), 0);
    badges.setWishlistOnSale(std::nullopt);
    EXPECT_EQ(badges.wishlistBadge(), std::nullopt);
}

} // namespace
