/*
 * Works out the toolbar's positions from the right end leftwards and derives the needed width from
 * the same arithmetic. Because neededWidth calls place, a change to the chain of controls carries
 * over to both.
 */
#include "Client/MainWindow/VDAccountToolbarLayout.hpp"

#include <algorithm>

namespace VDAccountToolbarLayout {

Placement place(int viewWidth, const Widths &widths, bool signedIn)
{
    Placement at;
    at.name = viewWidth - widths.name - endMargin;
    at.wallet = at.name - widths.wallet;
    at.rewards = at.wallet - widths.rewards;
    at.wishlist = at.rewards - widths.wishlist;
    // Integer division: an avatar 41 wide starts 20 to the left of the name.
    at.avatar = at.name - widths.avatar / 2;
    at.signIn = viewWidth - widths.signIn - endMargin;
    at.offline = viewWidth - widths.offline - endMargin;
    at.cart = (signedIn ? at.wishlist : at.signIn) - widths.cart - cartGap;
    return at;
}

int neededWidth(const Widths &widths, bool signedIn)
{
    // With a view width of 0 the edges are negative, and the leftmost one gives the width. Signed
    // out with sign-in 80 and cart 40: sign-in at -116, cart at -167, so 167 is needed.
    const auto at = place(0, widths, signedIn);
    int left = 0;
    if (widths.cart > 0)
        left = std::min(left, at.cart);
    if (signedIn) {
        left = std::min({left, at.wishlist, at.name});
        if (widths.avatar > 0)
            left = std::min(left, at.avatar);
    }
    if (widths.signIn > 0)
        left = std::min(left, at.signIn);
    if (widths.offline > 0)
        left = std::min(left, at.offline);
    return -left;
}

std::optional<bool> titlesHiddenAfterResize(bool titlesHidden, int headerWidth)
{
    if (!titlesHidden && headerWidth < narrowWidth)
        return true;
    if (titlesHidden && headerWidth >= narrowWidth)
        return false;
    return std::nullopt;
}

} // namespace VDAccountToolbarLayout
