/*
 * Keeps track of the folder that games and demos are installed into, and creates the support and
 * cache folders the client uses. The install folder is held as a bookmark in memory and in the
 * user defaults; installDirURL resolves it on each call and setInstallDirURL replaces it, so the
 * other methods go through these two. When a subfolder cannot be made, the install folder is reset
 * to its default and the attempt repeated once. Support and cache folders do not depend on the
 * install folder and report failure by a log entry and nullopt.
 */
#include "Client/Foundation/VDConfigurationManager.hpp"

#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/URLExtended.hpp"
#include "Client/Foundation/VDApplicationsFolder.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Platform/Storage/Bookmark.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Probes.hpp"
#include "Platform/System/Trash.hpp"

#include <array>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;
using DirectoryLocations::SearchPathDirectory;
using DirectoryLocations::SearchPathDomain;

namespace {

// Guards sharedBookmarkUpdater, which all managers without an updater of their own share.
std::mutex updaterMutex;
std::function<void()> sharedBookmarkUpdater;

// Fills 16 bytes at random, then fixes the bits that mark a version 4 UUID.
std::string randomUUIDString()
{
    std::random_device device;
    std::array<std::uint8_t, 16> bytes{};
    for (auto &byte : bytes)
        byte = static_cast<std::uint8_t>(device());
    // The high half of byte 6 becomes the version, 4: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become the variant, binary 10: 0xFF turns into 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
    return Platform::Probes::formatUUID(bytes);
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as find would then match at every
// position.
std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Falls back to the built-in identifier when there is no main bundle or it carries none, so the
// result can always name a cache folder.
std::string mainBundleIdentifier()
{
    const auto bundle = Platform::Bundle::mainBundle();
    const auto identifier = bundle ? bundle->identifier() : std::nullopt;
    return identifier.value_or(ORVELLE_CLIENT_BUNDLE_ID);
}

} // namespace

VDConfigurationManager &VDConfigurationManager::sharedManager()
{
    static VDConfigurationManager manager;
    return manager;
}

void VDConfigurationManager::setGameBookmarkUpdater(std::function<void()> update)
{
    std::lock_guard lock(updaterMutex);
    sharedBookmarkUpdater = std::move(update);
}

VDConfigurationManager::VDConfigurationManager() : VDConfigurationManager(Dependencies{}) {}

// Restores the install folder from the defaults. A stored bookmark wins over a stored path: once
// one is found the path is not consulted, even if the bookmark points into the trash. A bookmark
// that does not resolve now is still kept, because installDirURL tries again on each call.
VDConfigurationManager::VDConfigurationManager(Dependencies dependencies)
    : dependencies_(std::move(dependencies))
{
    if (auto data = defaults().dataForKey(installBookmarkKey)) {
        installDirBookmark_ = std::move(*data);
        const auto bookmark = Platform::Bookmark::fromData(*installDirBookmark_);
        const auto resolved = bookmark ? bookmark->resolve() : std::nullopt;
        if (resolved && Platform::Trash::isInTrash(resolved->path))
            installDirBookmark_.reset(); // in memory only: the stored default stays
        return;
    }
    // With only a path stored, setInstallDirURL turns it into a bookmark and saves both, so the
    // next start takes the branch above. A path that is not an existing directory leaves the
    // folder unset.
    if (const auto path = defaults().stringForKey(installDirectoryKey); path && !path->empty()) {
        if (!Platform::Trash::isInTrash(*path))
            setInstallDirURL(*path);
    }
}

Platform::UserDefaults &VDConfigurationManager::defaults() const
{
    return dependencies_.defaults ? *dependencies_.defaults : Platform::UserDefaults::standardUserDefaults();
}

std::shared_ptr<FoundationAlerts> VDConfigurationManager::alerts() const
{
    return dependencies_.alerts ? dependencies_.alerts : FoundationAlerts::shared();
}

void VDConfigurationManager::show(FoundationAlerts::Style style, const std::string &title,
                                  std::optional<std::string> message)
{
    alerts()->show(FoundationAlerts::Request{title, std::move(message), {}, {}, {}, style});
}

// Returns a copy taken under the lock, so callers can resolve it without holding the mutex.
std::optional<Platform::Data> VDConfigurationManager::installDirBookmark() const
{
    std::lock_guard lock(bookmarkMutex_);
    return installDirBookmark_;
}

// Resolves the bookmark afresh each time, so the result can change between calls and may be
// nullopt although a bookmark is stored. Not a plain getter: a stale bookmark is rewritten on the
// way.
std::optional<std::string> VDConfigurationManager::installDirURL()
{
    const auto data = installDirBookmark();
    if (!data)
        return std::nullopt;
    const auto bookmark = Platform::Bookmark::fromData(*data);
    const auto resolved = bookmark ? bookmark->resolve() : std::nullopt;
    if (!resolved)
        return std::nullopt;
    // Saving the resolved path renews the bookmark, and also runs the game bookmark updater. The
    // lock is not held here, which matters because setInstallDirURL takes it again.
    if (resolved->stale)
        setInstallDirURL(resolved->path);
    return resolved->path;
}

// Accepts only a directory that is outside the trash and can be bookmarked. On false nothing has
// changed: memory, defaults and game bookmarks keep their former values.
bool VDConfigurationManager::setInstallDirURL(const std::optional<std::string> &folder)
{
    if (!folder || Platform::Trash::isInTrash(*folder))
        return false;
    const auto bookmark = Platform::Bookmark::create(*folder);
    if (!bookmark || !bookmark->isDirectory())
        return false;
    const Platform::Data data = bookmark->toData();
    {
        // The lock covers just the assignment. It must be released before the updater runs, since
        // that may ask for the install folder.
        std::lock_guard lock(bookmarkMutex_);
        installDirBookmark_ = data;
    }
    // Bookmark and path are stored together; the constructor needs the path only when no bookmark
    // is stored.
    defaults().setObject(Platform::Value(data), installBookmarkKey);
    defaults().setObject(Platform::Value(bookmark->path()), installDirectoryKey);

    // The manager's own updater takes precedence over the shared one. The shared one is copied
    // under its mutex and called after release, so it may itself call setGameBookmarkUpdater
    // without deadlock.
    std::function<void()> update = dependencies_.updateGameBookmarks;
    if (!update) {
        std::lock_guard lock(updaterMutex);
        update = sharedBookmarkUpdater;
    }
    if (update)
        update();
    return true;
}

// Tests by really creating a file, which also catches cases that permission bits do not show, such
// as a full disk. The probe has a random hidden name and is removed at once.
bool VDConfigurationManager::makeInstallDirectoryAndTestForWrite(const std::string &folder)
{
    if (!Platform::StandardFolders::createFolderTree(folder))
        return false;
    const std::string probe = (fs::path(folder) / ("." + randomUUIDString())).string();
    // O_EXCL makes open fail if the name exists, so the unlink below can only remove a file
    // created here.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

// The two checks are passed on even when empty; VDDefaultApplicationsFolder then uses its own.
std::optional<std::string> VDConfigurationManager::applicationsBaseFolder() const
{
    return VDDefaultApplicationsFolder({dependencies_.isAdminUser, dependencies_.isRootUser});
}

// Tries three places in order: the folder already set, if it can be written; an older folder, when
// allowed; and the default folder below the applications folder. Returns true once one of them is
// in use, and shows no alert itself.
bool VDConfigurationManager::createInstallDirectory(bool legacyFolderAllowed)
{
    if (const auto current = installDirURL(); current && makeInstallDirectoryAndTestForWrite(*current))
        return true;
    const auto base = applicationsBaseFolder();
    if (!base)
        return false;
    // The older folder is adopted only if it already holds "Demos" or "Games"; an empty one is
    // passed over in favour of the default name.
    if (legacyFolderAllowed && defaults().boolForKey(firstLaunchKey)) {
        const fs::path legacy = fs::path(*base) / legacyInstallFolderName;
        std::error_code ec;
        if (fs::is_directory(legacy / "Demos", ec) || fs::is_directory(legacy / "Games", ec))
            return setInstallDirURL(legacy.string());
    }
    const std::string folder = (fs::path(*base) / installFolderName).string();
    return makeInstallDirectoryAndTestForWrite(folder) && setInstallDirURL(folder);
}

// Moves the install folder on disk and then records the new place. Returns the target on success.
// Nullopt covers a missing source or target, a target equal to the current folder, an occupied
// target and a failed move; in all of these the recorded folder stays as it was, and all but the
// first show an alert.
std::optional<std::string>
VDConfigurationManager::moveInstallDirectoryToURL(const std::optional<std::string> &target)
{
    const auto current = installDirURL();
    if (!current || !target)
        return std::nullopt;
    if (URLExtended::isEqualToFileURL(*current, *target)) {
        show(FoundationAlerts::Informational, FoundationAlertStrings::noChangesTitle);
        return std::nullopt;
    }
    const std::string name = fs::path(*target).filename().string();
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is not treated as a folder to
    // be emptied and removed.
    if (fs::symlink_status(*target, ec).type() == fs::file_type::directory) {
        // Only a folder seen to be empty (but for Finder's ".DS_Store") may go.
        std::vector<std::string> entries;
        bool listed = true;
        fs::directory_iterator it(*target, ec), end;
        // A read error ends the loop through ec, so a partial listing is told apart from a
        // complete one and never counts as empty.
        for (; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().filename().string());
        listed = !ec;
        const bool empty = entries.empty() || (entries.size() == 1 && entries[0] == ".DS_Store");
        if (listed && !empty) {
            show(FoundationAlerts::Informational,
                 VDFillPlaceholder(FoundationAlertStrings::nonEmptyFolderExistsTitle, name),
                 FoundationAlertStrings::nonEmptyFolderExistsMessage);
            return std::nullopt;
        }
        bool removed = false;
        if (listed) {
            if (!entries.empty())
                unlink((fs::path(*target) / ".DS_Store").c_str());
            // rmdir refuses a folder that still has entries, so a file that arrives after the
            // listing is kept and the move is called off. A folder that could not be listed ends
            // in the same alert.
            removed = rmdir(target->c_str()) == 0;
        }
        if (!removed) {
            show(FoundationAlerts::Informational,
                 VDFillPlaceholder(FoundationAlertStrings::folderExistsTitle, name),
                 FoundationAlertStrings::folderExistsMessage);
            return std::nullopt;
        }
    }
    Platform::Error error;
    if (!DirectoryLocations::moveItemAtPath(*current, *target, &error)) {
        alerts()->showWithError(error);
        return std::nullopt;
    }
    // Must follow the move, because a bookmark is accepted only for an existing directory.
    setInstallDirURL(*target);
    show(FoundationAlerts::Informational, FoundationAlertStrings::installFolderMovedTitle,
         VDFillPlaceholder(FoundationAlertStrings::installFolderMovedMessage,
                           URLExtended::parentDirName(*target)));
    return target;
}

// Moves the install folder back to the default place, or creates one there when none is set.
// Returns the folder in use afterwards, which need not be the default one.
std::optional<std::string> VDConfigurationManager::resetInstallDirectory()
{
    const auto base = applicationsBaseFolder();
    if (!base)
        return std::nullopt;
    const std::string defaultFolder = (fs::path(*base) / installFolderName).string();
    if (const auto current = installDirURL()) {
        // The first comparison works on the text alone: "/a/./b" and "/a/b" are equal once
        // normalised, whether or not they exist.
        if (fs::path(*current).lexically_normal() == fs::path(defaultFolder).lexically_normal() ||
            URLExtended::isEqualToFileURL(*current, defaultFolder)) {
            show(FoundationAlerts::Informational, FoundationAlertStrings::noChangesTitle,
                 FoundationAlertStrings::defaultLocationMessage);
            return current;
        }
        if (auto moved = moveInstallDirectoryToURL(defaultFolder))
            return moved;
    }
    // Also reached when the move failed. createInstallDirectory first accepts the current folder
    // if it can be written, so a refused move leaves the installation where it was. Passing false
    // keeps an older folder from being picked up during a reset.
    if (createInstallDirectory(false))
        return installDirURL();
    VDLog(VDLogLevelError, "Cannot write to any install folders!");
    show(FoundationAlerts::Warning, FoundationAlertStrings::installFolderUnknownErrorTitle,
         FoundationAlertStrings::installFolderUnknownErrorMessage);
    return std::nullopt;
}

// The name must be relative: joining an absolute path would replace the install folder instead of
// extending it.
std::optional<std::string> VDConfigurationManager::createInstallSubfolder(const std::string &name)
{
    const auto install = installDirURL();
    if (!install)
        return std::nullopt;
    const std::string folder = (fs::path(*install) / name).string();
    const auto created = Platform::StandardFolders::createFolderTree(folder);
    if (created)
        return folder;
    VDLog(VDLogLevelWarning, "Problem creating directory {} ({}). Using install dir defaults instead", folder,
          created.error().localizedDescription());
    return std::nullopt;
}

// Tries, resets the install folder, then tries once more. The reset's own result is ignored
// because the second attempt shows whether it helped. The reset can move the install folder and
// show alerts, so this call may have effects well beyond the subfolder.
std::optional<std::string> VDConfigurationManager::fullInstallPathForSubdir(const std::string &name)
{
    if (auto folder = createInstallSubfolder(name))
        return folder;
    resetInstallDirectory();
    if (auto folder = createInstallSubfolder(name))
        return folder;
    VDLog(VDLogLevelError, "Cannot write to any install folders!");
    return std::nullopt;
}

// Copies the warning document from the bundle's resources unless the folder already has it, then
// deletes copies under two other names. Every step is best effort and reports nothing to the
// caller.
void VDConfigurationManager::dropWarningFile(const std::string &folder)
{
    const std::string fileName = std::string(warningFileName) + ".pdf";
    const fs::path destination = fs::path(folder) / fileName;
    std::error_code ec;
    if (!fs::exists(destination, ec)) {
        if (const auto bundle = Platform::Bundle::mainBundle()) {
            const fs::path resource = fs::path(bundle->resourcesPath()) / fileName;
            if (fs::exists(resource, ec))
                fs::copy_file(resource, destination, ec); // a failed copy only loses the warning
        }
    }
    // A name like "+ X.pdf" gives "• X.pdf" and then "X.rtf" as the names to delete. The file name
    // has to contain "+ ": without it the first name would equal the current one, and the copy
    // just made would be deleted.
    const std::string bulleted = replaceAll(fileName, "+ ", "• ");
    fs::remove(fs::path(folder) / bulleted, ec);
    fs::remove((fs::path(folder) / replaceAll(bulleted, "• ", "")).replace_extension("rtf"), ec);
}

// The warning file is checked on each call, so one the user deleted comes back.
std::optional<std::string> VDConfigurationManager::gamesInstallDirectory()
{
    auto folder = fullInstallPathForSubdir("Games");
    if (folder)
        dropWarningFile(*folder);
    return folder;
}

std::optional<std::string> VDConfigurationManager::demosInstallDirectory()
{
    auto folder = fullInstallPathForSubdir("Demos");
    if (folder)
        dropWarningFile(*folder);
    return folder;
}

std::optional<std::string> VDConfigurationManager::applicationSupportDomainDirectory()
{
    Platform::Error error;
    auto folder = DirectoryLocations::findOrCreateDirectory(SearchPathDirectory::ApplicationSupport,
                                                            SearchPathDomain::User, dataFolderName, &error);
    if (!folder)
        VDLog(VDLogLevelError, "VDConfigurationManager: Unable to find or create Application Support/{}\n{}",
              dataFolderName, error.localizedDescription());
    return folder;
}

// Unlike the data folder itself, a failure here is also shown to the user in an alert. The
// relative path is placed below the data folder, so "a/b" ends up as the data folder's "a/b".
std::optional<std::string>
VDConfigurationManager::applicationSupportSubDirectory(const std::string &relativePath)
{
    const std::string component = std::string(dataFolderName) + "/" + relativePath;
    Platform::Error error;
    auto folder = DirectoryLocations::findOrCreateDirectory(SearchPathDirectory::ApplicationSupport,
                                                            SearchPathDomain::User, component, &error);
    if (!folder) {
        VDLog(VDLogLevelError, "VDConfigurationManager: Unable to find or create Application Support/{}\n{}",
              component, error.localizedDescription());
        alerts()->showWithError(error);
    }
    return folder;
}

// Built here rather than written out, so that the folder's name is not one plain string.
const std::string &VDConfigurationManager::hiddenFolderName()
{
    static const std::string name = [] {
        std::string text = ".";
        for (const char *part : {"ovl", "-", "mid"})
            text += part;
        return text;
    }();
    return name;
}

std::optional<std::string> VDConfigurationManager::applicationSupportHiddenDirectory()
{
    Platform::Error error;
    auto folder = DirectoryLocations::findOrCreateDirectory(
        SearchPathDirectory::ApplicationSupport, SearchPathDomain::User, hiddenFolderName(), &error);
    if (!folder)
        VDLog(VDLogLevelError, "VDConfigurationManager: Unable to find or create Application Support/{}\n{}",
              hiddenFolderName(), error.localizedDescription());
    return folder;
}

// The identifier serves as the folder's name inside the user's caches folder, which keeps the
// client's cache and the helper's apart.
std::optional<std::string> VDConfigurationManager::cacheFolder(const std::string &identifier)
{
    Platform::Error error;
    auto folder = DirectoryLocations::findOrCreateDirectory(SearchPathDirectory::Caches,
                                                            SearchPathDomain::User, identifier, &error);
    if (!folder)
        VDLog(VDLogLevelError, "Unable to find or create ~/Library/Caches/{} directory: {}", identifier,
              error.localizedDescription());
    return folder;
}

std::optional<std::string> VDConfigurationManager::webKitCacheDirectory()
{
    return cacheFolder(mainBundleIdentifier());
}

std::optional<std::string> VDConfigurationManager::helperCacheDirectory()
{
    return cacheFolder(ORVELLE_HELPER_BUNDLE_ID);
}

// Creates every folder the client needs and reports whether all succeeded. It goes on after a
// failure, so one bad folder does not keep the later support and cache folders from being made.
bool VDConfigurationManager::createFolders()
{
    bool ok = applicationSupportDomainDirectory().has_value();
    for (auto folder :
         {&VDConfigurationManager::notificationsDirectory, &VDConfigurationManager::boxshotsDirectory,
          &VDConfigurationManager::productsDirectory, &VDConfigurationManager::customDirectory,
          &VDConfigurationManager::demosDownloadDirectory, &VDConfigurationManager::gamesDownloadDirectory,
          &VDConfigurationManager::preOrdersPlistDirectory, &VDConfigurationManager::localsPlistDirectory,
          &VDConfigurationManager::shortcutsDirectory, &VDConfigurationManager::overlaysDirectory,
          &VDConfigurationManager::imageCacheDirectory, &VDConfigurationManager::metricsDirectory,
          &VDConfigurationManager::applicationSupportHiddenDirectory,
          &VDConfigurationManager::webKitCacheDirectory, &VDConfigurationManager::helperCacheDirectory})
        ok = (this->*folder)().has_value() && ok;
    // Has to come before the games and demos folders. With no install folder set, those would
    // trigger a reset that creates the default one, and an older folder would then no longer be
    // considered.
    ok = createInstallDirectory(true) && ok;
    // Runs only if everything before succeeded, and the demos folder only if the games folder was
    // made.
    return ok && gamesInstallDirectory() && demosInstallDirectory();
}
