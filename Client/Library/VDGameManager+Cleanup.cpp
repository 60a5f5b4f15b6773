// Clean-up of the download folders (kept disk images of installed games, images and chunk
// folders no record names) and the user notifications about games.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDLibraryDownloads.hpp"
#include "Client/Library/VDLibraryGameList.hpp"

#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/UI/ImageDownloader.hpp"
#include "Client/Library/VDGameNotificationIdentifier.hpp"
#include "Platform/UI/UserNotifications.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Compares only the tail of the text: for "Half.dmg.dl" and ".dmg.dl" the sizes are 11 and 7, so
// the comparison starts at 4. The size test must come first, since for a shorter text the unsigned
// subtraction would wrap round and compare would throw.
bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Asks about the entry itself, so a symbolic link to a folder does not count as one. A path that
// cannot be examined gives false, not an exception.
bool isFolder(const fs::path &path)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(path, error));
}

} // namespace

// The bytes an item frees: a file's size, or everything inside a folder.
std::uint64_t VDGameManager::removeItemCountingBytes(const fs::path &path) const
{
    // Both clean-ups below delete through this method, so this test holds for whatever path a
    // record or a directory listing gives them.
    if (!isInsideDownloadFolders(path)) {
        VDLog(VDLogLevelWarning, "Not deleting {}: outside the download folders", path.string());
        return 0;
    }
    // The size has to be read before the removal. If lstat fails it stays 0, and the removal is
    // still tried. A link counts with its own size, not its target's.
    std::uint64_t bytes = 0;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        bytes = S_ISDIR(info.st_mode) ? Platform::FileSizes::logicalSize(path.string())
                                      : static_cast<std::uint64_t>(info.st_size);
    // An item removed only in part counts as 0, even if some of its files are gone, so the totals
    // hold only items that went completely.
    return Platform::TreeRemoval::remove(path).complete() ? bytes : 0;
}

// Goes over the records that have a removable download, deletes the image and then the chunk
// folder beside it, and returns the bytes freed by both.
std::uint64_t VDGameManager::removeReadyDMGs()
{
    std::uint64_t total = 0;
    for (const Game &game : gameController().content()) {
        if (!game->hasRemovableDownload())
            continue;
        const fs::path downloadPath = game->downloadPath();
        std::error_code error;
        const bool existed = fs::exists(fs::symlink_status(downloadPath, error));
        const std::uint64_t bytes = removeItemCountingBytes(downloadPath);
        // The record forgets its path only if the image was there before and is gone now. After a
        // refused or failed removal it still names the file, and a path that was already missing
        // is left as it stands.
        if (existed && !fs::exists(fs::symlink_status(downloadPath, error))) {
            game->setDownloadPath(Platform::Value());
            total += bytes;
        }
        // The chunk folder is the image's path with ".dl" added, so "Half.dmg" goes with
        // "Half.dmg.dl". It is looked for even when the image itself was missing or could not be
        // removed.
        const fs::path chunkFolder = downloadPath.string() + ".dl";
        if (isFolder(chunkFolder))
            total += removeItemCountingBytes(chunkFolder);
    }
    return total;
}

// A chunk folder that no record names may still belong to a download under way: the
// download manager's, or one of a record in a download state, which gets its download path
// only when joined. Such folders are spared until they expire (see checkForBadInstalls).
bool VDGameManager::isSparedChunkFolder(const fs::path &folder) const
{
    // Paths are compared in canonical form, so a folder reached through a link or spelled
    // differently still matches one the download manager holds. A held folder is spared whatever
    // its age.
    if (context_.downloads) {
        std::error_code error;
        const fs::path canonical = fs::weakly_canonical(folder, error);
        for (const std::string &held : context_.downloads->heldChunkFolders())
            if (fs::weakly_canonical(held, error) == canonical)
                return true;
    }
    const auto content = gameController().content();
    const bool downloadUnderWay = std::any_of(content.begin(), content.end(), [](const Game &game) {
        return game->isDownloadInitialized() || game->isDownloadHandshake() || game->isDownloadStart() ||
               game->isDownloadStop() || game->isDownloadVerify() || game->isDownloadFail();
    });
    // With no record in a download state there is nobody the folder could be waiting for, so its
    // age is not even looked at.
    if (!downloadUnderWay)
        return false;
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return false;
    const double modified = static_cast<double>(info.st_mtim.tv_sec);
    // With an expiry of 100 seconds and the clock at 1000, a folder modified at 900 is spared and
    // one modified at 899 is not.
    return modified >= clock().now().secondsSince1970 - partialDownloadExpirySeconds;
}

std::uint64_t VDGameManager::removeAbandonedDMGsAtPath(const std::string &folder)
{
    // Records are matched by file name alone, not by folder: a record of "/a/Half.dmg" protects
    // "Half.dmg" and "Half.dmg.dl" in whichever folder is being cleaned.
    std::set<std::string> named;
    for (const Game &game : gameController().content()) {
        const std::string downloadPath = game->downloadPath();
        if (downloadPath.empty())
            continue;
        const std::string name = fs::path(downloadPath).filename().string();
        named.insert(name);
        named.insert(name + ".dl");
    }
    // The items are gathered first and deleted afterwards, because removing entries while a
    // directory iterator walks the folder leaves it unspecified what the iterator still sees.
    std::vector<fs::path> marked;
    std::error_code error;
    // A folder that cannot be opened yields no items and a total of 0. An error midway ends the
    // walk, and what was marked until then is still deleted.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || named.count(name))
            continue;
        // The extension is only the last part of the name: "Half.dmg" matches here, while
        // "Half.dmg.dl" has the extension ".dl" and goes to the stricter test below, which also
        // wants a real folder that is not spared.
        if (it->path().extension() == ".dmg") {
            marked.push_back(it->path());
        } else if (endsWith(name, ".dmg.dl") && isFolder(it->path()) && !isSparedChunkFolder(it->path())) {
            marked.push_back(it->path());
        }
    }
    std::uint64_t total = 0;
    for (const fs::path &path : marked)
        total += removeItemCountingBytes(path);
    return total;
}

void VDGameManager::deliverNotification(const std::string &text, const Game &game, const std::string &prefKey)
{
    // The preference is read on each call, and when it is off nothing is built or fetched. Without
    // a game the banner carries only title and text.
    if (!defaults().boolForKey(prefKey))
        return;
    Platform::UserNotification notification;
    notification.title = localizedDefault("Orvelle");
    notification.body = text;
    if (game) {
        notification.identifier = VDGameNotificationIdentifier(game->productID());
        notification.defaultAction = showProductAction;
        notification.actionTarget = game->productID();
        // Box-shots are names or addresses of the store's pictures: the one fetched already goes
        // at once; another (only the rows near a view hold theirs) is fetched first, and the
        // banner goes without it should the fetch fail.
        if (const auto url = VDGameArt::imageURLForName(game->boxshot()); url && !game->boxshot().empty()) {
            auto &images = VDGameServices::current()->images();
            notification.image = images.imageCache().imageForURL(*url);
            if (!notification.image) {
                // The counter gives each fetch a name of its own, "notification-1" for the first.
                // It is atomic and shared by all calls.
                static std::atomic<std::uint64_t> fetches{0};
                Platform::HttpRequest request;
                request.url = *url;
                // The callback may run after this method has returned, so it holds its own copy of
                // the notification and only a weak hold on the manager's life. Once that has
                // expired the banner is dropped.
                const auto deliver = [notifications = context_.notifications, alive = std::weak_ptr<bool>(alive_),
                                      notification](const Platform::ImageRef &image) {
                    auto pictured = notification;
                    pictured.image = image;
                    if (!alive.expired() && notifications)
                        notifications->deliver(pictured);
                };
                images.downloadImage(
                    request, "notification-" + std::to_string(++fetches),
                    [deliver](const Platform::HttpRequest &, const Platform::HttpResponse *,
                              const Platform::ImageRef &image) { deliver(image); },
                    [deliver](const Platform::HttpRequest &, const Platform::HttpResponse *,
                              const Platform::Error &) { deliver(nullptr); });
                // The callbacks now own the delivery. Going on to the end of the method would show
                // the banner a second time.
                return;
            }
        }
    }
    if (context_.notifications)
        context_.notifications->deliver(notification);
}
