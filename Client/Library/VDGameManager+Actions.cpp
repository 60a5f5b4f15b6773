// The per-game actions: every user action on one game arrives here as a member taking the
// record, named by the status table or the Action menu. Most hand the work on; the ones
// that decide (removal, the processor and returned-purchase alerts, status explanations,
// the missing-game search) are here.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Library/VDSteamKeyPlayer.hpp"

#include "Platform/System/Workspace.hpp"

#include <array>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

using Game = VDGameManager::Game;

// The product id may go into a page address only as digits (a returned entry's "-").
bool isAddressableProductID(const std::string &productID)
{
    // Keeps other characters out of the query part of the address: "1234" and "-1234" pass, while
    // an empty id or "12&x=1" doesn't.
    return !productID.empty() && productID.find_first_not_of("-0123456789") == std::string::npos;
}

// One path lies at or below the other, by whole components.
bool overlaps(const std::string &first, const std::string &second)
{
    // An empty path overlaps nothing; without this test two entries that lack an application could
    // seem to share one. The test works in both directions: "/Games/A" overlaps "/Games/A/One.app"
    // whichever comes first, but not "/Games/AB".
    return !first.empty() && !second.empty() &&
           (VDGameManager::isPathAtOrInside(first, second) || VDGameManager::isPathAtOrInside(second, first));
}

} // namespace

// Turns an action name into a call of the matching member. The result tells only whether the name
// is known: it is also true when the action needs a game and got none, in which case nothing ran.
bool VDGameManager::performAction(std::string_view selectorName, const Game &game)
{
    using Member = void (VDGameManager::*)(const Game &);
    // The size must match the number of rows. Too many rows don't compile, but too few leave rows
    // with an empty name and a null member, and an empty action name would then open the add
    // window.
    static constexpr std::array<std::pair<std::string_view, Member>, 35> table = {{
        {"installGame:", &VDGameManager::installGame},
        {"installSubscriptionForGame:", &VDGameManager::installSubscriptionForGame},
        {"findGame:", &VDGameManager::findGame},
        {"whatsThisForGame:", &VDGameManager::whatsThisForGame},
        {"manualForGame:", &VDGameManager::manualForGame},
        {"detailsForGame:", &VDGameManager::detailsForGame},
        {"buyGame:", &VDGameManager::buyGame},
        {"dlcForGame:", &VDGameManager::dlcForGame},
        {"updateGame:", &VDGameManager::updateGame},
        {"reinstallFromCloudForGame:", &VDGameManager::reinstallFromCloudForGame},
        {"reinstallFromDMGForGame:", &VDGameManager::reinstallFromDMGForGame},
        {"finishInstallForGame:", &VDGameManager::finishInstallForGame},
        {"removeGame:", &VDGameManager::removeGame},
        {"removeDMGForGame:", &VDGameManager::removeDMGForGame},
        {"linkToCloudForGame:", &VDGameManager::linkToCloudForGame},
        {"unlinkFromCloudForGame:", &VDGameManager::unlinkFromCloudForGame},
        {"resetToCloudForGame:", &VDGameManager::resetToCloudForGame},
        {"addDockShortcutForGame:", &VDGameManager::addDockShortcutForGame},
        {"revealInFinderForGame:", &VDGameManager::revealInFinderForGame},
        {"changeAppForGame:", &VDGameManager::changeAppForGame},
        {"applyPurchaseForGame:", &VDGameManager::applyPurchaseForGame},
        {"hideGame:", &VDGameManager::hideGame},
        {"showGame:", &VDGameManager::showGame},
        {"activateDownloadQueueForGame:", &VDGameManager::activateDownloadQueueForGame},
        {"pauseDownloadForGame:", &VDGameManager::pauseDownloadForGame},
        {"resumeDownloadForGame:", &VDGameManager::resumeDownloadForGame},
        {"killDownloadForGame:", &VDGameManager::killDownloadForGame},
        {"retryDownloadForGame:", &VDGameManager::retryDownloadForGame},
        {"removeFromCategoryForGame:", &VDGameManager::removeFromCategoryForGame},
        {"cpuDisabledForGame:", &VDGameManager::cpuDisabledForGame},
        {"returnedForGame:", &VDGameManager::returnedForGame},
        {"findMissingGame:", &VDGameManager::findMissingGame},
        {"playGame:", &VDGameManager::playGame},
        {"keyDetailsForGame:", &VDGameManager::keyDetailsForGame},
        {"onShowAddLocalWindow:", nullptr},
    }};
    for (const auto &[name, member] : table) {
        if (name != selectorName)
            continue;
        // A null member marks the one action that takes no game, so it is tested before the game
        // is. The other members run only with a game, which is why most of them use it without a
        // test of their own.
        if (!member)
            onShowAddLocalWindow();
        else if (game)
            (this->*member)(game);
        return true;
    }
    return false;
}

// ---- Hand-overs ----------------------------------------------------------------------

void VDGameManager::installGame(const Game &game)
{
    // The two tags come off in triggerDownloadWithGame after the server's answer, so a hidden
    // cloud game shows up again as a normal entry once its download is accepted.
    triggerDownloadWithGame(game, {}, {"cloud", "hidden"});
}

void VDGameManager::installSubscriptionForGame(const Game &) {}

void VDGameManager::findGame(const Game &game)
{
    if (context_.shell)
        context_.shell->showAddLocalWindow(game);
}

void VDGameManager::whatsThisForGame(const Game &game)
{
    whatsThisWithProductDict(game);
}

void VDGameManager::manualForGame(const Game &game)
{
    showManualWithProductDict(game);
}

void VDGameManager::detailsForGame(const Game &game)
{
    viewWithProductDict(game);
}

void VDGameManager::buyGame(const Game &game)
{
    buyWithProductDict(game);
}

void VDGameManager::keyDetailsForGame(const Game &game)
{
    // A Steam key is played in the Steam client; the other keys show their product page.
    if (game && game->isStaticNoDownloadSteamAppType() && VDPlaySteamKey(game))
        return;
    // Also reached for a Steam key when VDPlaySteamKey returns false, so the action falls back to
    // the product page.
    viewWithProductDict(game);
}

void VDGameManager::dlcForGame(const Game &game)
{
    // The filter has to be rebuilt before the list is rearranged, or the list would still be
    // arranged by the old one.
    gameController().rebuildFilterForDLCWithProductID(game->productID());
    gameController().rearrangeObjects();
    if (context_.shell)
        context_.shell->highlightMyGames();
}

void VDGameManager::updateGame(const Game &game)
{
    // startNewGameDownload gives this status before anything has been downloaded, so there is no
    // copy to update and the game is installed in full instead.
    if (game->isStatusPrimordial())
        installGame(game);
    else if (context_.installs)
        context_.installs->updateFromCloudForGame(game);
}

void VDGameManager::reinstallFromCloudForGame(const Game &game)
{
    // The installer may be absent from the context; the action is then dropped without a message,
    // as with the other actions that hand over to it.
    if (context_.installs)
        context_.installs->reinstallFromCloudForGame(game);
}

void VDGameManager::reinstallFromDMGForGame(const Game &game)
{
    if (context_.installs)
        context_.installs->reinstallFromDMGForGame(game);
}

void VDGameManager::finishInstallForGame(const Game &game)
{
    if (context_.installs)
        context_.installs->installFromDMGForGame(game);
}

void VDGameManager::removeGame(const Game &game)
{
    // Deletes nothing by itself: the game is handed to the shell's remove panel.
    if (context_.shell)
        context_.shell->showRemovePanelForGame(game);
}

void VDGameManager::removeDMGForGame(const Game &game)
{
    if (context_.installs)
        context_.installs->removeDMGForGame(game);
}

void VDGameManager::linkToCloudForGame(const Game &game)
{
    if (context_.shell)
        context_.shell->showLinkPanelForLocalGame(game);
}

void VDGameManager::unlinkFromCloudForGame(const Game &game)
{
    unlinkLocalGame(game);
}

void VDGameManager::resetToCloudForGame(const Game &game)
{
    // A reset is the deletion of the entry. For a game of the account, obliterateGame refreshes
    // the clouds afterwards, and the game comes back as a cloud entry.
    deleteGame(game);
}

void VDGameManager::addDockShortcutForGame(const Game &game)
{
    createDockShortcutForGame(game);
}

void VDGameManager::revealInFinderForGame(const Game &game)
{
    revealInFinderWithProductDict(game);
}

void VDGameManager::changeAppForGame(const Game &game)
{
    changeAppForProductDict(game);
}

void VDGameManager::applyPurchaseForGame(const Game &game)
{
    applyPurchaseForDemo(game);
}

void VDGameManager::hideGame(const Game &game)
{
    // Hiding is only a tag: the entry stays in the library's content and its files stay on disk.
    // The list must be rearranged for the change to show.
    game->addTag("hidden");
    gameController().rearrangeObjects();
}

void VDGameManager::showGame(const Game &game)
{
    game->removeTag("hidden");
    gameController().rearrangeObjects();
}

void VDGameManager::activateDownloadQueueForGame(const Game &)
{
    // Acts on the whole queue; the game it was invoked on plays no part.
    if (context_.downloads)
        context_.downloads->activateQueue();
}

void VDGameManager::pauseDownloadForGame(const Game &game)
{
    if (context_.downloads)
        context_.downloads->pauseDownloadForGame(game);
}

void VDGameManager::resumeDownloadForGame(const Game &game)
{
    if (context_.downloads)
        context_.downloads->resumeDownloadForGame(game);
}

void VDGameManager::killDownloadForGame(const Game &game)
{
    // A failed download has no running transfer to stop, so cancelling it means removing the game,
    // which goes through the remove panel.
    if (game->isDownloadFail())
        removeGame(game);
    else if (context_.downloads)
        context_.downloads->killDownloadForGame(game);
}

void VDGameManager::retryDownloadForGame(const Game &game)
{
    // The download isn't restarted here: the download side receives the question and its text
    // along with the game.
    if (context_.downloads)
        context_.downloads->handleDownloadFailForGame(
            game, localized("Do you want to Retry the download?"),
            localized("A problem occurred while downloading the game. If the problem persists, Cancel the download "
                      "and contact Customer Support."));
}

void VDGameManager::removeFromCategoryForGame(const Game &game)
{
    // The category is the one the list shows at the moment of the call, so the action makes sense
    // only for a game picked from that list. Rearranging afterwards lets the entry drop out of it.
    game->removeCustomTag(gameController().currentTag());
    gameController().rearrangeObjects();
}

// ---- Removal -------------------------------------------------------------------------

void VDGameManager::obliterateGame(const Game &game, bool removeFiles)
{
    // The one place where an entry really leaves the library. The order is fixed: undo the link,
    // withdraw the game from downloads and installs, delete files if allowed, drop the entry, and
    // refresh the clouds last. An empty game is ignored.
    if (!game)
        return;
    // Read before anything is undone, as the steps below may change what the answer rests on; it
    // is needed only at the end.
    const bool wasAccountPurchase = isAccountPurchase(game);
    if (game->isLinkedLocal())
        unlinkLocalGame(game);
    // Downloads and installs let go of the game before its files are deleted, so neither goes on
    // working with files that are disappearing.
    if (context_.downloads)
        context_.downloads->removeGame(game);
    if (context_.installs)
        context_.installs->removeGame(game);
    if (removeFiles) {
        // Files that another entry of the library also uses stay: deleting them would break it.
        const std::string folder = game->folderPath();
        // A game without an application gives an empty path, which overlaps() treats as sharing
        // nothing.
        const std::string app = game->appURL().value_or("");
        const std::string image = game->downloadPath();
        for (const Game &other : gameController().content()) {
            // Compares the entries themselves and not their product ids: a second entry with the
            // same product is another user of the files and must be checked.
            if (other == game)
                continue;
            const std::string otherApp = other->appURL().value_or("");
            // Folder and application are compared crosswise, since one entry's application may lie
            // in another's folder: removing a game in "/Games/A" would take "/Games/A/Two.app"
            // with it. The disk image is a single file, so equality is enough, and the empty test
            // keeps two entries without an image from matching.
            if (overlaps(folder, other->folderPath()) || overlaps(folder, otherApp) || overlaps(app, otherApp) ||
                overlaps(app, other->folderPath()) || (!image.empty() && image == other->downloadPath())) {
                VDLog(VDLogLevelWarning, "Keeping the files of {}: {} uses them", VDOutside(game->title()),
                      VDOutside(other->title()));
                // One shared path keeps everything, the disk image included. Only the files are
                // spared; the entry is still removed below.
                removeFiles = false;
                break;
            }
        }
    }
    if (removeFiles && context_.installs) {
        // Both reinstall marks are cleared before the image and the files go, so the record
        // doesn't ask for a reinstall of something just deleted.
        game->setNeedsReinstallFromCloud(false);
        game->setNeedsReinstallFromDMG(false);
        context_.installs->removeDMGForGame(game);
        context_.installs->removeFilesForGame(game);
    }
    // The entry leaves the list only after the file work, which still needs the paths in its
    // record.
    gameController().obliterateGame(game);
    // Comes after the entry is gone, so that a game the account still owns can be listed again as
    // a cloud entry.
    if (wasAccountPurchase)
        updateClouds();
}

// Removes the entry after a question and leaves the files alone, for entries that no longer
// respond to the normal actions. The question itself tells the owner of an account purchase that
// the game will come back.
void VDGameManager::deleteGame(const Game &game)
{
    VDLibraryAlert question;
    question.title = format("Are you sure you want to delete the entry “%@”?", {game->title()});
    std::string message = "This should only be used if the entry becomes unresponsive. Any downloaded and installed "
                          "game files will be left intact.";
    if (isAccountPurchase(game))
        message += "\n\nSince the game is part of your Orvelle account, it will re-appear as a Cloud game.";
    question.message = localized(message);
    question.defaultButton = localizedDefault("Delete Entry");
    question.cancelButton = localized("Cancel");
    question.iconGame = game;
    question.style = VDLibraryAlert::Critical;
    // The answer may come after the manager is gone, so the shared flag is tested before any
    // member is used. 1000 is the default button, here "Delete Entry"; any other answer changes
    // nothing.
    question.completion = [this, alive = alive_, game](std::int64_t response) {
        if (*alive && response == 1000)
            obliterateGame(game, false);
    };
    alert(std::move(question));
}

// Explains why a game can't run on this computer and offers what can still be done with it. It is
// reached from the action table and from triggerDownloadWithGame when fresh product details show
// the restriction. A game with neither restriction gets no alert.
void VDGameManager::cpuDisabledForGame(const Game &game)
{
    std::string title, message, page;
    if (game->isIncompatibleCPUReqPowerPC()) {
        title = "PowerPC games are not supported.";
        message = "This game requires a PowerPC processor and cannot be played on this computer.";
        page = powerPCInfoURL;
    } else if (game->isIncompatibleCPUArch32Bit()) {
        title = "32-bit games are not supported.";
        message = "32-bit applications are no longer supported on macOS.";
        page = arch32BitInfoURL;
    } else {
        return;
    }
    VDLibraryAlert question;
    question.title = localized(title);
    question.message = localized(message);
    question.iconGame = game;
    question.style = VDLibraryAlert::Critical;
    // Carries its own test of the flag, so both completions below can call it without one. The
    // address is copied, as the local variable is gone by then.
    auto openPage = [this, alive = alive_, page] {
        if (*alive)
            workspace().openURL(page, false);
    };
    // With a nil status the alert offers to hide the entry; with any other it offers to remove the
    // game. The buttons change places with it: "More Info" is the cancel button here and answers
    // 1001, but the third button in the other branch, where it answers 1002.
    if (game->isStatusNil()) {
        question.defaultButton = localized("OK");
        question.cancelButton = localized("More Info");
        // Remembered for the completion, so that 1002 is judged by the button that was really
        // shown, even if the tag changes while the alert is open.
        const bool hidden = game->isTaggedWithHidden();
        if (!hidden)
            question.otherButton = VDGameServices::current()->localized("VDGameViewMenus", "Hide Game");
        question.completion = [this, alive = alive_, game, openPage, hidden](std::int64_t response) {
            if (response == 1001)
                openPage();
            else if (response == 1002 && !hidden && *alive)
                hideGame(game);
        };
    } else {
        question.defaultButton = localized("Remove");
        question.cancelButton = localized("Cancel");
        question.otherButton = localized("More Info");
        question.completion = [this, alive = alive_, game, openPage](std::int64_t response) {
            // Asks for the files to go as well; obliterateGame still keeps them if another entry
            // uses them.
            if (response == 1000 && *alive)
                obliterateGame(game, true);
            else if (response == 1002)
                openPage();
        };
    }
    alert(std::move(question));
}

// Offers to remove a game that the account no longer holds. Whether its files go too is decided
// only when the user answers, because the library may have changed while the alert was open.
void VDGameManager::returnedForGame(const Game &game)
{
    VDLibraryAlert question;
    question.title = format("“%@” can no longer be found in your account.", {game->title()});
    question.message = localized("Please Remove this game.");
    question.defaultButton = localized("Remove");
    question.cancelButton = localized("Cancel");
    question.iconGame = game;
    question.style = VDLibraryAlert::Critical;
    question.completion = [this, alive = alive_, game](std::int64_t response) {
        if (!*alive || response != 1000)
            return;
        // The product held again by any entry of the library, shown or filtered out: its
        // files are that entry's now.
        const std::string held = game->productID().size() > 1 && game->productID().front() == '-'
                                     ? game->productID().substr(1)
                                     : std::string();
        // A returned entry's id is the product id with "-" in front: "-1234" looks for another
        // entry with "1234", and finding one keeps the files. An id without the sign, or the sign
        // alone, leaves the searched id empty, which matches nothing.
        bool heldAgain = false;
        for (const Game &other : gameController().content())
            if (other != game && !held.empty() && other->productID() == held) {
                heldAgain = true;
                break;
            }
        // Even when the product isn't held again, obliterateGame makes its own check for files
        // shared with entries of other products.
        obliterateGame(game, !heldAgain);
    };
    alert(std::move(question));
}

// ---- Explanations and look-ups -------------------------------------------------------

void VDGameManager::whatsThisWithProductDict(const Game &game)
{
    // Both texts are set together in each branch below. The title is a pattern that takes the
    // game's name, while the message is used as it stands.
    const char *title = nullptr;
    const char *message = nullptr;
    auto style = VDLibraryAlert::Informational;
    // The order of the tests matters. The last one accepts any game that isn't ready to install,
    // so the particular download and install stages must be asked for first, or a queued game
    // could be described as still being processed.
    if (game->isDownloadInitialized() || game->isDownloadHandshake()) {
        title = "“%@” has been queued for download.";
        message = "The game will be downloaded as soon as a free slot becomes available.";
    } else if (game->isDownloadVerify()) {
        title = "“%@” is being verified.";
        message = "The integrity of the downloaded file is being checked at this time.";
    } else if (game->isInstalling()) {
        title = "“%@” is being installed.";
        message = "Please wait while the game is installed to this computer’s disk.";
    } else if (game->isInstallFail()) {
        title = "Failed to install “%@”.";
        message = "Please remove the game from the My Games list and download it again.\n\nIf the problem persists "
                  "quit Orvelle and restart this computer before trying again.";
        style = VDLibraryAlert::Warning;
    } else if (game->isBackOrder() || !game->isInstallReady()) {
        title = "“%@” is in processing.";
        message = "This game has been purchased but is still being processed. Once processing is complete, the "
                  "game’s status will change to show that it’s ready to be installed.";
    } else {
        // A game that is ready to install and not on back order needs no explanation, so no alert
        // appears.
        return;
    }
    showAlert(format(title, {game->title()}), localized(message), style, game);
}

void VDGameManager::findMissingGame(const Game &game)
{
    // The search runs only for a game that is marked missing and isn't a multiple binary. If it
    // succeeds nothing more is said; in all other cases the alert below appears.
    if (game->isMissing() && !game->isMultipleBinary() && findMissingProductDict(game))
        return;
    // The advice differs because the entry stands in a demo's way: shouldDownload answers a new
    // request for a listed demo with "was found in your My Games list", so it must be removed
    // first. A missing purchase can be downloaded again into its own entry, as
    // triggerDownloadWithGame accepts missing games.
    const std::string message =
        game->isTaggedWithDemo()
            ? "The game application could not be located on this computer’s disk. If the game came from Orvelle, try "
              "Removing the game and then downloading it again."
            : "The game application could not be located on this computer’s disk. If the game came from Orvelle, try "
              "downloading it again.";
    showAlert(format("“%@” is missing.", {game->title()}), localized(message), VDLibraryAlert::Warning, game);
}

// The record's values are read first; nothing holds the record while the main window works.
void VDGameManager::showManualWithProductDict(const Game &game)
{
    if (context_.shell)
        context_.shell->showManualWindowForGame(game);
}

void VDGameManager::viewWithProductDict(const Game &game)
{
    const std::string productID = game->productID();
    // An id that can't go into an address, or a context without a shell, ends the action without a
    // message. The test must stay ahead of the concatenation below, which puts the id into the
    // address unescaped.
    if (!isAddressableProductID(productID) || !context_.shell)
        return;
    context_.shell->switchMainViewToWebWithURL(VDEndpoints::current()->storeBase + "product/?pid=" + productID);
}

void VDGameManager::buyWithProductDict(const Game &game)
{
    const std::string productID = game->productID();
    // The same rule as for the product page: "1234" leads to "buy/?pid=1234" below the store's
    // base address, and an id with any character other than digits and "-" opens nothing.
    if (!isAddressableProductID(productID) || !context_.shell)
        return;
    context_.shell->switchMainViewToWebWithURL(VDEndpoints::current()->storeBase + "buy/?pid=" + productID);
}
