#include "Platform/System/VolumeTree.hpp"

#include <sys/stat.h>

#include <map>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace Platform {

namespace {

constexpr auto walkOptions = fs::directory_options::skip_permission_denied;

// Folders that lack the owner's search or read bit cannot be walked; add them first.
void openFolder(const fs::path &folder)
{
    struct stat info {};
    if (lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        chmod(folder.c_str(), (info.st_mode & 07777) | S_IRWXU);
}

} // namespace

std::size_t VolumeTree::removeEscapes(const fs::path &root)
{
    std::error_code ec;
    std::vector<fs::path> strays;
    std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, std::vector<fs::path>>> linked;
    for (fs::recursive_directory_iterator it(root, walkOptions, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_nlink > 1) {
            auto &slot = linked[{info.st_dev, info.st_ino}];
            slot.first = info.st_nlink;
            slot.second.push_back(it->path());
        } else if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode)) {
            strays.push_back(it->path());
        }
    }
    // A file with more links than the folder holds shares its data with a file elsewhere:
    // locking it read-only or deleting the volume would reach that file too.
    for (auto &[inode, links] : linked)
        if (links.second.size() < links.first)
            strays.insert(strays.end(), links.second.begin(), links.second.end());
    for (const auto &path : strays)
        fs::remove(path, ec);
    return strays.size();
}

void VolumeTree::makeReadOnly(const fs::path &root)
{
    std::error_code ec;
    std::vector<fs::path> items;
    for (fs::recursive_directory_iterator it(root, walkOptions, ec), end; !ec && it != end; it.increment(ec))
        items.push_back(it->path());
    items.push_back(root);
    for (const auto &path : items) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        chmod(path.c_str(), info.st_mode & 07555);
    }
}

bool VolumeTree::removeTree(const fs::path &root)
{
    std::error_code ec;
    openFolder(root);
    for (fs::recursive_directory_iterator it(root, walkOptions, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            openFolder(it->path());
    }
    ec.clear();
    fs::remove_all(root, ec);
    return !ec && !fs::exists(fs::symlink_status(root));
}

} // namespace Platform
