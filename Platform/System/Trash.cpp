/*
 * Moves items to the desktop Trash through GIO and works out where they ended up. A request is
 * first resolved to a real path without following its last name, then trashed, and then looked up
 * in the home and volume trash folders by the original path noted in their info files. The newest
 * matching entry is taken as the item just moved. The membership test is separate and compares
 * path components, both as written and with links resolved.
 */
#include "Platform/System/Trash.hpp"

#include "Platform/System/SystemError.hpp"
#include "Platform/System/Volumes.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace Platform {

namespace {

struct TrashEntry {
    std::string filePath;
    timespec infoTime{};
};

// Strictly newer: nanoseconds decide only within the same second, and equal times answer false, so
// the entry found first is kept.
bool newer(const timespec &a, const timespec &b)
{
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The "Path=" of a .trashinfo file, URI-unescaped; empty when missing.
std::string originalPathOf(const fs::path &infoFile)
{
    std::ifstream in(infoFile);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Path=", 0) != 0)
            continue;
        // Null for malformed escapes; the empty path that follows makes the caller skip the entry.
        char *unescaped = g_uri_unescape_string(line.c_str() + 5, nullptr);
        std::string path = unescaped ? unescaped : "";
        g_free(unescaped);
        return path;
    }
    return {};
}

// The newest item of the trash folder that came from originalPath. Names in the Trash get
// numbered on clashes, so the item is found through its info file, not its own name.
std::optional<TrashEntry> newestEntry(const fs::path &trashFolder, const fs::path &topDir,
                                      const fs::path &originalPath)
{
    std::error_code ec;
    // A trash folder that does not exist is normal, for instance on a volume where nothing was
    // trashed, and simply gives no entry.
    fs::directory_iterator it(trashFolder / "info", ec);
    if (ec)
        return std::nullopt;
    std::optional<TrashEntry> exact, sameName;
    for (const auto &item : it) {
        const fs::path infoFile = item.path();
        if (infoFile.extension() != ".trashinfo")
            continue;
        fs::path recorded = originalPathOf(infoFile);
        if (recorded.empty() || recorded.filename() != originalPath.filename())
            continue;
        // Volume trash folders may record paths relative to the top of the volume: "docs/a.txt"
        // under "/media/usb" becomes "/media/usb/docs/a.txt".
        if (recorded.is_relative())
            recorded = topDir / recorded;
        struct stat st, fileStat;
        // Removing only the last extension gives the stored name: "a.2.txt.trashinfo" belongs to
        // "files/a.2.txt". An info file without its item is skipped, and lstat lets a trashed link
        // count even when its target is gone.
        const fs::path file = trashFolder / "files" / infoFile.stem();
        if (lstat(infoFile.c_str(), &st) != 0 || lstat(file.c_str(), &fileStat) != 0)
            continue;
        TrashEntry entry{file.string(), st.st_mtim};
        // The recorded path may spell the same place differently, for example through a link. Such
        // entries with an equal last name are kept apart and used only when no exact match exists,
        // even if they are newer.
        auto &slot = recorded.lexically_normal() == originalPath ? exact : sameName;
        if (!slot || newer(entry.infoTime, slot->infoTime))
            slot = entry;
    }
    return exact ? exact : sameName;
}

std::optional<std::string> locateTrashed(const std::string &originalPath)
{
    const fs::path original = fs::path(originalPath).lexically_normal();
    // Each trash folder is paired with the folder its relative paths start from. A volume can use
    // a shared ".Trash" with a folder per user, or a ".Trash-1000" for user 1000, so both are
    // searched.
    std::vector<std::pair<fs::path, fs::path>> candidates{{Trash::homeTrashFolder(), "/"}};
    if (const auto mount = Volumes::mountOf(original.parent_path().string())) {
        const fs::path top = mount->mountPoint;
        const std::string uid = std::to_string(getuid());
        candidates.emplace_back(top / ".Trash" / uid, top);
        candidates.emplace_back(top / (".Trash-" + uid), top);
    }
    std::optional<TrashEntry> best;
    for (const auto &[folder, top] : candidates) {
        auto entry = newestEntry(folder, top, original);
        if (entry && (!best || newer(entry->infoTime, best->infoTime)))
            best = entry;
    }
    if (!best)
        return std::nullopt;
    return best->filePath;
}

// Compares whole components, so "/t/files2" is not inside "/t/files", as a text prefix test would
// claim. The folder itself counts as inside.
bool isInside(const fs::path &path, const fs::path &folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

// Looks for the pattern at any depth, without asking for mount points: for user 1000 both
// "/media/usb/.Trash-1000/files/a" and "/media/usb/.Trash/1000/files/a" match. Trash folders of
// other users do not.
bool isInVolumeTrash(const fs::path &path)
{
    const std::string uid = std::to_string(getuid());
    const std::vector<fs::path> parts(path.begin(), path.end());
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == ".Trash-" + uid && parts[i + 1] == "files")
            return true;
        if (parts[i] == ".Trash" && i + 2 < parts.size() && parts[i + 1] == uid && parts[i + 2] == "files")
            return true;
    }
    return false;
}

} // namespace

std::string Trash::homeTrashFolder()
{
    return (fs::path(g_get_user_data_dir()) / "Trash").string();
}

// Resolves links in the folder part and keeps the last name, so trashing a link moves the link and
// not its target. On failure errno tells why, and trashItem builds its error from it.
std::optional<std::string> Trash::resolvedItemPath(const std::string &path)
{
    if (path.empty()) {
        // No system call has run at this point, so errno is set by hand.
        errno = ENOENT;
        return std::nullopt;
    }
    std::string text = path;
    // With a trailing slash the last name would be empty and "dir/link/" would be taken for the
    // folder behind the link. A lone "/" is kept.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path item(text);
    const std::string name = item.filename().string();
    // "." and ".." end at a folder, which the kernel reaches through whatever links lie
    // before them; any other last name is the item itself, not what it may link to.
    const bool folderItself = name.empty() || name == "." || name == "..";
    const fs::path folder = folderItself ? item : item.has_parent_path() ? item.parent_path() : fs::path(".");
    // Needs an existing folder. With a null buffer the result is allocated by malloc, hence the
    // free below.
    char *real = realpath(folder.c_str(), nullptr);
    if (!real)
        return std::nullopt;
    fs::path resolved(real);
    free(real);
    if (!folderItself)
        resolved /= name;
    struct stat info {};
    // Checks that the item itself exists; a link whose target is missing passes.
    if (lstat(resolved.c_str(), &info) != 0)
        return std::nullopt;
    return resolved.string();
}

bool Trash::trashItem(const std::string &requested, std::optional<std::string> *trashedPath, Error *error)
{
    // Cleared first, so a failure does not leave the path of an earlier call behind.
    if (trashedPath)
        trashedPath->reset();
    if (requested.empty()) {
        SystemError::report(error,
                            Error{domain, G_IO_ERROR_INVALID_ARGUMENT, "No item to move to the Trash", {}});
        return false;
    }
    // GIO drops ".." as text: "Documents/link/.." would name Documents.
    const auto resolved = resolvedItemPath(requested);
    if (!resolved) {
        SystemError::report(
            error,
            SystemError::fromErrno(domain, errno, "Cannot move " + requested + " to the Trash", requested));
        return false;
    }
    const std::string &path = *resolved;
    GFile *file = g_file_new_for_path(path.c_str());
    char *absolute = g_file_get_path(file);
    const std::string originalPath = absolute ? absolute : path;
    g_free(absolute);
    GError *gerror = nullptr;
    const bool trashed = g_file_trash(file, nullptr, &gerror);
    g_object_unref(file);
    if (!trashed) {
        SystemError::report(
            error, SystemError::fromGError(domain, gerror, "Cannot move " + path + " to the Trash", path));
        g_clear_error(&gerror);
        return false;
    }
    // GIO does not report the new place, so it is searched for afterwards. The move has succeeded
    // either way: the path can be empty while the method returns true.
    if (trashedPath)
        *trashedPath = locateTrashed(originalPath);
    return true;
}

bool Trash::isInTrash(const std::string &path)
{
    if (path.empty())
        return false;
    std::error_code ec;
    // Relative paths start from the working folder, and ".." is removed as text; the item need not
    // exist.
    const fs::path lexical = fs::absolute(path, ec).lexically_normal();
    if (ec)
        return false;
    // Both forms are tested: the written one finds a link that lies in the Trash but points
    // elsewhere, the resolved one finds a path that leads into the Trash through a link. If
    // resolving fails this form is empty and the loop skips it.
    const fs::path resolved = fs::weakly_canonical(lexical, ec);
    const fs::path homeFiles = fs::path(homeTrashFolder()) / "files";
    // The home Trash may itself be reached through a link, so its resolved place is compared as
    // well.
    const fs::path homeFilesResolved = fs::weakly_canonical(homeFiles, ec);
    for (const fs::path &form : {lexical, resolved}) {
        if (form.empty())
            continue;
        if (isInside(form, homeFiles) || (!homeFilesResolved.empty() && isInside(form, homeFilesResolved)) ||
            isInVolumeTrash(form))
            return true;
    }
    return false;
}

} // namespace Platform
