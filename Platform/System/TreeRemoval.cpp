#include "Platform/System/TreeRemoval.hpp"

#include "Platform/System/RootTree.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace Platform::TreeRemoval {

namespace {

using RootTree::Descriptor;

// What an entry is, not followed; with an empty name, what the open folder is.
bool look(int folder, const std::string &name, struct statx &info)
{
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    return statx(folder, name.c_str(), flags, STATX_TYPE | STATX_MODE | STATX_UID | STATX_MNT_ID, &info) == 0;
}

// A bind mount of the same disk shares its device: only the mount's own number, or the
// kernel's word that the entry is a mount's top, tells it apart.
bool onAnotherMount(const struct statx &info, const struct statx &home)
{
    if (info.stx_dev_major != home.stx_dev_major || info.stx_dev_minor != home.stx_dev_minor)
        return true;
    if ((info.stx_mask & STATX_MNT_ID) && (home.stx_mask & STATX_MNT_ID) &&
        info.stx_mnt_id != home.stx_mnt_id)
        return true;
    return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (info.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

class Removal {
  public:
    Removal(int parent, std::filesystem::path shownAs, Options options)
        : parent_(parent), shownAs_(std::move(shownAs)), options_(options)
    {
    }

    Outcome run(const std::string &name)
    {
        if (!look(parent_, "", home_)) {
            outcome_.error = errno;
            return std::move(outcome_);
        }
        removeOrEnter(parent_, name);
        while (!levels_.empty()) {
            Level &level = levels_.back();
            if (level.left.empty()) {
                leave();
                continue;
            }
            const std::string next = std::move(level.left.back());
            level.left.pop_back();
            removeOrEnter(level.folder.get(), next);
        }
        return std::move(outcome_);
    }

  private:
    // The folders being emptied, from the top: each open, with the names still in it. Kept
    // on the heap, so no depth of tree can exhaust the stack.
    struct Level {
        Descriptor folder;
        std::string name;
        std::vector<std::string> left;
        bool keeps = false; // something below stays, so the folder does too
    };

    void fail(int number)
    {
        if (!outcome_.error)
            outcome_.error = number;
        if (!levels_.empty())
            levels_.back().keeps = true;
    }

    void keep(const std::string &name)
    {
        std::filesystem::path shown = shownAs_;
        for (std::size_t i = 1; i < levels_.size(); ++i)
            shown /= levels_[i].name;
        if (!levels_.empty())
            shown /= name;
        outcome_.keptMounts.push_back(std::move(shown));
        if (!levels_.empty())
            levels_.back().keeps = true;
    }

    void removeOrEnter(int folder, const std::string &name)
    {
        struct statx info {};
        if (!look(folder, name, info)) {
            if (errno != ENOENT)
                fail(errno);
            return;
        }
        if (onAnotherMount(info, home_)) {
            keep(name);
            return;
        }
        if (!S_ISDIR(info.stx_mode)) {
            if (unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
                fail(errno);
            return;
        }
        if (options_.unlockFolders && info.stx_uid == geteuid() && (info.stx_mode & S_IRWXU) != S_IRWXU)
            fchmodat(folder, name.c_str(), (info.stx_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        Descriptor opened(openat(folder, name.c_str(), RootTree::folderFlags));
        if (!opened) {
            // Nothing in it can be listed: it goes only when empty. What kept it from being
            // listed (no descriptor left for a tree deeper than the process may open) is the
            // cause to tell, not that it was not empty.
            const int cannotOpen = errno;
            if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                fail(errno == ENOTEMPTY || errno == EEXIST ? cannotOpen : errno);
            return;
        }
        // Looked at again as opened: a mount put there since the first look is not entered.
        struct statx entered {};
        if (!look(opened.get(), "", entered) || onAnotherMount(entered, home_)) {
            keep(name);
            return;
        }
        auto names = RootTree::namesIn(opened.get());
        if (!names) {
            fail(errno); // it stays, and so does what holds it
            return;
        }
        levels_.push_back({std::move(opened), name, std::move(*names)});
    }

    void leave()
    {
        Level done = std::move(levels_.back());
        levels_.pop_back();
        if (done.keeps) {
            if (!levels_.empty())
                levels_.back().keeps = true;
            return;
        }
        const int holder = levels_.empty() ? parent_ : levels_.back().folder.get();
        if (unlinkat(holder, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail(errno);
    }

    int parent_;
    std::filesystem::path shownAs_;
    Options options_;
    struct statx home_ {};
    std::vector<Level> levels_;
    Outcome outcome_;
};

} // namespace

Outcome removeAt(int parent, const std::string &name, const std::filesystem::path &shownAs, Options options)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        Outcome refused;
        refused.error = EINVAL;
        return refused;
    }
    return Removal(parent, shownAs, options).run(name);
}

Outcome remove(const std::filesystem::path &path, Options options)
{
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const std::filesystem::path item(text);
    const std::filesystem::path folder =
        item.has_parent_path() ? item.parent_path() : std::filesystem::path(".");
    // The folders on the way are followed as any path is; the item itself never is.
    const Descriptor parent(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        Outcome outcome;
        if (errno != ENOENT && errno != ENOTDIR)
            outcome.error = errno;
        return outcome;
    }
    return removeAt(parent.get(), item.filename().string(), item, options);
}

} // namespace Platform::TreeRemoval
