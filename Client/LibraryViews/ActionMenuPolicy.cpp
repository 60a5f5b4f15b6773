/*
 * Decides which positions of a game's menu show and under which titles. ActionMenuFacts::of copies
 * the record's answers into plain flags, and plan turns those and the moment into a fresh result
 * without touching the record again. A purchased demo and a running download have short fixed
 * sets, and other games go through fillGame. The table, the visible bits, the titles and the
 * selectors share one index, so the position numbers in the rules are row numbers of the table.
 * After the user picks something, choiceAllowed tells whether the choice still applies.
 */
#include "Client/LibraryViews/ActionMenuPolicy.hpp"

#include "Client/Foundation/VDFormatString.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"

#include <charconv>

namespace ActionMenuPolicy {
namespace {
// The leading number of a text, as a store price is read; 0 when there is none.
double leadingNumber(const std::string &text);
} // namespace
} // namespace ActionMenuPolicy

ActionMenuFacts ActionMenuFacts::of(const VDGame &g, const std::optional<std::string> &currentTag)
{
    ActionMenuFacts f;
    f.isPurchasedDemo = g.isPurchasedDemo();
    f.isInstallReady = g.isInstallReady();
    f.downloadInitialized = g.isDownloadInitialized();
    f.downloadHandshake = g.isDownloadHandshake();
    f.downloadStart = g.isDownloadStart();
    f.downloadStop = g.isDownloadStop();
    f.downloadVerify = g.isDownloadVerify();
    f.downloadFail = g.isDownloadFail();
    f.downloadFinish = g.isDownloadFinish();
    f.isReady = g.isReady();
    f.isDemoReady = g.isDemoReady();
    f.isStatusNil = g.isStatusNil();
    f.isStatusPrimordial = g.isStatusPrimordial();
    f.isMissing = g.isMissing();
    f.isSteamKeyOnly = g.isStaticNoDownloadSteamAppType();
    f.isKeyOnly = g.isStaticNoDownloadAppType();
    f.isAccountGameReadyForInstall = g.isAccountGameReadyForInstall();
    f.isAccountGameNotReadyForInstall = g.isAccountGameNotReadyForInstall();
    f.isBackOrder = g.isBackOrder();
    f.isSelfInstaller = g.isSelfInstaller();
    f.isSelfInstallerReadyForInstall = g.isSelfInstallerReadyForInstall();
    f.isSelfInstallerReadyForFind = g.isSelfInstallerReadyForFind();
    f.taggedSubscription = g.isTaggedWithSubscription();
    f.taggedDemo = g.isTaggedWithDemo();
    f.taggedCloud = g.isTaggedWithCloud();
    f.taggedLinked = g.isTaggedWith("linked");
    f.taggedPurchase = g.isTaggedWithPurchase();
    f.taggedDLC = g.isTaggedWithDLC();
    f.taggedCPUDisabled = g.isTaggedWithCPUDisabled();
    f.taggedReturned = g.isTaggedWithReturned();
    f.taggedHidden = g.isTaggedWithHidden();
    // With no current tag the test stops before the tag is read, so "Remove from Category" stays
    // hidden.
    f.taggedWithShownCategory = currentTag && g.isTaggedWithCustom(*currentTag);
    f.isLocalGame = g.isLocalGame();
    // A null link stays nullopt while an empty text is kept as "". fillGame treats both as
    // unlinked for positions 19 and 20, but position 25 accepts only nullopt.
    const auto link = g.valueForKey("localCloudLinkedProductID");
    if (!link.isNull())
        f.localCloudLinkedProductID = link.stringValue();
    f.hasManual = g.hasManual();
    f.hasDLC = g.hasDLC();
    f.isUpdateAvailable = g.isUpdateAvailable();
    f.hasRemovableDownload = g.hasRemovableDownload();
    f.appTypeChangedToA = g.appTypeChangedTo("A");
    f.isInstalling = g.isInstalling();
    f.salePrice = ActionMenuPolicy::leadingNumber(g.salePrice());
    return f;
}

namespace ActionMenuPolicy {

namespace {

struct Position {
    const char *title;
    const char *selector;
};

// The row number is the position used throughout the rules, so inserting or moving a row means
// renumbering them, the separators and the group ranges. Rows 0 and 2 have no title and are never
// shown.
constexpr Position table[ActionMenuPlan::positions] = {
    {"", ""},
    {"Play", "playGame:"},
    {"", ""},
    {"Install", "installGame:"},
    {"Install", "installSubscriptionForGame:"},
    {"Find on This Computer", "findGame:"},
    {"What’s This?", "whatsThisForGame:"},
    {"Manual", "manualForGame:"},
    {"Game Details", "detailsForGame:"},
    {"Write a Review ⭐️", "reviewForGame:"},
    {"Buy Now", "buyGame:"},
    {"Show Purchased DLC", "dlcForGame:"},
    {"---", ""},
    {"Update", "updateGame:"},
    {"Reinstall from Cloud", "reinstallFromCloudForGame:"},
    {"Reinstall from Download", "reinstallFromDMGForGame:"},
    {"Finish Install", "finishInstallForGame:"},
    {"Remove Game", "removeGame:"},
    {"Remove Download File", "removeDMGForGame:"},
    {"Link to Cloud Game", "linkToCloudForGame:"},
    {"Unlink from Cloud", "unlinkFromCloudForGame:"},
    {"Reset to Cloud", "resetToCloudForGame:"},
    {"---", ""},
    {"Add Launcher Shortcut", "addDockShortcutForGame:"},
    {"Show in File Manager", "revealInFinderForGame:"},
    {"Change App...", "changeAppForGame:"},
    {"Apply Purchase", "applyPurchaseForGame:"},
    {"Hide Game", "hideGame:"},
    {"Show Hidden Game", "showGame:"},
    {"Pause Download", "pauseDownloadForGame:"},
    {"Resume Download", "resumeDownloadForGame:"},
    {"Cancel Download", "killDownloadForGame:"},
    {"Retry Download", "retryDownloadForGame:"},
    {"Remove from Category", "removeFromCategoryForGame:"},
};

std::string localized(const char *english)
{
    return VDGameServices::current()->localized("VDGameViewMenus", english);
}

// The leading number of a text, as a store price is read; 0 when there is none.
double leadingNumber(const std::string &text)
{
    std::size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos)
        return 0;
    // from_chars takes no leading plus sign, so it is stepped over here.
    if (text[start] == '+')
        ++start;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    (void)end;
    // A number out of range for a double also counts as 0.
    return error == std::errc() ? value : 0;
}

// The order of the steps matters: the first block can be wiped by the reset, the second is set
// after it and survives, the debug switch overrides both, and the separators are worked out from
// what is left.
void fillGame(const ActionMenuFacts &f, const ActionMenuMoment &m, std::bitset<ActionMenuPlan::positions> &v)
{
    const bool S = m.signedIn;
    const bool N = m.online;
    const bool K = m.optionHeld;
    v[1] = f.isReady || f.isSteamKeyOnly;
    v[3] = S && (f.isStatusNil || f.isStatusPrimordial || f.isMissing) && f.isAccountGameReadyForInstall &&
           !f.isBackOrder && !f.isKeyOnly && !f.isSelfInstallerReadyForInstall &&
           !f.isSelfInstallerReadyForFind;
    v[4] = f.taggedSubscription && !f.taggedDemo;
    // Builds on position 3, so it must be set after it: finding a game on this computer is offered
    // only where installing it is.
    v[5] = v[3] && f.taggedCloud && !f.taggedLinked;
    v[6] = f.isBackOrder || f.isAccountGameNotReadyForInstall;
    v[7] = N && f.hasManual;
    v[10] = N && f.isDemoReady;
    v[11] = f.hasDLC;
    v[14] = N && f.isReady && !f.isUpdateAvailable && !f.isLocalGame && !f.taggedDLC;
    v[15] = N && f.hasRemovableDownload && !f.taggedDLC && !f.appTypeChangedToA;
    v[16] = f.downloadFinish && !f.isSelfInstaller;
    v[18] = f.hasRemovableDownload;
    const bool linkEmpty = !f.localCloudLinkedProductID || f.localCloudLinkedProductID->empty();
    v[19] = N && S && !f.isMissing && f.isLocalGame && linkEmpty;
    v[20] = S && f.isLocalGame && !linkEmpty;
    v[21] = f.taggedDLC;
    v[23] = f.isReady && !f.isLocalGame;
    v[24] = K && f.isReady;
    v[25] = K && f.isReady && !f.isLocalGame && !f.localCloudLinkedProductID && !f.taggedDLC;

    // A CPU-disabled or returned game loses everything decided above, such as Play and Install.
    // The positions below, such as Game Details and Remove Game, are judged afterwards and can
    // still show.
    if (f.taggedCPUDisabled || f.taggedReturned)
        v.reset();

    v[8] = N && !f.isLocalGame;
    v[9] = N && S && (f.taggedPurchase || f.taggedSubscription || f.taggedDLC);
    v[13] = N && f.isUpdateAvailable && f.isReady;
    v[17] = !f.isInstalling && !f.taggedCloud && !f.taggedDLC && !(f.taggedSubscription && !f.taggedDemo);
    // Exactly one of 27 and 28 is set, so the third group is never empty.
    v[27] = !f.taggedHidden;
    v[28] = f.taggedHidden;
    v[33] = f.taggedWithShownCategory;

    if (m.debugEnableAll)
        v.set();

    // Both ends of the range are included.
    auto any = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i <= to; ++i)
            if (v[i])
                return true;
        return false;
    };
    const bool group1 = any(1, 11);
    const bool group2 = any(13, 21);
    const bool group3 = any(23, 33);
    // A separator shows only when the groups on both sides of it have something to show. With
    // Play, Update and Hide Game visible both appear; without any position from 13 to 21 neither
    // does.
    v[separator1] = group1 && group2;
    v[separator2] = group2 && group3;
    // These belong to the purchased-demo and download menus. The rules above don't set them, but
    // the debug switch does, so they are cleared last.
    for (std::size_t i : {26, 29, 30, 31, 32})
        v[i] = false;
}

} // namespace

const char *englishTitle(std::size_t position)
{
    // A position past the table gives an empty text instead of reading beyond its end.
    return position < ActionMenuPlan::positions ? table[position].title : "";
}

const char *selectorName(std::size_t position)
{
    return position < ActionMenuPlan::positions ? table[position].selector : "";
}

ActionMenuPlan plan(const std::optional<ActionMenuFacts> &facts, const ActionMenuMoment &moment)
{
    ActionMenuPlan result;
    // Titles and selectors are filled for every position, even hidden ones or when there is no
    // game; only the visible bits differ then.
    for (std::size_t i = 0; i < ActionMenuPlan::positions; ++i) {
        result.titles[i] = table[i].title[0] ? localized(table[i].title) : std::string();
        result.selectors[i] = table[i].selector;
    }
    if (!facts)
        return result;
    const ActionMenuFacts &f = *facts;
    auto &v = result.visible;
    // Tested before the download states, so a purchased demo keeps this menu even while one of
    // them is set.
    if (f.isPurchasedDemo) {
        result.kind = ActionMenuKind::PurchasedDemo;
        v[6] = !f.isInstallReady;
        v[17] = true;
        v[26] = f.isInstallReady;
    } else if (f.downloadInitialized || f.downloadHandshake || f.downloadStart || f.downloadStop ||
               f.downloadVerify || f.downloadFail) {
        result.kind = ActionMenuKind::Download;
        v[29] = f.downloadStart;
        v[30] = f.downloadStop;
        v[31] = true;
        v[32] = f.downloadFail;
    } else {
        result.kind = ActionMenuKind::Game;
        fillGame(f, moment, v);
        // Needs the visibility fillGame has just decided. A hidden position is titled "Buy"
        // whatever the price; a visible one with a sale price of 9.99 reads "Buy Now (on sale!)",
        // and with 0 or no number "Buy Now".
        result.titles[10] = localized(!v[10] ? "Buy" : f.salePrice != 0 ? "Buy Now (on sale!)" : "Buy Now");
        result.titles[33] = VDFormatString(localized("Remove from “%@”"), {moment.categoryName});
    }
    // The debug switch sets all the bits, including the face and the untitled position 2, so both
    // are cleared here for every kind of menu.
    v[0] = false;
    v[2] = false;
    return result;
}

bool choiceAllowed(bool gameAlive, const std::optional<std::string> &statusAtOpening,
                   const std::string &statusNow)
{
    if (!gameAlive)
        return false;
    // When no status was noted at opening, a living game is enough. Otherwise the two texts must
    // be equal.
    return !statusAtOpening || *statusAtOpening == statusNow;
}

std::string menuLabel(const std::string &title)
{
    std::string label;
    label.reserve(title.size());
    // Going byte by byte is fine for UTF-8, where the byte of "_" never occurs inside a longer
    // character. "A_B" becomes "A__B".
    for (char c : title) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

} // namespace ActionMenuPolicy
