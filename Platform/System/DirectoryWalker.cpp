/*
 * Walks a tree by recursion, with one Walk object carrying the three callbacks down through the
 * levels. For each folder the names are read in full, then each child gets a kind, is visited, and
 * is entered if it is a directory and the visitor said Continue. A false from any level passes
 * straight up and ends the walk.
 */
#include "Platform/System/DirectoryWalker.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace Platform {

namespace {

using Kind = DirectoryWalker::Kind;

// Tells links apart because its caller uses lstat; with stat a link would show the kind of its
// target.
Kind kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return Kind::Directory;
    if (S_ISREG(mode))
        return Kind::File;
    if (S_ISLNK(mode))
        return Kind::SymbolicLink;
    return Kind::Other;
}

struct Child {
    std::string name;
    unsigned char type;
};

// Reads the folder's names first and closes it before descending, so a deep tree does
// not hold one open descriptor per level.
bool readChildren(const std::string &folder, std::vector<Child> &children, int &errnoValue)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir) {
        errnoValue = errno;
        return false;
    }
    while (true) {
        // readdir returns null both at the end and on an error, and errno alone tells them apart,
        // so it is cleared before each call.
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry)
            break;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        children.push_back({entry->d_name, entry->d_type});
    }
    // Saved before closedir can change it. Names read before an error stay in children.
    errnoValue = errno;
    closedir(dir);
    return errnoValue == 0;
}

struct Walk {
    const DirectoryWalker::Visitor &visit;
    const DirectoryWalker::ErrorHandler &onError;
    const DirectoryWalker::LeaveHandler &onLeave;

    // false: stop everything
    bool folder(const std::string &path, int depth)
    {
        std::vector<Child> children;
        int errnoValue = 0;
        if (!readChildren(path, children, errnoValue)) {
            // Without an error handler an unreadable folder is passed over. The root, at depth 1,
            // ends the walk with false whatever the handler answers.
            const bool goOn = onError ? onError(path, errnoValue) : true;
            if (!goOn || depth == 1)
                return false;
            // A folder that failed halfway is still walked with the names it gave.
            if (children.empty())
                return true;
        }
        for (const Child &child : children) {
            const std::string childPath = DirectoryWalker::childPath(path, child.name.c_str());
            Kind kind;
            switch (child.type) {
            case DT_DIR:
                kind = Kind::Directory;
                break;
            case DT_REG:
                kind = Kind::File;
                break;
            case DT_LNK:
                kind = Kind::SymbolicLink;
                break;
            case DT_UNKNOWN: {
                struct stat st;
                // lstat keeps a link from being followed. The continue belongs to the for loop, so
                // a vanished entry is neither visited nor reported.
                if (lstat(childPath.c_str(), &st) != 0)
                    continue; // vanished meanwhile
                kind = kindOfMode(st.st_mode);
                break;
            }
            default:
                kind = Kind::Other;
                break;
            }
            // Entry refers to childPath, which ends with this pass of the loop, so a visitor that
            // keeps the path must copy it.
            const auto action = visit(DirectoryWalker::Entry{childPath, kind, depth});
            if (action == DirectoryWalker::Action::Stop)
                return false;
            // SkipChildren leaves out both the descent and the onLeave call for that folder.
            if (kind == Kind::Directory && action == DirectoryWalker::Action::Continue) {
                if (!folder(childPath, depth + 1))
                    return false;
                if (onLeave)
                    onLeave(childPath);
            }
        }
        return true;
    }
};

} // namespace

std::string DirectoryWalker::childPath(const std::string &folder, const char *name)
{
    std::string path = folder;
    // "/" and "etc" give "/etc", and "/usr" and "lib" give "/usr/lib". An empty folder counts as
    // the root.
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

bool DirectoryWalker::walk(const std::string &root, const Visitor &visit, const ErrorHandler &onError,
                           const LeaveHandler &onLeave)
{
    Walk walk{visit, onError, onLeave};
    return walk.folder(root, 1);
}

} // namespace Platform
