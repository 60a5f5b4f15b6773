#pragma once
// Display-free enabling, titles and check marks of the main menu's items, by tag. The
// window gathers the state; the menu only applies the answers.

#include <cstdint>
#include <string>
#include <vector>

// The tags of the main menu's items; items share a tag when they share its rule.
namespace VDMenuTag {
inline constexpr int Always = 1;
inline constexpr int SignedInAccount = 2;
inline constexpr int SignedInLists = 3;
inline constexpr int SignedInOrders = 4;
inline constexpr int ReloadStorePage = 5;
inline constexpr int FullScreen = 6;
inline constexpr int MainWindowItem = 7;
inline constexpr int SignIn = 8;
inline constexpr int StoreApp = 9;
inline constexpr int Help = 10;
inline constexpr int Support = 11;
inline constexpr int Forum = 12;
inline constexpr int ImproveTranslation = 13;
inline constexpr int Feedback = 14;
inline constexpr int MyGamesItem = 15;
inline constexpr int CheckForUpdates = 17;
// The View menu's switches of what My Games lists.
inline constexpr int CloudOrKeyOnly = 101;
inline constexpr int HiddenOrIncompatible = 102;
inline constexpr int RowHeights[] = {60, 65, 75, 85};
} // namespace VDMenuTag

struct VDMenuState {
    bool launchChainComplete = false;
    bool sheetAttached = false;
    bool online = false;
    bool signedIn = false;
    int currentView = -1;
    bool windowKey = false;
    bool windowVisible = false;
    bool fullScreen = false;
    // Verifying or installing; running downloads don't count.
    bool criticalActivity = false;
    std::int64_t rowHeight = 0; // "MyGamesRowHeight", 0 when not set
};

bool VDMenuItemEnabled(int tag, const VDMenuState &state);
// Check mark of the window item and the row-height items; false for the others.
bool VDMenuItemChecked(int tag, const VDMenuState &state);
// The full-screen item's title.
std::string VDFullScreenTitle(const VDMenuState &state);

// The enabling bound to the cloud/key-only and hidden/incompatible items.
bool VDValidateCloudOrKeyOnly(const VDMenuState &state);
bool VDValidateHiddenOrIncompatible(const VDMenuState &state);

// Whether an item with this tag belongs in the menu, given the user's languages (first
// preferred first): 9 and 12 never do; 13 only for German, French, Italian and Spanish.
bool VDMenuTagListed(int tag, const std::vector<std::string> &languages);

// A row height the menu may store; others are ignored.
bool VDIsRowHeightTag(int tag);

// The View menu's action for a list setting: "ShowKeyOnlyGames" gives "show-key-only-games".
std::string VDListSwitchActionName(const std::string &defaultsKey);
