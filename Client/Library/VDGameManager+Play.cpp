// Playing a game of the library: the dispatch by kind of entry, the play operation and its
// result, the launch and end of the game's application as the workspace reports them, the
// play time of each run and the one review prompt.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLibraryPlayer.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Server/VDAlertSink.hpp"
#include "Client/Server/VDPlayedGame.hpp"
#include "Client/Server/VDUserSession.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"

#include "Platform/Core/Clock.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/LocalProgram.hpp"
#include "Platform/System/Workspace.hpp"
#include "Platform/UI/X11Desktop.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Shared by playAsCloud and by the last resort of playAsPurchase; "%@" is filled with the game's
// title.
const char *notReadyTitle = "“%@” is not ready.";
const char *notReadyMessage = "Please make sure the game has been downloaded and installed before trying again.";
const char *selfInstallerTitle = "Additional installation is required.";

// Copies the facts about the game into a plain value, so that the launch report and the
// last-played record in playComplete work from the same snapshot.
VDPlayedGame playedGame(VDGame &game)
{
    VDPlayedGame played;
    played.productID = game.productID();
    played.bundleID = game.bundleID();
    played.localCloudLinkedProductID = game.localCloudLinkedProductID();
    played.isDemoReady = game.isDemoReady();
    played.isGameReady = game.isGameReady();
    played.isStaticNoDownloadExternalServiceAppType = game.isStaticNoDownloadExternalServiceAppType();
    played.isTaggedWithLocal = game.isTaggedWithLocal();
    played.isLinkedLocal = game.isLinkedLocal();
    return played;
}

// The number of ".app" names in the path: 1 an application, 2 one inside another's bundle;
// none: a program of its own (desktop entry, AppImage, executable).
bool isApplicationNesting(const std::string &path)
{
    const auto count = CStrings::occurencesOfString(path, ".app", true);
    // "/Games/Foo.app" counts 1 and "/Games/Foo.app/Contents/Helper.app" counts 2. Three or more
    // levels are rejected, so deeply nested helpers don't change a game's running state.
    if (count == 0)
        return Platform::LocalProgram::kindOf(path) != Platform::LocalProgram::Kind::None;
    return count == 1 || count == 2;
}

} // namespace

void VDGameManager::playGame(const Game &game)
{
    if (!game)
        return;
    // Calls from other threads are repeated on the main queue. The shared alive flag is tested
    // there because the manager may be gone by the time the block runs, and the captured game
    // keeps the entry available.
    if (!Platform::MainQueue::isMainThread()) {
        Platform::MainQueue::async([this, alive = alive_, game] {
            if (*alive)
                playGame(game);
        });
        return;
    }
    playWithProductDict(game);
}

// The order of the tests matters because entries carry several tags. A returned purchase keeps its
// "purchase" tag, and the entries made by updateClouds are tagged both "purchase" and "cloud".
// Testing purchase first would send both to the wrong branch.
void VDGameManager::playWithProductDict(const Game &game)
{
    if (game->isTaggedWithCPUDisabled())
        cpuDisabledForGame(game);
    else if (game->isTaggedWithReturned())
        returnedForGame(game);
    else if (game->isTaggedWithDemo())
        playAsDemo(game);
    else if (game->isTaggedWithCloud())
        playAsCloud(game);
    else
        playAsPurchase(game);
}

// A demo that isn't bought is simply played. The purchased and install-ready marks tested here are
// kept up to date by updateDemos from the account's purchases.
void VDGameManager::playAsDemo(const Game &game)
{
    if (!game->isPurchasedDemo()) {
        play(game);
    } else if (!game->isInstallReady()) {
        showAlert(format("“%@” is in processing.", {game->title()}),
                  localized("This game has been purchased but is still being processed. Once processing is complete, "
                            "the game’s status will change to show that it’s ready to be installed."),
                  VDLibraryAlert::Informational);
    }
}

void VDGameManager::playAsCloud(const Game &game)
{
    showAlert(format(notReadyTitle, {game->title()}), localized(notReadyMessage), VDLibraryAlert::Critical, game);
}

// Tries the states in turn: ready to play, waiting for the game's own installer, missing from
// disk, and finally the not-ready alert. Each branch that handles the game returns, so at most one
// dialog is shown here.
void VDGameManager::playAsPurchase(const Game &game)
{
    if (game->isGameReady()) {
        // Done before the game is started, so that the setting is already written when the program
        // reads its defaults.
        if (game->publisherID() == "3")
            disableAspyrMediaAppStoreAdvertisementForGame(game);
        if (game->isMultipleBinary())
            showAlert(localized("32-bit games are not supported."),
                      localized("32-bit applications are no longer supported on macOS."),
                      VDLibraryAlert::Informational, game);
        else
            play(game);
        return;
    }
    // Two states share one question. Ready for install offers Install and Later; ready for find
    // offers Install, Cancel and Find, with an extra paragraph about locating the installed game.
    const bool readyForInstall = game->isSelfInstallerReadyForInstall();
    if (readyForInstall || game->isSelfInstallerReadyForFind()) {
        VDLibraryAlert question;
        question.title = localized(selfInstallerTitle);
        std::string message = "%@ comes with its own Installer program. Click the Install button below to start the "
                              "installation process.";
        if (!readyForInstall)
            message += "\n\nOnce installation is complete, it may be necessary to use the Find button to locate the "
                       "installed game.";
        question.message = format(message, {game->title()});
        question.defaultButton = localizedDefault("Install");
        question.cancelButton = localized(readyForInstall ? "Later" : "Cancel");
        if (!readyForInstall)
            question.otherButton = localizedDefault("Find");
        question.iconGame = game;
        question.style = VDLibraryAlert::Informational;
        // The completion captures this pointer and not the manager, so it doesn't depend on the
        // manager when the user answers. The installs object must outlive the open alert.
        auto *installs = context_.installs;
        question.completion = [installs, game](std::int64_t response) {
            if (installs)
                installs->selfInstallerAlertReturnCode(static_cast<int>(response), game);
        };
        alert(std::move(question));
        return;
    }
    // A true result means the missing game has been dealt with, so no alert follows.
    // Multiple-binary games skip the search and get the alert.
    if (game->isMissing() && !game->isMultipleBinary() && findMissingProductDict(game))
        return;
    showAlert(format(notReadyTitle, {game->title()}), localized(notReadyMessage), VDLibraryAlert::Critical, game);
}

// Accepts "com.example.game", but refuses "game" (no dot), "com..game" (empty part) and "../game"
// (a slash and two dots). The empty test comes first because front and back need at least one
// character.
bool VDGameManager::isReverseDNSName(const std::string &name)
{
    if (name.empty() || name.size() > 255 || name.find("..") != std::string::npos || name.front() == '.' ||
        name.back() == '.')
        return false;
    // Explicit ASCII ranges keep the result independent of the locale and shut out path
    // separators.
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '-' || c == '_';
        if (!allowed)
            return false;
    }
    return name.find('.') != std::string::npos;
}

// The domain name comes from the server; it names a file of the defaults layer, so only a
// plain reverse-DNS name is accepted.
void VDGameManager::disableAspyrMediaAppStoreAdvertisementForGame(const Game &game)
{
    // The publisher is tested again although playAsPurchase has done so, which keeps the method
    // correct for other callers.
    const std::string domain = game->searchBundleID();
    if (game->publisherID() != "3" || domain.empty())
        return;
    if (!isReverseDNSName(domain)) {
        VDLog(VDLogLevelWarning, "Not writing the publisher setting into the domain \"{}\"", domain);
        return;
    }
    // The update edits the domain's existing values in place and sets one key. A failure is only
    // logged, so it doesn't keep the game from starting.
    auto written = defaults().updatePersistentDomain(
        domain, [](Platform::Dictionary &values) { values["0"] = Platform::Value(std::int64_t(1)); });
    if (!written)
        VDLog(VDLogLevelWarning, "Publisher setting not written: {}", written.error().message);
}

void VDGameManager::play(const Game &game)
{
    playTheGame(game);
}

void VDGameManager::playTheGame(const Game &game)
{
    // A second copy of a running game is never started: the one running comes forward.
    if (game->running()) {
        bringRunningGameForward(game);
        return;
    }
    if (!context_.player) {
        VDLog(VDLogLevelWarning, "No player for {}", VDOutside(game->title()));
        return;
    }
    // The player may answer after the manager has gone, so the alive flag is tested before
    // playComplete touches it.
    context_.player->playTheGame(game, [this, alive = alive_](const Game &played, bool launched) {
        if (*alive)
            playComplete(played, launched);
    });
}

// A failed launch changes nothing: no last-played time, no report and no session entry.
void VDGameManager::playComplete(const Game &game, bool launched)
{
    if (!launched || !game)
        return;
    // This time is also the start of the run: appTerminated subtracts it from the end time to get
    // the seconds played.
    game->setLastPlayed(Platform::Value(clock().now()));
    const VDPlayedGame played = playedGame(*game);
    // The client is captured by the callback, so the request can be sent when it is ready. Both
    // handlers are null, because the reply is of no interest.
    if (auto client = xmlrpc())
        VDReportGameLaunch(played, [client](const Platform::Dictionary &request) {
            client->XMLRPCWithDictionary(request, nullptr, nullptr);
        });
    // A supplied hook replaces the user session as receiver; the two are never both told.
    if (context_.recordLastPlayed)
        context_.recordLastPlayed(played);
    else if (auto session = VDUserSession::userSession())
        session->setLastPlayed(played);
}

// Compares whole path components, ignoring case. "/Games/foo.app/Contents/Bar.app" is inside
// "/Games/Foo.app", while "/Games/Foo.app2" is not, though a plain prefix test would accept it.
bool VDGameManager::isPathAtOrInside(const std::string &path, const std::string &appPath)
{
    // An empty application path has no components, so the loop would end at once and accept every
    // path.
    if (appPath.empty())
        return false;
    const fs::path whole = fs::path(path).lexically_normal();
    const fs::path app = fs::path(appPath).lexically_normal();
    auto wholeIt = whole.begin();
    // Both iterators advance together. The trailing-slash case is tested before the other path's
    // end, because for equal paths that end has already been reached at this point.
    for (auto appIt = app.begin(); appIt != app.end(); ++appIt, ++wholeIt) {
        if (appIt->empty() && std::next(appIt) == app.end())
            return true; // a trailing "/" of the application path
        if (wholeIt == whole.end() || !CStrings::isEqualToStringIgnoringCase(appIt->string(), wholeIt->string()))
            return false;
    }
    return true;
}

// Ties a started process to the first game that is marked as launched and whose application
// contains its path. A matching game without that mark is passed over.
void VDGameManager::appLaunched(const Platform::RunningApplication &application)
{
    const std::string &path = application.bundlePath;
    if (!isApplicationNesting(path))
        return;
    for (const Game &game : gameController().content()) {
        if (!game->launched())
            continue;
        if (auto appPath = game->appURL(); appPath && isPathAtOrInside(path, *appPath)) {
            // Keyed by the entry's address; a later process of the same game replaces the earlier
            // one. appTerminated removes the record.
            runningGames_[game.get()] = {application.bundleIdentifier, application.processIdentifier};
            game->setRunning(true);
            return;
        }
    }
}

void VDGameManager::bringRunningGameForward(const Game &game)
{
    VDLog(VDLogLevelInfo, "{} is running: brought forward", VDOutside(game->title()));
    const auto found = runningGames_.find(game.get());
    // A game can be marked as running without a recorded process; there is then nothing to bring
    // forward.
    if (found == runningGames_.end())
        return;
    const auto &[identifier, pid] = found->second;
    // Its windows, and a program that answers the desktop's activation by its identifier.
    Platform::X11Desktop::activateWindowsOfProcess(pid);
    if (!identifier.empty())
        workspace().activateApplication({"", identifier, pid});
}

// Closes the run that appLaunched opened. Both marks are required, so a process ending without a
// tracked start adds no play time.
void VDGameManager::appTerminated(const Platform::RunningApplication &application)
{
    const std::string &path = application.bundlePath;
    if (!isApplicationNesting(path))
        return;
    for (const Game &game : gameController().content()) {
        if (!game->launched() || !game->running())
            continue;
        auto appPath = game->appURL();
        if (!appPath || !isPathAtOrInside(path, *appPath))
            continue;
        // The marks are cleared before the early returns below, so a run that isn't counted still
        // leaves the game free to be started again.
        game->setLaunched(false);
        game->setRunning(false);
        runningGames_.erase(game.get());
        const auto started = game->lastPlayed();
        if (!started)
            return;
        const double run = clock().now().secondsSince1970 - started->secondsSince1970;
        // Runs up to and including this length add nothing to the total and can't lead to the
        // review prompt.
        if (run <= countedRunSeconds)
            return;
        // In seconds: 7000 stored plus a run of 600 gives 7600, which passes the default prompt
        // limit of 2 * 60 * 60 = 7200.
        const double total = game->totalTimePlayed().doubleValue() + run;
        game->setTotalTimePlayed(Platform::Value(total));
        VDLog(VDLogLevelInfo, "{} total time played: {:f}", VDOutside(game->title()), total);

        // Registered at launch as 2 hours; the same when nothing is registered.
        const double promptAfter = defaults().objectForKey(reviewPromptTimeKey).doubleValue(2) * 60 * 60;
        if (total > promptAfter && game->isTaggedWithPurchase() && !game->hasWrittenReview() &&
            !game->hasPromptedForReview() && VDNetworkOnline && isLoggedIn()) {
            // Set before the three-second delay, so that another run ending in the meantime can't
            // schedule a second prompt.
            game->setHasPromptedForReview(true);
            if (auto *shell = context_.shell)
                Platform::MainQueue::after(3, [shell, game, alive = alive_] {
                    if (*alive)
                        shell->reviewForGame(game);
                });
        }
        // One ended process closes one game only; the first match ends the search.
        return;
    }
}
