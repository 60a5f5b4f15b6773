#pragma once
// What a game's Action menu offers right now: the 34 fixed positions, which of them show
// and under which titles, decided from facts read once from the record and from the
// moment (signed in, online, Alt held, the debug switch, the category shown). Needs no
// display; the row's pop-up turns the plan into a menu.

#include <array>
#include <bitset>
#include <optional>
#include <string>

class VDGame;

// The record's answers the menu depends on, read once when the menu opens.
struct ActionMenuFacts {
    bool isPurchasedDemo = false;
    bool isInstallReady = false;
    bool downloadInitialized = false, downloadHandshake = false, downloadStart = false, downloadStop = false,
         downloadVerify = false, downloadFail = false, downloadFinish = false;
    bool isReady = false, isDemoReady = false;
    bool isStatusNil = false, isStatusPrimordial = false, isMissing = false;
    bool isSteamKeyOnly = false; // a key-only product for the Steam service
    bool isKeyOnly = false;      // any key-only product
    bool isAccountGameReadyForInstall = false, isAccountGameNotReadyForInstall = false;
    bool isBackOrder = false;
    bool isSelfInstaller = false, isSelfInstallerReadyForInstall = false, isSelfInstallerReadyForFind = false;
    bool taggedSubscription = false, taggedDemo = false, taggedCloud = false, taggedLinked = false,
         taggedPurchase = false, taggedDLC = false, taggedCPUDisabled = false, taggedReturned = false,
         taggedHidden = false;
    bool taggedWithShownCategory = false; // carries the custom category being shown
    bool isLocalGame = false;
    std::optional<std::string> localCloudLinkedProductID; // nullopt: none at all
    bool hasManual = false, hasDLC = false, isUpdateAvailable = false, hasRemovableDownload = false;
    bool appTypeChangedToA = false;
    bool isInstalling = false;
    double salePrice = 0;

    static ActionMenuFacts of(const VDGame &game, const std::optional<std::string> &currentTag);
};

// The moment the menu opens in.
struct ActionMenuMoment {
    bool signedIn = false;
    bool online = false;
    bool optionHeld = false; // Alt, the Option of this desktop
    bool debugEnableAll = false;
    std::string categoryName; // of the list shown, for "Remove from “…”"
};

enum class ActionMenuKind { NoGame, PurchasedDemo, Download, Game };

struct ActionMenuPlan {
    static constexpr std::size_t positions = 34;
    ActionMenuKind kind = ActionMenuKind::NoGame;
    std::bitset<positions> visible; // position 0, the face, is never part of the menu
    std::array<std::string, positions> titles;
    std::array<std::string, positions> selectors; // empty: a separator or the face
    bool isSeparator(std::size_t position) const { return position == 12 || position == 22; }
};

namespace ActionMenuPolicy {

inline constexpr std::size_t separator1 = 12;
inline constexpr std::size_t separator2 = 22;
inline constexpr std::size_t reviewPosition = 9; // the user manager's, not the library's

// The English titles and selectors of the 34 positions; "---" for separators.
const char *englishTitle(std::size_t position);
const char *selectorName(std::size_t position);

// No facts: no game at the row.
ActionMenuPlan plan(const std::optional<ActionMenuFacts> &facts, const ActionMenuMoment &moment);

// A choice made in a menu that was filled for a status the game has since left is
// ignored, as is one whose game went away.
bool choiceAllowed(bool gameAlive, const std::optional<std::string> &statusAtOpening,
                   const std::string &statusNow);

// A title shown as menu text: "_" would start a mnemonic, so it is doubled.
std::string menuLabel(const std::string &title);

} // namespace ActionMenuPolicy
