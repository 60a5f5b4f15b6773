#pragma once
// The sidebar's counts: games and demos that became ready since their category was last
// shown, the wishlist's sale count, and the Dock badge made of the first two.

#include <cstdint>
#include <optional>
#include <string>

class VDSidebarBadges {
  public:
    void gameReady() { ++purchases_; }
    void demoReady() { ++demos_; }
    // Showing the category zeroes its count.
    void purchasesShown() { purchases_ = 0; }
    void demosShown() { demos_ = 0; }
    // A box-art flight landed on My Games; choosing the section takes the count off.
    void boxshotLanded() { ++myGames_; }
    void myGamesShown() { myGames_ = 0; }
    std::optional<std::string> myGamesBadge() const { return badgeText(myGames_); }

    // The store's count (the text it sent); none clears the badge (sign-out, offline).
    void setWishlistOnSale(const std::optional<std::string> &numSales);

    std::uint64_t purchasesCount() const { return purchases_; }
    std::uint64_t demosCount() const { return demos_; }
    // What the rows show: none without a badge; counts above 99 show 99.
    std::optional<std::string> purchasesBadge() const { return badgeText(purchases_); }
    std::optional<std::string> demosBadge() const { return badgeText(demos_); }
    // The Wishlist row shows 0 as a mark of its own, so a count of 0 is still a badge.
    const std::optional<std::int64_t> &wishlistBadge() const { return wishlist_; }

    // The Dock's label: the sum while above 0 and the Dock shows download progress.
    std::optional<std::string> dockLabel(bool dockDownloadProgress) const;

    static std::optional<std::string> badgeText(std::uint64_t count);

  private:
    std::uint64_t purchases_ = 0;
    std::uint64_t demos_ = 0;
    std::uint64_t myGames_ = 0;
    std::optional<std::int64_t> wishlist_;
};
