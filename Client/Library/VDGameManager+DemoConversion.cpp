// Turning an installed demo into the bought game (in place, by reinstalling, or through the
// store's apply-purchase page), and resuming or pausing the library's partial downloads.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryInstalls.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"

#include <memory>
#include <optional>
#include <span>

namespace fs = std::filesystem;

namespace {

// Uses symlink_status, which doesn't follow links, so a dangling link still counts as an existing
// path. pushDemoToPurchase relies on this to keep a destination name that is taken in any form
// from being moved over.
bool pathExists(const fs::path &path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The same place in the games tree: only the leading demos-tree prefix is swapped, so a
// "Demos" folder deeper inside the game keeps its name. nullopt when the path is not
// below the demos tree.
std::optional<std::string> inGamesTree(const std::string &path, const std::optional<std::string> &demosTree,
                                       const std::optional<std::string> &gamesTree)
{
    // An empty demos root is refused because no prefix could be swapped. An unknown games tree
    // also gives nullopt.
    if (!demosTree || !gamesTree || demosTree->empty())
        return std::nullopt;
    // Normalising "/data/Demos/" keeps the trailing slash, which adds an empty last component.
    // parent_path drops it, leaving "/data/Demos", so that the relative path is worked out from
    // the folder itself.
    fs::path root = fs::path(*demosTree).lexically_normal();
    if (root.has_filename() == false)
        root = root.parent_path();
    const fs::path target = fs::path(path).lexically_normal();
    // With the demos tree "/data/Demos" and the games tree "/data/Games",
    // "/data/Demos/Foo/Demos/Foo.app" gives "Foo/Demos/Foo.app" and ends as
    // "/data/Games/Foo/Demos/Foo.app". A path outside the tree, such as "/data/Other/Foo.app",
    // starts with ".." and is refused. So is the demos root itself, which gives ".".
    const fs::path relative = target.lexically_relative(root);
    if (relative.empty() || *relative.begin() == ".." || relative == ".")
        return std::nullopt;
    return (fs::path(*gamesTree) / relative).string();
}

// Clears the purchased-demo mark that updateDemos sets when the account turns out to own the
// product, because the entry is now the purchase itself. It changes the record only; moving or
// reinstalling files is left to the caller.
void becomePurchase(VDGame &game)
{
    game.removeTag("demo");
    game.removeTag("subscription");
    game.addTag("purchase");
    game.setIsPurchasedDemo(false);
}

} // namespace

// Returns false only when one of the opening checks refuses, after showing an alert. Past those
// checks it returns true, whether the demo was moved in place or handed over for a reinstall.
bool VDGameManager::pushDemoToPurchase(const Game &game)
{
    if (!isLoggedIn()) {
        showAlert(localized("You must log in to your Orvelle account to perform this action."), localized(" "),
                  VDLibraryAlert::Informational);
        return false;
    }
    if (!game->isDemoReady()) {
        showAlert(localized("Apply Purchase is unavailable."),
                  format("The demo of %@ can’t be registered as a purchased game at this time (error %d).",
                         {game->title(), "500"}),
                  VDLibraryAlert::Warning, game);
        return false;
    }
    // The check needs a bundle identifier; an entry without one goes on without it. It comes
    // before any change because the steps below may rename the folder the program runs from.
    if (!game->bundleID().empty() && isApplicationRunning(game->bundleID())) {
        showAlert(format("“%@” is running.", {game->title()}),
                  format("The demo of %@ appears to be running on this computer. Please quit the demo before trying again.",
                         {game->title()}),
                  VDLibraryAlert::Informational, game);
        return false;
    }

    const auto appURL = game->appURL();
    const std::string folderPath = game->folderPath();
    std::error_code error;
    // Moving in place needs a usable application and a real folder on disk. Otherwise control
    // falls through to the reinstall at the end.
    if (isApplicationAtURL(appURL) && !folderPath.empty() && fs::is_directory(folderPath, error)) {
        const auto gamesInstall =
            context_.folders.gamesInstallDirectory ? context_.folders.gamesInstallDirectory() : std::nullopt;
        const auto demosInstall =
            context_.folders.demosInstallDirectory ? context_.folders.demosInstallDirectory() : std::nullopt;
        const auto gamesDownload =
            context_.folders.gamesDownloadDirectory ? context_.folders.gamesDownloadDirectory() : std::nullopt;
        const auto demosDownload =
            context_.folders.demosDownloadDirectory ? context_.folders.demosDownloadDirectory() : std::nullopt;
        // The application and its folder are mapped separately, and both must lie below the demos
        // tree. If either can't be mapped, or either destination is already taken, nothing is
        // moved and the reinstall is used instead.
        const auto newAppPath = inGamesTree(*appURL, demosInstall, gamesInstall);
        const auto newFolderPath = inGamesTree(folderPath, demosInstall, gamesInstall);
        if (newAppPath && newFolderPath && !pathExists(*newAppPath) && !pathExists(*newFolderPath)) {
            // The result of creating the parent folder isn't tested here: rename overwrites the
            // error code, and a missing parent makes the rename fail too. A rename can't cross
            // file systems, so that case also ends in the reinstall.
            fs::create_directories(fs::path(*newFolderPath).parent_path(), error);
            fs::rename(folderPath, *newFolderPath, error);
            if (!error) {
                // The stored paths change only after the rename has succeeded, so a failed move
                // leaves the record pointing at the folder where it still is.
                game->setAppURL(*newAppPath);
                game->setFolderPath(*newFolderPath);
                // The downloaded file is moved by the same prefix swap, but between the download
                // folders. A failure here doesn't undo the conversion, since the game folder has
                // already moved.
                const std::string oldDownload = game->downloadPath();
                std::optional<std::string> newDownload;
                if (!oldDownload.empty() && pathExists(oldDownload)) {
                    newDownload = inGamesTree(oldDownload, demosDownload, gamesDownload);
                    if (!newDownload) {
                        newDownload = oldDownload; // not in the demos download folder: stays put
                    } else {
                        std::error_code moveError;
                        fs::create_directories(fs::path(*newDownload).parent_path(), moveError);
                        fs::rename(oldDownload, *newDownload, moveError);
                        if (moveError)
                            newDownload.reset();
                    }
                }
                // The download path is emptied when there was no file at the old path or when its
                // move failed.
                game->setDownloadPath(newDownload ? Platform::Value(*newDownload) : Platform::Value());
                // The tags change before installComplete gets the game, so that it is handed a
                // purchase and no longer a demo.
                becomePurchase(*game);
                installComplete(game);
                if (context_.shell)
                    context_.shell->showMeAlert(localized("All demo restrictions have been removed from the game!"),
                                                format("“%@” has been moved from Demos to Purchases.", {game->title()}),
                                                game, false);
                updateClouds();
                return true;
            }
            VDLog(VDLogLevelWarning, "Moving the demo {} to the games folder failed: {}",
                  VDOutside(game->title()), error.message());
        }
    }
    // Reached when the demo couldn't be moved in place. The entry becomes a purchase first, and
    // the reinstall is then started for that purchase.
    becomePurchase(*game);
    reinstallFromCloudForGame(game);
    if (context_.shell)
        context_.shell->animateBoxshotWithName(game->boxshot());
    return true;
}

// Goes straight to the reinstall, without the sign-in, readiness and running checks of
// pushDemoToPurchase and without an attempt to move the folder. The tags change even when no
// installer is set.
void VDGameManager::reinstallDemoAsPurchase(const Game &game)
{
    becomePurchase(*game);
    if (context_.installs)
        context_.installs->reinstallFromCloudSilentlyForGame(game);
}

// Changes no tags and no files; it only leads to the product page. The purchased mark is tested
// before the sign-in, so a demo that isn't bought never triggers a login request.
void VDGameManager::applyPurchaseForDemo(const Game &game)
{
    if (!game->isPurchasedDemo()) {
        showAlert(localized("Apply Purchase is unavailable."),
                  format("The demo of %@ can’t be registered as a purchased game at this time (error %d).",
                         {game->title(), "501"}),
                  VDLibraryAlert::Informational);
        return;
    }
    if (!isLoggedIn()) {
        XAPIRequestLoginFromManager("VDGameManager", "applyPurchaseForDemo:", game);
        return;
    }
    if (context_.shell)
        context_.shell->loadProductPage(game->productID());
}

void VDGameManager::resumePartialDownloads()
{
    runWhole(resumePartialDownloadsPass());
}

// Builds the work as two steps: take sorts one slice of records into shared lists, and finish
// queues the result once all slices are in. Offline there is no pass at all.
std::optional<VDGameManager::RecordPass> VDGameManager::resumePartialDownloadsPass()
{
    if (!VDNetworkOnline)
        return std::nullopt;
    // Purchases before demos, and the downloads that stopped or started before those that were
    // only set up, whatever slices they were found in.
    struct Found {
        // Index 0 holds purchases and index 1 demos, matching the kind passed to gather.
        Games halted[2], initialized[2];
        bool any = false;
    };
    // Shared by both lambdas, which run after this function has returned.
    auto found = std::make_shared<Found>();
    RecordPass pass;
    // The user is read once, when the pass is built, so every slice is judged against the same
    // account.
    pass.take = [this, found, userID = signedInUserID()](std::span<const Game> records) {
        Games games, demos, clouds;
        appendSetsFrom(records, &games, &demos, nullptr, &clouds, nullptr, false);
        const auto gather = [&](const Games &set, bool purchases, std::size_t kind) {
            for (const Game &game : set) {
                const bool halted = game->isDownloadStop() || game->isDownloadStart();
                const bool initialized = game->isDownloadInitialized();
                if (!halted && !initialized)
                    continue;
                // Set before the account check on purpose of the later test: a partial download of
                // another account is not resumed, but still counts as found, and resumeDownloadsOf
                // then doesn't activate the queue.
                found->any = true;
                // Purchases are resumed only for the signed-in user, and none without one. Demos
                // need no account.
                if (purchases && !(userID && game->userID() == *userID))
                    continue;
                if (halted)
                    found->halted[kind].push_back(game);
                if (initialized)
                    found->initialized[kind].push_back(game);
            }
        };
        gather(games, true, 0);
        gather(demos, false, 1);
        // Account entries are not resumed; a leftover download status on them is cleared.
        for (const Game &cloud : clouds)
            if (cloud->isDownloadInitialized() || cloud->isDownloadStop() || cloud->isDownloadStart())
                cloud->setStatus(Platform::Value());
    };
    // Joins the lists in order of priority. A demo only set up in the first slice still comes
    // after a stopped purchase found in the last one.
    pass.finish = [this, found] {
        Games resume;
        for (const Games *set :
             {&found->halted[0], &found->halted[1], &found->initialized[0], &found->initialized[1]})
            // A record removed, or whose download ended, since its slice was looked at stays as it is.
            for (const Game &game : *set)
                if (game->isInContentArray() &&
                    (game->isDownloadInitialized() || game->isDownloadStop() || game->isDownloadStart()))
                    resume.push_back(game);
        resumeDownloadsOf(std::move(resume), found->any);
    };
    return pass;
}

// The two arguments differ: resume holds what may be queued, while found tells whether any partial
// download was seen. With two games to resume, both are queued and the panel appears if the queue
// is idle. With none to resume but found true, nothing happens.
void VDGameManager::resumeDownloadsOf(Games resume, bool found)
{
    if (!context_.downloads)
        return;
    for (const Game &game : resume)
        context_.downloads->queueResumeGame(game);
    if (!resume.empty() && !context_.downloads->isQueueActive())
        context_.downloads->showResumePanel();
    // No partial download was seen, so there is nothing to ask the user about and the queue is
    // activated directly.
    if (!found)
        context_.downloads->activateQueue();
}

// Only the purchases set is requested, so demos are not paused here. Each purchase is passed on
// whatever its download state.
void VDGameManager::pausePartialDownloads()
{
    if (!VDNetworkOnline || !context_.downloads)
        return;
    Games games;
    setsFromContent(&games, nullptr, nullptr, nullptr, nullptr, false);
    for (const Game &game : games)
        context_.downloads->pauseDownloadForGame(game);
}
