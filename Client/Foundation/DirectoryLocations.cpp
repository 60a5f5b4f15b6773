/*
 * Wraps the platform's file services in free functions that tell failure by their return value
 * and, in many cases, an optional Error. Folder look-ups map a kind and a domain to a path, which
 * findOrCreateDirectory extends and creates. The authenticated move checks both paths before it
 * changes anything, tries the ordinary Trash, and then runs privileged commands in a fixed order,
 * each depending on the one before. Existence checks ahead of a move or removal look at a link
 * itself, not at its target.
 */
#include "Client/Foundation/DirectoryLocations.hpp"

#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDExecuteWithPrivilegesAndWait.hpp"
#include "Client/Foundation/VDFastFolderSize.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DirectoryWalker.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/SystemError.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/Volumes.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;
using Platform::Error;
using Platform::SystemError::report;

namespace DirectoryLocations {

namespace {

void logFolderState(const char *label, SearchPathDirectory kind)
{
    const auto folder = standardFolder(kind, SearchPathDomain::User);
    if (!folder) {
        VDLog(VDLogLevelError, "{} NSSearchPathForDirectoriesInDomains failed", label);
        return;
    }
    std::error_code ec;
    const auto status = fs::status(*folder, ec);
    // A missing folder and one whose status cannot be read take the same branch, so this message
    // covers both.
    if (ec || !fs::exists(status))
        VDLog(VDLogLevelError, "{} fileExistsAtPath failed", label);
    else
        VDLog(VDLogLevelError, "{} exists, isDir = {}", label, fs::is_directory(status) ? 1 : 0);
}

// The user cannot go on without the data folder: tell them, on the main thread where the
// alert can be drawn, then quit.
void failApplicationSupport(const std::string &path, const Error &error)
{
    VDLog(VDLogLevelError, "Unable to create directory {}", path);
    VDLog(VDLogLevelError, "{}", error.localizedDescription());
    logFolderState("Library", SearchPathDirectory::Library);
    logFolderState("Application Support", SearchPathDirectory::ApplicationSupport);
    // The error is captured by value because the block can run after this function has returned.
    // Quitting is handed to the alert as a callback rather than done here.
    Platform::MainQueue::async([error] {
        auto alerts = FoundationAlerts::shared();
        alerts->showDirectError(error, FoundationAlertStrings::homeFolderNote,
                                [alerts] { alerts->terminateApplication(); });
    });
}

// Compares whole path components, so "a/../b" is caught while a file named "a..b" passes.
bool hasDotDot(const fs::path &path)
{
    for (const auto &part : path)
        if (part == "..")
            return true;
    return false;
}

// Compares component by component, without touching the disk, so both paths must already be
// resolved. With the folder /opt/app, the path /opt/app/x leaves "x" over and is inside; /opt/app2
// differs in its second name, and /opt/app itself leaves nothing over, so neither is.
bool isInsideFolder(const fs::path &path, const fs::path &folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end())
            break; // trailing slash
        if (p == path.end() || *p != *f)
            return false;
    }
    return p != path.end();
}

// The item's folder with links resolved, plus its own name: where the item really is.
std::optional<fs::path> resolvedLocation(const fs::path &path)
{
    std::error_code ec;
    // Only the parent is resolved. Resolving the whole path would follow a link in the last place
    // and act on its target, and would fail for a destination that does not exist yet.
    const fs::path parent = fs::canonical(path.parent_path(), ec);
    if (ec)
        return std::nullopt;
    return parent / path.filename();
}

Error trashError(const std::string &message)
{
    return Error{trashErrorDomain, trashErrorCode, message, {}};
}

} // namespace

std::optional<std::string> standardFolder(SearchPathDirectory kind, SearchPathDomain domain)
{
    using namespace Platform::StandardFolders;
    // Applications is the one kind with a folder outside the user domain; the others answer
    // nullopt there.
    const bool user = domain == SearchPathDomain::User;
    switch (kind) {
    case SearchPathDirectory::ApplicationSupport:
        return user ? std::optional(dataHome().string()) : std::nullopt;
    case SearchPathDirectory::Caches:
        return user ? std::optional(cacheHome().string()) : std::nullopt;
    case SearchPathDirectory::Applications:
        return (user ? userApplicationsFolder() : systemApplicationsFolder()).string();
    case SearchPathDirectory::Library:
        // The parent of the data home: /home/u/.local/share would give /home/u/.local.
        return user ? std::optional(dataHome().parent_path().string()) : std::nullopt;
    case SearchPathDirectory::Trash:
        return user ? std::optional(Platform::Trash::homeTrashFolder() + "/files") : std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> findOrCreateDirectory(SearchPathDirectory kind, SearchPathDomain domain,
                                                 const std::optional<std::string> &component, Error *error)
{
    const auto folder = standardFolder(kind, domain);
    if (!folder) {
        Platform::Dictionary info{
            {"NSSearchPathDirectory", Platform::Value(static_cast<std::int64_t>(kind))},
            {"NSSearchPathDomainMask", Platform::Value(static_cast<std::int64_t>(domain))}};
        report(error, Error{errorDomain, 0, "No path found for directory in domain.", info});
        return std::nullopt;
    }
    std::string path = *folder;
    // No component, or an empty one, means the standard folder itself. The component must be
    // relative, because joining an absolute path would discard the folder in front of it.
    if (component && !component->empty())
        path = (fs::path(path) / *component).string();
    const auto created = Platform::StandardFolders::createFolderTree(path);
    if (created) {
        // Clears whatever an earlier call left in a reused error object.
        if (error)
            *error = Error{};
        return path;
    }
    // This only queues the alert, so the caller still has to cope with nullopt until the
    // application quits.
    if (kind == SearchPathDirectory::ApplicationSupport)
        failApplicationSupport(path, created.error());
    report(error, created.error());
    return std::nullopt;
}

std::optional<std::string> applicationSupportDirectory()
{
    const auto bundle = Platform::Bundle::mainBundle();
    // Without a bundle, or without an executable name in it, the fixed name below is used, so the
    // folder always gets a component.
    const auto name = bundle ? bundle->executableName() : std::nullopt;
    Error error;
    const auto path = findOrCreateDirectory(SearchPathDirectory::ApplicationSupport, SearchPathDomain::User,
                                            name.value_or("orvelle"), &error);
    if (!path)
        VDLog(VDLogLevelError, "Unable to find or create application support directory:\n{}",
              error.localizedDescription());
    return path;
}

bool movePathWithForcedAuthentication(const std::string &source, const std::string &destination, Error *error)
{
    // Supplies the configured install folder and default privileges; the checks and the work are
    // in the other overload.
    return movePathWithForcedAuthentication(source, destination,
                                            VDConfigurationManager::sharedManager().installDirURL(),
                                            Platform::Privileges(), error);
}

bool movePathWithForcedAuthentication(const std::string &source, const std::string &destination,
                                      const std::optional<std::string> &installFolder,
                                      const Platform::Privileges &privileges, Error *error)
{
    // Order matters here: the form of the paths, then their resolved locations, then the ordinary
    // Trash, then the privileged commands. Those commands receive the resolved paths that were
    // checked, not the caller's strings.
    const fs::path from(source), to(destination);
    const auto refuse = [&](const std::string &why) {
        VDLog(VDLogLevelWarning, "Refusing authenticated move from {} to {}: {}", source, destination, why);
        report(error, trashError("Authenticated file move from " + source + " to " + destination +
                                 " failed: " + why));
        return false;
    };
    // A path ending in a slash, such as "/opt/app/", has no file name and is refused too, since
    // resolvedLocation needs a last name to put back on the parent.
    if (!from.is_absolute() || !to.is_absolute() || hasDotDot(from) || hasDotDot(to) ||
        !from.has_filename() || !to.has_filename())
        return refuse("paths must be absolute, without \"..\"");
    std::error_code ec;
    const fs::path install = installFolder ? fs::canonical(*installFolder, ec) : fs::path();
    const auto realFrom = resolvedLocation(from);
    const auto realTo = resolvedLocation(to);
    // The install folder must be known to have resolved before isInsideFolder runs: an empty
    // folder has no components to compare, so any non-empty path would count as inside it.
    if (!installFolder || ec || !realFrom || !isInsideFolder(*realFrom, install))
        return refuse("the item is not in the install folder");
    if (!realTo || !Platform::Trash::isInTrash(realTo->string()))
        return refuse("the destination is not in a Trash folder");

    // The ordinary Trash needs no rights and puts the item where the file manager finds it.
    if (Platform::Trash::trashItem(realFrom->string()))
        return true;

    // The destination folder's owner and group are what the item is given below, so that it
    // belongs to whoever owns that Trash.
    struct stat parent;
    if (lstat(realTo->parent_path().c_str(), &parent) != 0)
        return refuse("the destination folder cannot be examined");

    // Ownership is changed before the move, so a failure here leaves the item in its place. With
    // -h a link inside the tree is changed itself instead of its target. A folder owned by user
    // 1000 and group 100 gives the argument "1000:100".
    bool ok = VDExecuteWithPrivilegesAndWait(
        privileges, "/bin/chown",
        {"-R", "-h", std::to_string(parent.st_uid) + ":" + std::to_string(parent.st_gid)},
        {realFrom->string()}, error);
    if (!ok)
        VDLog(VDLogLevelWarning, "Can't set permissions");
    // An old item of the same name has to go first, because mv onto an existing folder would put
    // the source inside it. symlink_status also sees a dangling link, and a status that cannot be
    // read counts as present, so the removal is still tried.
    if (ok && fs::symlink_status(*realTo, ec).type() != fs::file_type::not_found) {
        ok = VDExecuteWithPrivilegesAndWait(privileges, "/bin/rm", {"-rf"}, {realTo->string()}, error);
        if (!ok)
            VDLog(VDLogLevelWarning, "Can't remove destination file");
    }
    if (ok) {
        ok = VDExecuteWithPrivilegesAndWait(privileges, "/bin/mv", {"-f"},
                                            {realFrom->string(), realTo->string()}, error);
        if (!ok)
            VDLog(VDLogLevelWarning, "Can't move source file");
    }
    if (ok)
        return true;
    // Only the Unavailable code of the privileges domain turns into the message about
    // authentication; any other failed step gets the general one with both paths.
    if (error && error->domain == Platform::Privileges::domain &&
        error->code == Platform::Privileges::Unavailable)
        *error = trashError("Couldn't get permission to authenticate.");
    else
        report(error,
               trashError("Authenticated file move from " + source + " to " + destination + " failed."));
    return false;
}

ssize_t getXAttr(const std::string &name, const std::string &path)
{
    constexpr std::size_t longestPath = 1024;
    // The limit is inclusive: 1,024 bytes pass and 1,025 are refused.
    if (path.size() > longestPath) {
        errno = 0;
        return -1;
    }
    const auto value = Platform::ExtendedAttributes::get(path, name);
    // An attribute that exists with an empty value gives 0, which callers must keep apart from -1.
    return value ? static_cast<ssize_t>(value->size()) : -1;
}

int removeXAttr(const std::string &name, const std::string &path)
{
    Error error;
    if (Platform::ExtendedAttributes::remove(path, name, &error))
        return 0;
    // Relies on the removal putting an errno value into error.code.
    errno = static_cast<int>(error.code);
    return -1;
}

bool releaseItemFromQuarantineAtRootURL(const std::string &root, Error *error)
{
    Error failure;
    if (Platform::ExtendedAttributes::removeRecursively(root, Platform::ExtendedAttributes::quarantineName,
                                                        &failure))
        return true;
    // The failure may concern an item deep in the tree, so its own path is preferred and the root
    // is the fallback. The message shows just the last name; the full path travels in userInfo.
    const auto found = failure.userInfo.find("path");
    const std::string path = found != failure.userInfo.end() ? found->second.stringValue() : root;
    report(error, Error{posixErrorDomain,
                        failure.code,
                        "Failed to remove file quarantine on " + fs::path(path).filename().string() + ".",
                        {{"path", Platform::Value(path)}}});
    return false;
}

void performGatekeeperScan(const std::string &) {}

std::string volumeLocalizedNameAtPath(const std::optional<std::string> &path)
{
    return path ? Platform::Volumes::displayName(*path) : std::string();
}

std::string homeDirectoryVolumeName()
{
    return volumeLocalizedNameAtPath(Platform::StandardFolders::home().string());
}

std::vector<std::string> enumerateDirectoryURL(const std::string &folder, bool forDirectories,
                                               EnumerationOptions options)
{
    using Walker = Platform::DirectoryWalker;
    std::vector<std::string> items;
    Walker::walk(folder, [&](const Walker::Entry &entry) {
        // Skipping the children as well leaves out everything below a hidden folder, even items
        // whose own names have no leading dot.
        if (options.skipsHiddenFiles && fs::path(entry.path).filename().string().starts_with("."))
            return Walker::Action::SkipChildren;
        const bool isFolder = entry.kind == Walker::Kind::Directory;
        if (isFolder == forDirectories)
            items.push_back(entry.path);
        // The entry has been collected by now, so skipping descendants still lists the folder
        // itself and gives a listing one level deep.
        return options.skipsSubdirectoryDescendants ? Walker::Action::SkipChildren : Walker::Action::Continue;
    });
    return items;
}

std::vector<std::string> subdirsInDirectoryURL(const std::string &folder, EnumerationOptions options)
{
    return enumerateDirectoryURL(folder, true, options);
}

std::vector<std::string> filesInDirectoryURL(const std::string &folder, EnumerationOptions options)
{
    return enumerateDirectoryURL(folder, false, options);
}

bool moveItemAtPath(const std::string &source, const std::string &destination, Error *error)
{
    // Within one file system rename replaces an existing destination file, whereas the copying
    // path below refuses any existing destination.
    if (std::rename(source.c_str(), destination.c_str()) == 0)
        return true;
    // Saved at once, because later calls may overwrite errno. Only EXDEV, a move between file
    // systems, leads on to copying.
    const int renameErrno = errno;
    if (renameErrno != EXDEV) {
        report(error,
               Platform::SystemError::fromErrno(fileManagerErrorDomain, renameErrno,
                                                "Cannot move " + source + " to " + destination, source));
        return false;
    }
    std::error_code ec;
    // This check also protects the clean-up below: a failed copy removes the destination, which
    // must therefore be something this call created.
    if (fs::symlink_status(destination, ec).type() != fs::file_type::not_found) {
        report(error,
               Platform::SystemError::fromErrno(fileManagerErrorDomain, EEXIST,
                                                "Cannot move " + source + " to " + destination, destination));
        return false;
    }
    fs::copy(source, destination, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        Platform::TreeRemoval::remove(destination);
        report(error,
               Platform::SystemError::fromErrno(fileManagerErrorDomain, ec.value(),
                                                "Cannot copy " + source + " to " + destination, source));
        return false;
    }
    // The copy is complete at this point, so a leftover original is logged and the move still
    // counts as done. The item may then exist in both places.
    if (const auto removal = Platform::TreeRemoval::remove(source); !removal.complete())
        VDLog(VDLogLevelWarning,
              "Moved {} to {} but could not delete the original: {} ({} mounts inside stay)", source,
              destination, std::error_code(removal.error, std::generic_category()).message(),
              removal.keptMounts.size());
    return true;
}

bool removeItemAtURL(const std::string &url, Error *errorNoENOENT)
{
    return removeItemAtPath(url, errorNoENOENT);
}

bool removeItemAtPath(const std::string &path, Error *errorNoENOENT)
{
    struct stat st;
    // lstat finds a dangling link as an existing item. A failure other than ENOENT, such as
    // EACCES, skips the removal and is reported as it is.
    int failure = lstat(path.c_str(), &st) == 0 ? 0 : errno;
    if (failure == ENOENT) {
        if (!errorNoENOENT)
            return false;
        *errorNoENOENT = Error{};
        return true;
    }
    if (!failure) {
        const auto removal = Platform::TreeRemoval::remove(path);
        // The removal's own error comes first. With no error but a mount kept inside the tree, the
        // folder is still there, so the result is EBUSY and false.
        failure = removal.error ? removal.error : removal.keptMounts.empty() ? 0 : EBUSY;
    }
    if (!failure)
        return true;
    report(errorNoENOENT,
           Platform::SystemError::fromErrno(fileManagerErrorDomain, failure, "Cannot remove " + path, path));
    return false;
}

std::optional<std::uint64_t> bytesFreeAtPath(const std::string &path)
{
    Error error;
    const auto free = Platform::Volumes::freeBytes(path, &error);
    if (!free)
        VDLog(VDLogLevelError, "{}", error.localizedDescription());
    return free;
}

std::uint64_t folderSizeAtPath(const std::string &path)
{
    return Platform::FileSizes::logicalSize(path);
}

std::uint64_t fastFolderSizeAtPath(const std::optional<std::string> &path)
{
    return path ? VDFastFolderSize(*path) : 0;
}

bool getAllocatedSize(std::uint64_t &size, const std::string &folder, Error *error)
{
    const auto allocated = Platform::FileSizes::allocatedSize(folder, error);
    // On failure size keeps the caller's old value, so the result must be tested before size is
    // used.
    if (!allocated)
        return false;
    size = *allocated;
    return true;
}

} // namespace DirectoryLocations
