/*
 * Turns the sidebar's counts into badge texts, with none standing for no badge, and reads the
 * wishlist count from the store's text.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarBadges.hpp"

#include <algorithm>
#include <cstdlib>

void VDSidebarBadges::setWishlistOnSale(const std::optional<std::string> &numSales)
{
    if (!numSales) {
        wishlist_.reset();
        return;
    }
    // Text that starts with no number counts as 0, and a negative number becomes 0.
    wishlist_ = std::max<std::int64_t>(0, std::strtoll(numSales->c_str(), nullptr, 10));
}

std::optional<std::string> VDSidebarBadges::badgeText(std::uint64_t count)
{
    if (count == 0)
        return std::nullopt;
    return std::to_string(std::min<std::uint64_t>(count, 99));
}

std::optional<std::string> VDSidebarBadges::dockLabel(bool dockDownloadProgress) const
{
    const auto sum = purchases_ + demos_;
    if (sum == 0 || !dockDownloadProgress)
        return std::nullopt;
    return std::to_string(sum);
}
