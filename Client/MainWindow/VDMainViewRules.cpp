/*
 * Plain functions over plain values: the caller passes a tag, view number or typed text and acts
 * on the answer. They share no state and can be called in any order. Addresses come from joining a
 * path or percent-encoded text to a base or format the caller supplies.
 */
#include "Client/MainWindow/VDMainViewRules.hpp"

#include "Platform/Net/URLComponents.hpp"

#include <glib.h>

std::vector<VDLibraryRefresh> VDRefreshesForTag(const std::string &tag)
{
    using R = VDLibraryRefresh;
    // Tags match exactly, case included; an unknown one falls through to the empty list.
    if (tag == "all" || tag == "demo")
        return {R::Purchases, R::DemoPricing, R::Software, R::CPUDisabled};
    if (tag == "purchase")
        return {R::Purchases, R::Software};
    if (tag == "subscription")
        return {R::Purchases, R::CPUDisabled};
    if (tag == "cloud")
        return {R::Purchases};
    return {};
}

VDSearchFieldLook VDSearchFieldLookForView(int view, bool gearMenusEnabled)
{
    // Tested before the gear flag, so views 0 and 2 keep the store look even with gear menus
    // enabled.
    if (view == 0 || view == 2 || view == -1)
        return {VDSearchPlaceholder::Store, true};
    // View 4 needs no gear menus; view 1 without them gets no hint and no background.
    if (gearMenusEnabled || view == 4)
        return {VDSearchPlaceholder::MyGames, true};
    return {VDSearchPlaceholder::None, false};
}

bool VDIsLibrarySearchView(int view)
{
    return view == 1 || view == 3 || view == 4;
}

std::string VDStorePageURL(VDStorePage page, const std::string &storeBase)
{
    const char *path = "";
    switch (page) {
    case VDStorePage::SignIn:
        path = "signin/";
        break;
    case VDStorePage::SwitchAccount:
        path = "account/signin/";
        break;
    case VDStorePage::SignOut:
        path = "signout/";
        break;
    case VDStorePage::Wishlist:
        path = "wishlist/";
        break;
    case VDStorePage::Reviews:
        path = "reviews/";
        break;
    case VDStorePage::OrderHistory:
        path = "orders/";
        break;
    case VDStorePage::Account:
        path = "account/";
        break;
    case VDStorePage::ReleaseNotes:
        path = "releasenotes/";
        break;
    case VDStorePage::LastOrder:
        path = "orders/last/";
        break;
    }
    // Joined as is, so storeBase must end in a slash.
    return storeBase + path;
}

std::size_t VDCharacterCount(const std::string &text)
{
    // g_utf8_strlen needs valid UTF-8; other text counts by bytes. A valid "é" is two bytes but
    // counts as 1, too short for a store search.
    if (!g_utf8_validate(text.c_str(), static_cast<gssize>(text.size()), nullptr))
        return text.size();
    return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

std::optional<std::string> VDStoreSearchURL(const std::string &text, const std::string &searchFormat)
{
    if (VDCharacterCount(text) < 2)
        return std::nullopt;
    // The first "{}" takes the text; a format without one gives no address.
    const auto field = searchFormat.find("{}");
    if (field == std::string::npos)
        return std::nullopt;
    std::string url = searchFormat;
    url.replace(field, 2, Platform::URLComponents::percentEncode(text));
    return url;
}

std::string VDProductPageURL(const std::string &typed, const std::string &storeBase)
{
    return storeBase + "product/?pid=" + Platform::URLComponents::percentEncode(typed);
}
