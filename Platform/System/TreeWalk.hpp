#pragma once
// Walks a tree by descriptor, one folder at a time, as every walk here that changes or deletes
// does. Each folder is opened from the one that holds it, never through a link, and looked at
// again as opened; whatever lies on another mount (told by its mount id, so a bind mount of the
// same disk too) is noted and neither visited nor entered. What a walk does to each entry is
// its own: it acts by the holding folder's descriptor and the entry's name (unlinkat,
// fchmodat without following), or on the descriptor of an open folder.

#include "Platform/System/RootTree.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Platform {

class TreeWalk {
  public:
    struct Entry {
        int folder;               // the open folder that holds it
        const std::string &name;  // its name there
        const struct statx &info; // what it is, not followed
        int depth;                // 0 for the walk's top
        // The top's path as the walk was given it, else the shown path of the holding folder.
        const std::filesystem::path &shownFrom;

        // The entry as shown: the top's path, then the names below it.
        std::filesystem::path path() const { return depth == 0 ? shownFrom : shownFrom / name; }
        // A path through the holding folder's descriptor that leads to this entry alone, for
        // calls that take nothing else; given to one that does not follow its last component.
        std::string pathByDescriptor() const
        {
            return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
        }
    };

    enum class Step { Enter, Pass, Stop };

    struct Outcome {
        // The mounts met, each as shown, with everything on them left as it was.
        std::vector<std::filesystem::path> keptMounts;
        // errno of the first entry that failed, and that entry; 0 when none did.
        int error = 0;
        std::filesystem::path failedAt;

        bool complete() const { return error == 0 && keptMounts.empty(); }
    };

    virtual ~TreeWalk() = default;

    // Walks the entry `name` of the open folder `parent`, shown as `shownAs`. The walk's mount
    // is the parent's: a top that is itself a mount is kept.
    Outcome run(int parent, const std::string &name, const std::filesystem::path &shownAs);
    // The same for a path: the folders on the way are followed as any path is, the item itself
    // never. A missing item is nothing to walk.
    Outcome run(const std::filesystem::path &path);

  protected:
    // Every entry on the walk's mount, the top first, a folder before its contents, names in
    // order. A folder answered Enter is opened and walked, then left; Stop ends the walk.
    virtual Step visit(const Entry &entry) = 0;
    // A folder after its contents, still open as `opened`; `whole` when nothing below it stayed
    // (no mount kept, nothing failed).
    virtual void leave(const Entry &entry, int opened, bool whole);
    // A folder answered Enter that cannot be opened (errno `error`); a failure unless the walk
    // makes more of it.
    virtual void cannotOpen(const Entry &entry, int error);

    // The entry being visited or left failed with errno `error`: the folders that hold it are
    // not whole.
    void fail(int error);
    // Ends the walk once the current entry is done.
    void stop() { stopped_ = true; }

  private:
    struct Level {
        RootTree::Descriptor folder;
        std::string name;
        struct statx info {};
        std::filesystem::path shown;
        std::vector<std::string> left; // the names still to visit, the next one last
        bool whole = true;
    };

    void meet(int folder, const std::string &name, const std::filesystem::path &shownFrom);
    void leaveFolder();
    void keep(const std::filesystem::path &mount);

    int parent_ = -1;
    std::filesystem::path top_;
    struct statx home_ {};
    std::vector<Level> levels_; // on the heap: no depth of tree exhausts the stack
    const Entry *current_ = nullptr;
    bool stopped_ = false;
    Outcome outcome_;
};

// A walk into every folder that hands each entry, the top first, to `visit`, and each folder
// after its contents, still open as `opened`, to `leave`.
class EveryEntryWalk final : public TreeWalk {
  public:
    using Visit = std::function<void(const Entry &entry)>;
    using Leave = std::function<void(const Entry &entry, int opened)>;

    explicit EveryEntryWalk(Visit visit, Leave leave = {})
        : visit_(std::move(visit)), leave_(std::move(leave))
    {
    }

  private:
    Step visit(const Entry &entry) override
    {
        visit_(entry);
        return Step::Enter;
    }
    void leave(const Entry &entry, int opened, bool) override
    {
        if (leave_)
            leave_(entry, opened);
    }

    Visit visit_;
    Leave leave_;
};

} // namespace Platform
