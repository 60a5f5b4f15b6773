#pragma once
// Display-free decisions of the main view switch and the store search: which throttled
// refreshes a My Games tag asks for, how the search field looks in each view, the store
// pages the menu opens and the store search address.

#include <optional>
#include <string>
#include <vector>

enum class VDLibraryRefresh { Purchases, DemoPricing, Software, CPUDisabled };

// The throttled refreshes My Games starts for a tag, in order; none for custom categories.
std::vector<VDLibraryRefresh> VDRefreshesForTag(const std::string &tag);

enum class VDSearchPlaceholder { None, Store, MyGames };

struct VDSearchFieldLook {
    VDSearchPlaceholder placeholder = VDSearchPlaceholder::None;
    bool backgroundShown = false;
    bool operator==(const VDSearchFieldLook &) const = default;
};

// The search field for a new main view; gear menus are the game list's.
VDSearchFieldLook VDSearchFieldLookForView(int view, bool gearMenusEnabled);

// Views 1, 3 and 4 filter the game list as the user types.
bool VDIsLibrarySearchView(int view);

// Store pages of the menus; each a path under the store's web base.
enum class VDStorePage {
    SignIn,
    SwitchAccount,
    SignOut,
    Wishlist,
    Reviews,
    OrderHistory,
    Account,
    ReleaseNotes,
    LastOrder,
};
std::string VDStorePageURL(VDStorePage page, const std::string &storeBase);

// The sign-in page differs for a signed-in user (switching accounts).
inline VDStorePage VDLoginPage(bool signedIn)
{
    return signedIn ? VDStorePage::SwitchAccount : VDStorePage::SignIn;
}

// The store search page for the typed text; none below two characters. Everything but
// the unreserved characters is escaped, so "&", "=", "+" and ";" stay in the text.
std::optional<std::string> VDStoreSearchURL(const std::string &text, const std::string &searchFormat);

// The store page of a product ID typed by hand, escaped the same way.
std::string VDProductPageURL(const std::string &typed, const std::string &storeBase);

// Characters (not bytes) in a UTF-8 text.
std::size_t VDCharacterCount(const std::string &text);
