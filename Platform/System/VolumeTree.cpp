#include "Platform/System/VolumeTree.hpp"

#include "Platform/System/TreeRemoval.hpp"

#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace Platform {

namespace {

constexpr auto walkOptions = fs::directory_options::skip_permission_denied;

} // namespace

std::size_t VolumeTree::removeEscapes(const fs::path &root)
{
    std::error_code ec;
    std::vector<fs::path> strays;
    std::map<std::pair<dev_t, ino_t>, std::pair<nlink_t, std::vector<fs::path>>> linked;
    for (fs::recursive_directory_iterator it(root, walkOptions, ec), end; !ec && it != end;
         it.increment(ec)) {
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
        chmod(path.c_str(), info.st_mode & 0555); // set-id and sticky bits go too
    }
}

bool VolumeTree::removeTree(const fs::path &root)
{
    return TreeRemoval::remove(root, {.unlockFolders = true}).complete();
}

bool VolumeTree::removeLinksLeaving(const fs::path &root, const fs::path &item)
{
    std::vector<fs::path> leaving;
    auto judge = [&](const fs::path &path) {
        std::error_code ignored;
        if (fs::is_symlink(fs::symlink_status(path, ignored)) && !resolveBeneath(root, path))
            leaving.push_back(path);
    };
    judge(item);
    std::error_code ec;
    const bool folder = fs::is_directory(fs::symlink_status(item, ec));
    ec.clear();
    if (folder)
        for (fs::recursive_directory_iterator it(item, walkOptions, ec), end; !ec && it != end; it.increment(ec))
            judge(it->path());
    bool removed = !ec;
    for (const auto &link : leaving)
        removed = unlink(link.c_str()) == 0 && removed;
    return removed;
}

std::optional<fs::path> VolumeTree::firstLinkLeaving(const fs::path &root)
{
    // A link's text alone cannot tell: "s -> ." makes "s/s/../.." climb, so each one is
    // followed through the real tree with root as its top.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec))
            continue;
        const fs::path relative = it->path().lexically_relative(root);
        if (!resolveBeneath(root, relative))
            return relative;
    }
    if (ec)
        return fs::path("(the folder cannot be read: " + ec.message() + ")");
    return std::nullopt;
}

std::optional<fs::path> VolumeTree::resolveBeneath(const fs::path &root, const fs::path &path)
{
    Reach reached = Reach::Inside;
    return walkBeneath(root, path, reached);
}

VolumeTree::Reach VolumeTree::reach(const fs::path &root, const fs::path &path)
{
    Reach reached = Reach::Inside;
    walkBeneath(root, path, reached);
    return reached;
}

std::optional<fs::path> VolumeTree::walkBeneath(const fs::path &root, const fs::path &path, Reach &reached)
{
    const auto stop = [&reached](Reach why) {
        reached = why;
        return std::optional<fs::path>();
    };
    fs::path relative = path;
    if (path.is_absolute()) {
        relative = path.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == "..")
            return stop(Reach::Leaves);
    }
    // Components still to walk, the next one last.
    std::vector<fs::path> pending;
    auto push = [&](const fs::path &text) {
        std::vector<fs::path> parts(text.begin(), text.end());
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            if (!it->empty() && *it != ".")
                pending.push_back(*it);
    };
    push(relative);
    std::vector<fs::path> resolved; // the components reached, each a real folder but the last
    int links = 0;
    while (!pending.empty()) {
        const auto part = pending.back();
        pending.pop_back();
        if (part == "..") {
            if (resolved.empty())
                return stop(Reach::Leaves); // above root
            resolved.pop_back();
            continue;
        }
        fs::path here = root;
        for (const auto &component : resolved)
            here /= component;
        here /= part;
        struct stat info {};
        if (lstat(here.c_str(), &info) != 0)
            return stop(Reach::Stops);
        if (!S_ISLNK(info.st_mode)) {
            resolved.push_back(part);
            continue;
        }
        if (++links > 40)
            return stop(Reach::Stops); // as the kernel's ELOOP
        std::error_code error;
        const auto target = fs::read_symlink(here, error);
        if (error || target.empty())
            return stop(Reach::Stops);
        if (target.is_absolute())
            return stop(Reach::Leaves);
        push(target);
    }
    fs::path answer;
    for (const auto &component : resolved)
        answer /= component;
    return answer.empty() ? fs::path(".") : answer;
}

} // namespace Platform
