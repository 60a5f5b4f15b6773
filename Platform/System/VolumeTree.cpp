#include "Platform/System/VolumeTree.hpp"

#include "Platform/System/TreeRemoval.hpp"

#include <cstdint>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace Platform {

std::size_t VolumeTree::removeEscapes(const fs::path &root)
{
    using Inode = std::pair<std::pair<unsigned, unsigned>, std::uint64_t>;
    const auto inodeOf = [](const struct statx &info) {
        return Inode{{info.stx_dev_major, info.stx_dev_minor}, info.stx_ino};
    };
    // Every name of each file with more than one, counted over the whole tree before any goes.
    std::map<Inode, std::uint32_t> namesInside;
    EveryEntryWalk([&](const TreeWalk::Entry &entry) {
        if (S_ISREG(entry.info.stx_mode) && entry.info.stx_nlink > 1)
            ++namesInside[inodeOf(entry.info)];
    }).run(root);
    // A file with more links than the folder holds shares its data with a file elsewhere:
    // locking it read-only or deleting the volume would reach that file too.
    std::size_t removed = 0;
    EveryEntryWalk([&](const TreeWalk::Entry &entry) {
        const auto mode = entry.info.stx_mode;
        const bool stray = !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
        const bool shared = S_ISREG(mode) && entry.info.stx_nlink > 1 &&
                            namesInside[inodeOf(entry.info)] < entry.info.stx_nlink;
        if ((stray || shared) && entry.depth > 0 && unlinkat(entry.folder, entry.name.c_str(), 0) == 0)
            ++removed;
    }).run(root);
    return removed;
}

TreeWalk::Outcome VolumeTree::makeReadOnly(const fs::path &root)
{
    // Folders after their contents; set-id and sticky bits go too.
    return EveryEntryWalk(
               [](const TreeWalk::Entry &entry) {
                   if (!S_ISDIR(entry.info.stx_mode) && !S_ISLNK(entry.info.stx_mode))
                       fchmodat(entry.folder, entry.name.c_str(), entry.info.stx_mode & 0555,
                                AT_SYMLINK_NOFOLLOW);
               },
               [](const TreeWalk::Entry &entry, int opened) { fchmod(opened, entry.info.stx_mode & 0555); })
        .run(root);
}

bool VolumeTree::removeTree(const fs::path &root)
{
    return TreeRemoval::remove(root, {.unlockFolders = true}).complete();
}

bool VolumeTree::removeLinksLeaving(const fs::path &root, const fs::path &item)
{
    // Judged all before any goes: a link gone could change where another leads.
    std::set<fs::path> leaving;
    const auto judged = EveryEntryWalk([&](const TreeWalk::Entry &entry) {
                            if (S_ISLNK(entry.info.stx_mode) && !resolveBeneath(root, entry.path()))
                                leaving.insert(entry.path());
                        }).run(item);
    bool removed = judged.error == 0;
    EveryEntryWalk([&](const TreeWalk::Entry &entry) {
        if (S_ISLNK(entry.info.stx_mode) && leaving.count(entry.path()) &&
            unlinkat(entry.folder, entry.name.c_str(), 0) != 0)
            removed = false;
    }).run(item);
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
