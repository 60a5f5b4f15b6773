#pragma once
// Where the account toolbar's controls sit, from right to left: the name button a fixed
// distance from the end, the wallet, rewards and wishlist buttons touching it in turn, the
// avatar centred on the name button's left edge, the cart a little before the first of
// them. The sign-in and offline buttons take the name button's place. Pure, so the toolbar's
// container and the tests share it.

#include <optional>

namespace VDAccountToolbarLayout {

// One number per control: widths of the shown controls (a hidden one is 0, and the chain
// closes up around it), or left edges in the container's coordinates (negative while
// measuring).
struct Controls {
    int cart = 0;
    int wishlist = 0;
    int rewards = 0;
    int wallet = 0;
    int avatar = 0;
    int name = 0;
    int signIn = 0;
    int offline = 0;
};
using Widths = Controls;
using Placement = Controls;

// Room left free after the name, sign-in and offline buttons, and between the cart and
// the control before it.
inline constexpr int endMargin = 36;
inline constexpr int cartGap = 11;

Placement place(int viewWidth, const Widths &widths, bool signedIn);
// The narrowest container that shows every shown control (nothing left of its start).
int neededWidth(const Widths &widths, bool signedIn);

// Header bars narrower than this show the four counting buttons without their titles.
inline constexpr int narrowWidth = 1100;
// The titles' new state when the width crosses the rule, none when nothing changes (so the
// layout runs only after a switch).
std::optional<bool> titlesHiddenAfterResize(bool titlesHidden, int headerWidth);

} // namespace VDAccountToolbarLayout
