/*
 * Walks a tree with a heap-held stack of open folders instead of recursion. Both forms of run end
 * in one loop: meet looks at an entry, lets the subclass judge it and pushes a level for a folder
 * to enter, and leaveFolder pops a level once its names are used up. The parent's mount id, taken
 * at the start, decides what belongs to the walk. fail and keep mark the innermost open folder as
 * not whole, and leaveFolder hands that mark upward.
 */
#include "Platform/System/TreeWalk.hpp"

#include "Platform/System/MountId.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <utility>

namespace fs = std::filesystem;

namespace Platform {

TreeWalk::Outcome TreeWalk::run(int parent, const std::string &name, const fs::path &shownAs)
{
    outcome_ = {};
    levels_.clear();
    stopped_ = false;
    // The name must be a single component, since it is used relative to the parent's descriptor:
    // "a/b" or ".." would lead elsewhere.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        outcome_.error = EINVAL;
        outcome_.failedAt = shownAs;
        return std::move(outcome_);
    }
    parent_ = parent;
    top_ = shownAs;
    if (!MountId::look(parent, "", home_)) {
        outcome_.error = errno;
        outcome_.failedAt = shownAs;
        return std::move(outcome_);
    }
    meet(parent, name, top_);
    while (!levels_.empty() && !stopped_) {
        Level &level = levels_.back();
        if (level.left.empty()) {
            leaveFolder();
            continue;
        }
        // Taken out by value, because meet may push a level and so move the vector's elements.
        const std::string next = std::move(level.left.back());
        level.left.pop_back();
        meet(level.folder.get(), next, level.shown);
    }
    levels_.clear(); // every folder still open closes, also after a stop
    return std::move(outcome_);
}

TreeWalk::Outcome TreeWalk::run(const fs::path &path)
{
    std::string text = path.string();
    // "a/b//" becomes "a/b"; with the slashes left on, the last name would be empty and refused
    // with EINVAL, as it is for "/" itself.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    const fs::path item(text);
    const fs::path folder = item.has_parent_path() ? item.parent_path() : fs::path(".");
    const RootTree::Descriptor parent(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent) {
        Outcome outcome;
        // A missing folder on the way means a missing item, so the outcome stays empty.
        if (errno != ENOENT && errno != ENOTDIR) {
            outcome.error = errno;
            outcome.failedAt = folder;
        }
        return outcome;
    }
    return run(parent.get(), item.filename().string(), item);
}

void TreeWalk::leave(const Entry &, int, bool) {}

void TreeWalk::cannotOpen(const Entry &, int error)
{
    fail(error);
}

void TreeWalk::fail(int error)
{
    if (!outcome_.error) {
        outcome_.error = error;
        if (current_)
            outcome_.failedAt = current_->path();
    }
    // The last level is the holder of the current entry, both in meet and in leaveFolder, which
    // pops first.
    if (!levels_.empty())
        levels_.back().whole = false;
}

void TreeWalk::keep(const fs::path &mount)
{
    outcome_.keptMounts.push_back(mount);
    if (!levels_.empty())
        levels_.back().whole = false;
}

void TreeWalk::meet(int folder, const std::string &name, const fs::path &shownFrom)
{
    struct statx info {};
    const Entry entry{folder, name, info, static_cast<int>(levels_.size()), shownFrom};
    current_ = &entry;
    const bool seen = MountId::look(folder, name, info);
    if (!seen || info.stx_mnt_id != home_.stx_mnt_id) {
        if (seen)
            keep(entry.path());
        else if (errno != ENOENT) // gone meanwhile: nothing to do
            fail(errno);
        current_ = nullptr;
        return;
    }
    const Step step = visit(entry);
    if (step == Step::Stop)
        stop();
    if (step != Step::Enter || stopped_ || !S_ISDIR(info.stx_mode)) {
        current_ = nullptr;
        return;
    }
    Level level;
    level.folder = RootTree::Descriptor(openat(folder, name.c_str(), RootTree::folderFlags));
    if (!level.folder) {
        cannotOpen(entry, errno);
    } else if (!MountId::look(level.folder.get(), "", level.info)) {
        fail(errno);
    } else if (level.info.stx_mnt_id != home_.stx_mnt_id) {
        // Looked at again as opened: a mount put there since the first look is not entered.
        keep(entry.path());
    } else if (auto names = RootTree::namesIn(level.folder.get())) {
        // Sorted descending because names are taken from the back: c, b, a is visited as a, b, c.
        std::sort(names->begin(), names->end(), std::greater<>());
        level.name = name;
        level.shown = entry.path();
        level.left = std::move(*names);
        levels_.push_back(std::move(level));
    } else {
        fail(errno); // it stays, and so does what holds it
    }
    current_ = nullptr;
}

void TreeWalk::leaveFolder()
{
    // Moved out before the pop, so the folder's descriptor stays open through leave.
    Level done = std::move(levels_.back());
    levels_.pop_back();
    if (!done.whole && !levels_.empty())
        levels_.back().whole = false;
    const int holder = levels_.empty() ? parent_ : levels_.back().folder.get();
    const Entry entry{holder, done.name, done.info, static_cast<int>(levels_.size()),
                      levels_.empty() ? top_ : levels_.back().shown};
    current_ = &entry;
    leave(entry, done.folder.get(), done.whole);
    current_ = nullptr;
}

} // namespace Platform
