#include "Client/Install/VDRemoveFilesOperation.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool strictlyInside(const fs::path &folder, const std::optional<std::string> &root)
{
    if (!root)
        return false;
    std::error_code error;
    const auto resolvedRoot = fs::weakly_canonical(*root, error);
    if (error)
        return false;
    const auto resolved = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    const auto relative = resolved.lexically_relative(resolvedRoot);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace

VDRemoveFilesOperation::VDRemoveFilesOperation(std::shared_ptr<VDInstallGame> game,
                                               std::weak_ptr<VDOperationDelegate> delegate,
                                               std::shared_ptr<VDInstallGameManager> gameManager)
    : VDOperation(std::move(game), std::move(delegate)), gameManager_(std::move(gameManager))
{
}

bool VDRemoveFilesOperation::isInsideInstallFolder(const std::string &path)
{
    return !path.empty() && strictlyInside(path, VDInstallFolders::current().installFolder());
}

bool VDRemoveFilesOperation::isTrashableApplication(const std::string &path, const std::string &bundleID)
{
    std::error_code error;
    // The bundle folder itself, not a link that leads to one.
    if (path.empty() || !fs::is_directory(fs::symlink_status(path, error)))
        return false;
    if (VDInstallManager::isKTROrOVL(fs::path(path).filename().string()) || Platform::Trash::isInTrash(path))
        return false;
    // Still the application the game was found as: the identifier recorded for it.
    const auto bundle = Platform::Bundle::open(path);
    if (bundleID.empty() || !bundle || bundle->identifier() != bundleID)
        return false;
    // Never a folder that holds the install folder or the home folder.
    const auto installFolder = VDInstallFolders::current().installFolder();
    const auto home = Platform::StandardFolders::home().string();
    for (const auto &held : {installFolder, home})
        if (!held.empty() && (strictlyInside(held, path) ||
                              fs::weakly_canonical(held, error) == fs::weakly_canonical(path, error)))
            return false;
    return true;
}

bool VDRemoveFilesOperation::isReverseDNSIdentifier(const std::string &identifier)
{
    // At least three labels ("com.maker.game"): a bare word or a file-like "name.ext"
    // would name a folder of the user's own.
    std::size_t labels = 0;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        const auto end = std::min(identifier.find('.', start), identifier.size());
        const auto label = std::string_view(identifier).substr(start, end - start);
        if (label.empty() || !std::isalnum(static_cast<unsigned char>(label.front())) ||
            !std::all_of(label.begin(), label.end(),
                         [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; }))
            return false;
        ++labels;
        start = end + 1;
    }
    return labels >= 3;
}

bool VDRemoveFilesOperation::isRemovableGameFolder(const std::string &folder)
{
    if (folder.empty())
        return false;
    auto &folders = VDInstallFolders::current();
    return strictlyInside(folder, folders.gamesInstallDirectory()) ||
           strictlyInside(folder, folders.demosInstallDirectory());
}

std::set<std::string> VDRemoveFilesOperation::libraryPaths()
{
    // The user's preferences, application data and caches.
    static const std::set<std::string> paths{Platform::StandardFolders::configHome().string(),
                                             Platform::StandardFolders::dataHome().string(),
                                             Platform::StandardFolders::cacheHome().string(),
                                             Platform::StandardFolders::preferencesFolder().string()};
    return paths;
}

std::set<std::string> VDRemoveFilesOperation::matchesForFilename(const std::string &name,
                                                                 const std::string &folder)
{
    std::set<std::string> matches;
    if (name.empty() || folder.empty())
        return matches;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto child = it->path().filename().string();
        if (!child.empty() && child[0] != '.' && child == name)
            matches.insert((fs::path(folder) / child).string());
    }
    return matches;
}

std::set<std::string> VDRemoveFilesOperation::locateLibraryFiles() const
{
    std::set<std::string> files;
    const auto appPath = game()->appURL();
    if (appPath.empty())
        return files;
    const auto bundle = Platform::Bundle::open(appPath);
    if (!bundle)
        return files;
    // Only names made from the game's own reverse-DNS identifier: a bundle name such as
    // "keyrings" or "Trash" would be a folder of the user's.
    const auto identifier = bundle->identifier().value_or(std::string());
    if (!isReverseDNSIdentifier(identifier) ||
        (!game()->bundleID().empty() && game()->bundleID() != identifier))
        return files;
    const std::vector<std::string> names{identifier + ".plist", identifier + ".plist.lockfile",
                                         identifier + ".LSSharedFileList.plist",
                                         identifier + ".LSSharedFileList.plist.lockfile", identifier};
    for (const auto &folder : libraryPaths())
        for (const auto &name : names)
            files.merge(matchesForFilename(name, folder));
    return files;
}

void VDRemoveFilesOperation::launchServicesUnregisterAppURL(const std::string &path)
{
    if (path.empty())
        return;
    // Applications are found by scanning their folders: removing them unregisters them.
    VDLog(VDLogLevelTrace, "Unregistering file://{}", path);
}

void VDRemoveFilesOperation::launchServicesUnregisterGame() const
{
    const auto game = this->game();
    if (game->isMultipleBinary()) {
        for (const auto &entry : game->multipleBinaryEntries())
            if (const auto it = entry.find("VDMultiAppPath"); it != entry.end() && it->second.isString())
                launchServicesUnregisterAppURL(it->second.stringValue());
    } else {
        launchServicesUnregisterAppURL(game->appURL());
    }
}

void VDRemoveFilesOperation::main()
{
    const auto game = this->game();
    gameManager_->removeDockShortcutForGame(game);
    const auto appPath = game->appURL();
    const auto folderPath = game->folderPath();

    if (Platform::UserDefaults::standardUserDefaults().boolForKey(VDDebugRemoveLibraryFiles))
        for (const auto &path : locateLibraryFiles()) {
            const auto removal = Platform::TreeRemoval::remove(path);
            VDLog(VDLogLevelInfo, "Library file removed: {} (error = {}, {} mounts inside kept)", path,
                  removal.error, removal.keptMounts.size());
        }

    std::error_code code;
    const bool folderExists = !folderPath.empty() && fs::is_directory(fs::symlink_status(folderPath, code));
    // The folder goes wholesale only when it is a game's own folder in the install folder;
    // any other folder (a local game's, a root) keeps everything but the application.
    const bool folderCounts = folderExists && isRemovableGameFolder(folderPath);
    // What stays on disk although the game is removed; the user is told where.
    std::vector<std::string> leftBehind;
    if (folderExists && !folderCounts) {
        VDLog(VDLogLevelWarning, "Not removing folder outside the install folder: {}", folderPath);
        leftBehind.push_back(folderPath);
    }
    if (folderCounts && !game->isLocalGame() && VDInstallManager::isKTROrOVL(folderPath))
        VDInstallFolders::current().makeTreeWritable(folderPath);

    std::optional<Platform::Error> error;
    // A disk mounted inside the game stays whole with the folders that hold it; the user is
    // told where.
    auto removal = [&](const std::string &path, const char *what) {
        const auto removed = Platform::TreeRemoval::remove(path);
        for (const auto &mount : removed.keptMounts) {
            VDLog(VDLogLevelWarning, "Not removing the file system mounted at {}", mount.string());
            leftBehind.push_back(mount.string());
        }
        if (removed.error) {
            const std::error_code failure(removed.error, std::generic_category());
            VDLog(VDLogLevelDebug, "Error removing {} at path: {} (error = {})", what, path, failure.value());
            error = Platform::Error{"NSPOSIXErrorDomain",
                                    failure.value(),
                                    "\u201c" + path + "\u201d could not be removed: " + failure.message(),
                                    {}};
        }
    };
    // Whatever the record says, nothing outside the install folder is deleted. An application
    // the game was found as elsewhere (a self-installed game in ~/Applications) goes to the
    // Trash, from where the user can take it back; any other stays where it is.
    if (VDInstallManager::isApplicationAtURL(std::optional(appPath))) {
        launchServicesUnregisterGame();
        if (isInsideInstallFolder(appPath)) {
            removal(appPath, "app");
        } else if (const auto application = Platform::Trash::resolvedItemPath(appPath);
                   application && isTrashableApplication(*application, game->bundleID())) {
            // Judged and trashed by one resolved path: a recorded ".." after a link would
            // otherwise be judged where the link leads and trashed where the text leads.
            Platform::Error failure;
            if (Platform::Trash::trashItem(*application, nullptr, &failure))
                VDLog(VDLogLevelInfo, "Moved the application outside the install folder to the Trash: {}",
                      *application);
            else
                error = failure;
        } else {
            VDLog(VDLogLevelWarning, "Not removing application outside the install folder: {}", appPath);
            leftBehind.push_back(appPath);
        }
    }
    if (folderCounts)
        removal(folderPath, "folder");
    // Only the failure is shown then: it names what else stayed too.
    if (error && !leftBehind.empty()) {
        error->message += "\n\nThese items are still on this computer:";
        for (const auto &path : leftBehind)
            error->message += "\n" + path;
    }

    if (!error) {
        game->setAppURL({});
        game->setFolderPath({});
        const auto cache = VDInstallFolders::current().imageCacheDirectory();
        auto removeCached = [&](const std::string &name) {
            const auto file = fs::path(name).filename();
            std::error_code ignored;
            if (cache && !file.empty())
                fs::remove(fs::path(*cache) / file, ignored);
        };
        removeCached(game->boxshot());
        if (game->isMultipleBinary()) {
            auto entries = game->multipleBinaryEntries();
            for (auto &entry : entries) {
                if (const auto it = entry.find("VDMultiAppIcon"); it != entry.end() && it->second.isString())
                    removeCached(it->second.stringValue());
                entry.erase("VDMultiAppPath");
            }
            game->setMultipleBinaryEntries(std::move(entries));
        }
        Platform::MainQueue::async([game] { game->setAllocatedSizeOnDisk(std::nullopt); });
    }
    VDOperationResult result{game, {}};
    if (error)
        result.results.emplace_back(*error);
    deliverToSelector("removeFilesComplete:", std::move(result));
    if (!error && !leftBehind.empty() && !isCancelled())
        Platform::MainQueue::async(
            [alert = leftBehindAlert(game, leftBehind)] { VDInstallAlertSink::current().show(alert); });
}

VDInstallAlert VDRemoveFilesOperation::leftBehindAlert(const std::shared_ptr<VDInstallGame> &game,
                                                       const std::vector<std::string> &paths)
{
    std::string list;
    for (const auto &path : paths)
        list += "\n" + path;
    return {fmt::format("Some files of \u201c{}\u201d were left on this computer.", game->title()),
            "Orvelle deletes only what lies in its own install folder, never what a disk or folder "
            "mounted inside it holds, and moves to the Trash only an application that is surely the "
            "game\u2019s. These items are still on this computer:\n" +
                list + "\n\nYou can move them to the Trash yourself.",
            {},
            VDInstallAlert::Informational,
            game};
}
