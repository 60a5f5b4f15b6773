// Questions about the library: the classifier, look-ups, session counts, the list filters,
// sign-in and sign-out, the default action, the "orvelle" URL scheme, running games and
// the relocation of a game whose application moved.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameActions.hpp"
#include "Client/Library/VDCategoryTags.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/Workspace.hpp"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Answers questions about the game list and acts on single games. The classifier sorts records
// into at most one of five sets, and a set passed as null switches its rule off, so the sets asked
// for decide where a record lands. Look-ups and counts walk the game controller's content
// directly, while the list filters only set values on that controller and have it rebuild. URL
// handling goes through the product look-up before a game is played. A missing game is first
// checked at its recorded place and then searched for by bundle identifier.
void clearIfAsked(VDGameManager::Games *set)
{
    if (set)
        set->clear();
}

// Keeps empty parts: "run/42/" gives "run", "42" and "", and an empty text gives one empty part.
// The separator must not be empty, because the search position would then never advance.
std::vector<std::string> split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto found = text.find(separator, start);
        if (found == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// The freedesktop Trash folders, and any ".Trash" folder as on the Mac.
bool isTrashed(const std::string &path)
{
    return CStrings::containsStringIgnoringCase(path, "/.Trash/") || Platform::Trash::isInTrash(path);
}

} // namespace

// Clears the sets before classifying, so array must not view one of them. Callers that gather over
// several arrays use appendSetsFrom, which leaves earlier entries in place.
void VDGameManager::setsFromGameArray(std::span<const Game> array, Games *games, Games *demos, Games *locals,
                                      Games *clouds, Games *subscriptions, bool readyGamesOnly) const
{
    for (Games *set : {games, demos, locals, clouds, subscriptions})
        clearIfAsked(set);
    appendSetsFrom(array, games, demos, locals, clouds, subscriptions, readyGamesOnly);
}

// The first rule that matches takes the record, so the order of the rules matters. A null set
// removes its rule: a record tagged as both purchase and demo goes to games when games is asked
// for, but to demos when it is not. Readiness is tested for games and demos only.
void VDGameManager::appendSetsFrom(std::span<const Game> array, Games *games, Games *demos, Games *locals,
                                   Games *clouds, Games *subscriptions, bool readyGamesOnly) const
{
    // Only with all five rules active is a record that matches none of them worth logging;
    // otherwise it may simply belong to a set the caller did not ask for.
    const bool allAsked = games && demos && locals && clouds && subscriptions;
    for (const Game &game : array) {
        if (games && game->isTaggedWithPurchase() && !game->isTaggedWithCloud()) {
            if (!readyGamesOnly || game->isGameReady())
                games->push_back(game);
            // Leaves the rules even when the record was not ready, so an unready purchase is
            // dropped instead of being offered to the later sets.
            continue;
        }
        if (demos && game->isTaggedWithDemo()) {
            if (!readyGamesOnly || game->isDemoReady())
                demos->push_back(game);
            continue;
        }
        if (locals && game->isTaggedWithLocal()) {
            locals->push_back(game);
            continue;
        }
        if (clouds && game->isTaggedWithCloud()) {
            clouds->push_back(game);
            continue;
        }
        // With demos asked for, a demo never gets this far. The demo test matters when demos is
        // null: a subscription that is also a demo is then left out.
        if (subscriptions && game->isTaggedWithSubscription() && !game->isTaggedWithDemo()) {
            subscriptions->push_back(game);
            continue;
        }
        // An old subscription record that no rule takes is skipped like any other; it must
        // not end the walk and drop the records after it.
        if (allAsked) {
            if (holdsCategoryTag(*game, "subscription"))
                VDLog(VDLogLevelDebug, "Unclassified subscription record {}", VDOutside(game->GUID()));
            else
                VDLog(VDLogLevelDebug, "Unknown tag found in game object {}", VDOutside(game->GUID()));
        }
    }
}

void VDGameManager::setsFromContent(Games *games, Games *demos, Games *locals, Games *clouds,
                                    Games *subscriptions, bool readyGamesOnly) const
{
    setsFromGameArray(gameController().content(), games, demos, locals, clouds, subscriptions,
                      readyGamesOnly);
}

VDGameManager::Game VDGameManager::gameWithProductID(const std::string &productID) const
{
    // Without this test an empty id would match the first record that has no product id.
    if (productID.empty())
        return nullptr;
    for (const Game &game : gameController().content())
        if (game->productID() == productID)
            return game;
    return nullptr;
}

// Each record counts at most once, with demo readiness tested first. A local game counts only when
// it is linked, and either pointer may be null.
void VDGameManager::sessionGamesCount(std::uint64_t *gamesCount, std::uint64_t *demosCount) const
{
    std::uint64_t games = 0, demos = 0;
    for (const Game &game : gameController().content()) {
        if (game->isDemoReady())
            ++demos;
        else if (game->isGameReady() && !game->isStaticNoDownloadExternalServiceAppType() &&
                 (!game->isTaggedWithLocal() || game->isLinkedLocal()))
            ++games;
    }
    if (gamesCount)
        *gamesCount = games;
    if (demosCount)
        *demosCount = demos;
}

void VDGameManager::populateGameControllerWithTag(const std::string &tag,
                                                  const std::optional<std::string> &categoryName)
{
    gameController().setCurrentTag(tag);
    gameController().setCategoryName(categoryName);
    gameController().rebuildFilter();
}

void VDGameManager::populateGameControllerWithTag(const std::string &tag)
{
    // Passing no category replaces one left by an earlier call, so the list is not narrowed by it.
    populateGameControllerWithTag(tag, std::nullopt);
}

void VDGameManager::downloads()
{
    gameController().rebuildFilterForDownloads();
}

void VDGameManager::dlc()
{
    gameController().rebuildFilterForDLCWithProductID(std::nullopt);
}

void VDGameManager::productID(const std::string &productID)
{
    gameController().rebuildFilterWithProductID(productID, false);
}

void VDGameManager::onUserLogin(const Platform::Notification &)
{
    // A login before the records are audited does nothing here and is not remembered for later.
    if (!recordsAudited_)
        return;
    updateClouds();
    resumePartialDownloads();
}

void VDGameManager::onUserLogout(const Platform::Notification &)
{
    if (!recordsAudited_)
        return;
    accountPurchases.reset();
    pausePartialDownloads();
}

// The action comes from the game's current status entry. A status without an entry or without a
// selector has no default action, and the call does nothing.
void VDGameManager::performDefaultActionWithGame(const Game &game)
{
    if (!game)
        return;
    const auto *entry = game->statusDict();
    if (!entry || !entry->selectorName)
        return;
    VDGameActions::perform(*entry->selectorName, *this, game);
}

void VDGameManager::processAEDescriptorURLString(const std::optional<std::string> &urlString)
{
    if (!urlString)
        return;
    // A call from another thread is queued with its own copy of the text and starts again on the
    // main thread, so the look-up and the launch run there.
    if (!Platform::MainQueue::isMainThread()) {
        Platform::MainQueue::async([this, urlString] { processAEDescriptorURLString(urlString); });
        return;
    }
    const std::string &url = *urlString;
    VDLog(VDLogLevelInfo, "Processing AppleEvent URL {}", VDOutside(url));
    const auto schemeEnd = url.find("://");
    bool played = false;
    if (schemeEnd != std::string::npos && url.substr(0, schemeEnd) == "orvelle") {
        const auto components = split(url.substr(schemeEnd + 3), "/");
        // Only the first and last components are examined; any between them are ignored. A
        // trailing slash makes the last one empty, for which the product look-up finds no game.
        if (components.size() >= 2 && components.front() == "run" &&
            CStrings::isAllDigits(components.back())) {
            if (Game game = gameWithProductID(components.back())) {
                playGame(game);
                // The closure holds its own copy of the alive flag, which it must test before
                // touching the shell, as the manager may be gone when the delay ends.
                if (auto *shell = context_.shell)
                    Platform::MainQueue::after(3, [shell, alive = alive_] {
                        // The shell goes with the manager.
                        if (*alive)
                            shell->miniaturizeMainWindow();
                    });
                // Means that a game was found and handed to playGame, not that it started.
                played = true;
            }
        }
    }
    if (!played)
        VDLog(VDLogLevelInfo, "Failed to process AppleEvent URL {}", VDOutside(url));
}

bool VDGameManager::isApplicationRunning(const std::string &bundleID) const
{
    if (bundleID.empty())
        return false;
    // A check supplied by the context replaces the workspace query altogether.
    if (context_.isApplicationRunning)
        return context_.isApplicationRunning(bundleID);
    return Platform::Workspace::shared().isApplicationRunning(bundleID, false) != 0;
}

// An empty alert title makes this a silent test. The alert does not change the result, and both
// its texts receive the game's title.
bool VDGameManager::isGameRunning(const Game &game, const std::string &alertTitle,
                                  const std::string &alertMessage)
{
    if (!game || game->bundleID().empty() || !isApplicationRunning(game->bundleID()))
        return false;
    if (!alertTitle.empty())
        showAlert(format(alertTitle, {game->title()}), format(alertMessage, {game->title()}),
                  VDLibraryAlert::Informational, game);
    return true;
}

// More than a query: on success it marks the game ready again, and it may also store a new
// application path. False is also the answer for a game that is not missing.
bool VDGameManager::findMissingProductDict(const Game &game)
{
    if (!game || !game->isMissing() || game->isMultipleBinary())
        return false;
    bool found = isApplicationAtURL(game->appURL());
    if (!found && !game->bundleID().empty()) {
        // The search only proposes a path, so it is checked like the recorded one before it
        // replaces that.
        if (auto candidate = appURLForMissingGame(game); candidate && isApplicationAtURL(candidate)) {
            game->setAppURL(candidate);
            found = true;
        }
    }
    if (found)
        game->setStatus(
            std::string(game->isTaggedWithDemo() ? VDGameStatus::DemoReady : VDGameStatus::GameReady));
    return found;
}

std::optional<std::string> VDGameManager::appURLForMissingGame(const Game &game) const
{
    if (!game || game->bundleID().empty())
        return std::nullopt;
    const std::string bundleID = game->bundleID();
    std::vector<std::string> candidates;
    if (context_.applicationsWithBundleIdentifier)
        candidates = context_.applicationsWithBundleIdentifier(bundleID);
    // The broader search runs only when the first look-up returned nothing. Its trashed results
    // are dropped here, while those of the first look-up are tested further down.
    if (candidates.empty() && context_.searchApplicationsWithBundleIdentifier) {
        for (std::string &candidate : context_.searchApplicationsWithBundleIdentifier(bundleID))
            if (!isTrashed(candidate))
                candidates.push_back(std::move(candidate));
    }
    if (candidates.empty())
        return std::nullopt;
    // A single candidate needs no further evidence that it belongs to this game, except that it
    // must not be in the Trash.
    if (candidates.size() == 1)
        return isTrashed(candidates.front()) ? std::nullopt : std::optional(candidates.front());

    // The last part of the recorded folder helps tell copies apart: ".../Games/Foo" gives "Foo".
    // Shared folder names such as "Games" say nothing about one title and are not used.
    const std::string folderName = fs::path(game->folderPath()).filename().string();
    const bool folderNameUsable =
        !folderName.empty() &&
        !CStrings::isInStringArrayIgnoringCase(folderName, {"Demos", "Games", "Orvelle", "Applications"});
    // All three tests run on one candidate before the next is tried, so the first candidate to
    // pass any of them wins, even if a later one carries the matching product id.
    for (const std::string &candidate : candidates) {
        if (isTrashed(candidate))
            continue;
        if (auto bundle = Platform::Bundle::open(candidate))
            if (auto pid = bundle->stringForKey("OVLPID"); pid && game->isProductID(*pid))
                return candidate;
        const fs::path parent = fs::path(candidate).parent_path();
        if (folderNameUsable && CStrings::isEqualToStringIgnoringCase(parent.filename().string(), folderName))
            return candidate;
        if (CStrings::containsStringIgnoringCase(parent.string(), "Orvelle"))
            return candidate;
    }
    return candidates.front();
}

void VDGameManager::debugInspectGame(const Game &)
{
    if (context_.shell)
        context_.shell->showGameInspector();
}
