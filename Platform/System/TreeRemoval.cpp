#include "Platform/System/TreeRemoval.hpp"

#include "Platform/System/TreeWalk.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::TreeRemoval {

namespace {

class Removal final : public TreeWalk {
  public:
    explicit Removal(Options options) : options_(options) {}

  private:
    Step visit(const Entry &entry) override
    {
        const mode_t mode = entry.info.stx_mode;
        if (!S_ISDIR(mode)) {
            if (unlinkat(entry.folder, entry.name.c_str(), 0) != 0 && errno != ENOENT)
                fail(errno);
            return Step::Pass;
        }
        if (options_.unlockFolders && entry.info.stx_uid == geteuid() && (mode & S_IRWXU) != S_IRWXU)
            fchmodat(entry.folder, entry.name.c_str(), (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        return Step::Enter;
    }

    void cannotOpen(const Entry &entry, int error) override
    {
        // Nothing in it can be listed: it goes only when empty. What kept it from being
        // listed (no descriptor left for a tree deeper than the process may open) is the
        // cause to tell, not that it was not empty.
        if (unlinkat(entry.folder, entry.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail(errno == ENOTEMPTY || errno == EEXIST ? error : errno);
    }

    void leave(const Entry &entry, int, bool whole) override
    {
        // A folder that holds what stays, stays too.
        if (whole && unlinkat(entry.folder, entry.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail(errno);
    }

    Options options_;
};

} // namespace

Outcome removeAt(int parent, const std::string &name, const std::filesystem::path &shownAs, Options options)
{
    return Removal(options).run(parent, name, shownAs);
}

Outcome remove(const std::filesystem::path &path, Options options)
{
    return Removal(options).run(path);
}

} // namespace Platform::TreeRemoval
