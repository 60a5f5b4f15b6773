/*
 * Copies, re-owns, lists and swaps folder trees by working from open folder descriptors and single
 * names rather than from whole paths. A copy reads its source through CallerFileAccess and writes
 * with the process's own rights, while one budget passed by reference shrinks across the whole
 * recursion. Failures come back as false with a sentence in `why`, or as an empty result or false
 * with errno set. Nothing is rolled back when a copy or settle fails, so callers work inside a
 * folder from makeHiddenFolder and remove it themselves.
 */
#include "Platform/System/RootTree.hpp"

#include "Platform/System/CallerFileAccess.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <random>
#include <unistd.h>

namespace Platform::RootTree {

namespace {

// Shared by makeHiddenFolder and isHiddenFolderName: if the two disagreed, the folders of an
// interrupted run would no longer be recognised.
constexpr std::size_t hiddenSuffixLength = 8;
// What each copied entry takes on disk besides its bytes (a folder takes a block, any entry an
// inode): charged to the budget, so that countless empty files or folders cannot pass it.
constexpr std::uint64_t entryBytes = 4096;

std::string reason()
{
    return std::strerror(errno);
}

std::string quoted(const std::string &name)
{
    return "\u201c" + name + "\u201d";
}

// Depth counts from 0 at the top folder, so a folder at maximumDepth is still copied and one below
// it ends the copy.
bool copyTree(int from, int to, const CallerFileAccess &caller, std::uint64_t &budget, std::string &why,
              int depth)
{
    if (depth > maximumDepth) {
        why = "The bundle is nested too deeply";
        return false;
    }
    const auto names = namesIn(from);
    if (!names) {
        why = "Cannot list a folder: " + reason();
        return false;
    }
    for (const std::string &name : *names) {
        if (budget < entryBytes) {
            why = "The copy would take more than the bytes it may (at " + quoted(name) + ")";
            return false;
        }
        // A 10-byte file costs 4096 here and 10 in copyFile, 4106 in all. With exactly 4096 left
        // an empty file still fits, and the next entry is refused.
        budget -= entryBytes;
        struct stat info {};
        if (caller.statAt(from, name, info) != 0) {
            why = "Cannot look at " + quoted(name) + ": " + reason();
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            // Fails on a name that exists, so a copy never merges into another folder. Mode 0700
            // keeps other users out until the contents are complete; the source's own mode,
            // masked, is set after the recursion.
            if (mkdirat(to, name.c_str(), 0700) != 0) {
                why = "Cannot make " + quoted(name) + ": " + reason();
                return false;
            }
            const Descriptor source(caller.openAt(from, name, folderFlags));
            if (!source) {
                why = "Cannot open the folder " + quoted(name) + ": " + reason();
                return false;
            }
            const Descriptor copy(openat(to, name.c_str(), folderFlags));
            if (!copy) {
                why = "Cannot open the copy of " + quoted(name) + ": " + reason();
                return false;
            }
            if (!copyTree(source.get(), copy.get(), caller, budget, why, depth + 1))
                return false;
            if (fchmod(copy.get(), info.st_mode & keptModeBits) != 0) {
                why = "Cannot set the mode of " + quoted(name) + ": " + reason();
                return false;
            }
        } else if (S_ISREG(info.st_mode)) {
            if (!copyFile(from, name, to, name, caller, budget, why))
                return false;
        } else if (S_ISLNK(info.st_mode)) {
            // The link is reproduced as text and not followed. Where it leads is not judged here:
            // RootBundleReplacer::copy checks that on the finished tree.
            std::string target;
            if (caller.readLinkAt(from, name, target) != 0) {
                why = "Cannot read the link " + quoted(name) + ": " + reason();
                return false;
            }
            if (symlinkat(target.c_str(), to, name.c_str()) != 0) {
                why = "Cannot make the link " + quoted(name) + ": " + reason();
                return false;
            }
        } else {
            // Devices, sockets and fifos end the whole copy instead of being skipped, so a copy
            // that succeeds lacks no entry that was listed.
            why = quoted(name) + " is neither a file, a folder nor a link";
            return false;
        }
    }
    return true;
}

// Works in place and depth first: a folder's contents are settled before the folder itself. After
// a failure the entries already handled stay changed.
bool settleEntries(int folder, std::string &why, int depth)
{
    if (depth > maximumDepth) {
        why = "The bundle is nested too deeply";
        return false;
    }
    const auto names = namesIn(folder);
    if (!names) {
        why = "Cannot list a folder: " + reason();
        return false;
    }
    for (const std::string &name : *names) {
        struct stat info {};
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            why = "Cannot look at " + quoted(name) + ": " + reason();
            return false;
        }
        if (S_ISLNK(info.st_mode)) {
            // AT_SYMLINK_NOFOLLOW changes the link itself, not its target. Linux keeps no settable
            // mode for links, so the owner is all there is to change.
            if (fchownat(folder, name.c_str(), 0, 0, AT_SYMLINK_NOFOLLOW) != 0) {
                why = "Cannot make the link " + quoted(name) + " root's: " + reason();
                return false;
            }
            continue;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            why = quoted(name) + " is neither a file, a folder nor a link";
            return false;
        }
        // Owner and mode are then set through the descriptor, so both reach the same inode even if
        // the name is replaced meanwhile. O_NONBLOCK keeps the open from waiting on a fifo.
        const Descriptor item(
            openat(folder, name.c_str(),
                   S_ISDIR(info.st_mode) ? folderFlags : O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!item) {
            why = "Cannot open " + quoted(name) + ": " + reason();
            return false;
        }
        if (S_ISDIR(info.st_mode) && !settleEntries(item.get(), why, depth + 1))
            return false;
        // The owner first: a change of owner may clear mode bits.
        if (fchown(item.get(), 0, 0) != 0 || fchmod(item.get(), info.st_mode & keptModeBits) != 0) {
            why = "Cannot make " + quoted(name) + " root's: " + reason();
            return false;
        }
    }
    return true;
}

} // namespace

// Closes the descriptor held so far before taking the other's, which is left at -1 so that its
// destructor closes nothing. openFolder relies on this to release each parent as it descends.
Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        close(fd_);
}

// Opens one component at a time, each relative to the folder before it: "/opt/apps" opens "/",
// then "opt", then "apps". The walk starts at "/" even for a relative path, so callers pass
// absolute ones. Without a caller, the process's own rights apply.
std::optional<Descriptor> openFolder(const std::filesystem::path &path, std::string &why,
                                     const CallerFileAccess *caller)
{
    const auto open = [caller](int folder, const std::string &name) {
        return Descriptor(caller ? caller->openAt(folder, name, folderFlags)
                                 : openat(folder, name.c_str(), folderFlags));
    };
    Descriptor current = open(AT_FDCWD, "/");
    if (!current) {
        why = "Cannot open /: " + reason();
        return std::nullopt;
    }
    for (const auto &component : path.relative_path()) {
        const std::string name = component.string();
        Descriptor next = open(current.get(), name);
        if (!next) {
            // With O_NOFOLLOW a link gives ELOOP, or ENOTDIR when O_DIRECTORY is set too, and
            // ENOTDIR also stands for a plain file; hence one message for both.
            why = errno == ELOOP || errno == ENOTDIR ? path.string() + " passes through " + quoted(name) +
                                                           ", which is no folder but a link or a file"
                                                     : "Cannot open " + path.string() + ": " + reason();
            return std::nullopt;
        }
        current = std::move(next);
    }
    return current;
}

// The whole list is read before it is returned, so callers may remove or rename entries while
// going through it. The order is readdir's, not sorted.
std::optional<std::vector<std::string>> namesIn(int folder)
{
    std::vector<std::string> names;
    // closedir closes the descriptor given to fdopendir, so a duplicate is handed over and the
    // caller's stays open.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        const int saved = errno;
        if (listing >= 0)
            close(listing);
        errno = saved;
        return std::nullopt;
    }
    // A duplicate shares its read position with the original; without the rewind, a folder listed
    // before would appear empty.
    rewinddir(dir);
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int failure = errno;
    closedir(dir);
    if (failure != 0) {
        errno = failure;
        return std::nullopt;
    }
    return names;
}

// Reports nothing, so a caller cannot learn here whether the tree is gone.
void remove(int parent, const std::string &name)
{
    TreeRemoval::removeAt(parent, name, name);
}

// Copies what is inside `from`, not the folder itself: `to` must exist already, and its final mode
// is left to the caller.
bool copyEntries(int from, int to, const CallerFileAccess &caller, std::uint64_t &budget, std::string &why)
{
    return copyTree(from, to, caller, budget, why, 0);
}

// Charges only the bytes read; the fixed cost per entry is copyTree's. `name` may also be an
// absolute path with AT_FDCWD, as RootBundleReplacer::update passes for its archive.
bool copyFile(int from, const std::string &name, int to, const std::string &copyName,
              const CallerFileAccess &caller, std::uint64_t &budget, std::string &why)
{
    // Non-blocking: a fifo put in the file's place since it was looked at cannot hang the copy.
    const Descriptor source(caller.openAt(from, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!source) {
        why = "Cannot read " + quoted(name) + ": " + reason();
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor, so the kind, size and mode are those of the file actually
    // read, whatever the name pointed to earlier.
    if (fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = quoted(name) + " cannot be read as a file";
        return false;
    }
    const auto tooLarge = [&] {
        why = "The copy would take more than the bytes it may (at " + quoted(name) + ")";
        return false;
    };
    // Holes count: the copy writes them all.
    if (static_cast<std::uint64_t>(info.st_size) > budget)
        return tooLarge();
    // O_EXCL refuses any existing entry, a link included. The file stays at 0600 until its
    // contents are written.
    const Descriptor copy(
        openat(to, copyName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy) {
        why = "Cannot write " + quoted(copyName) + ": " + reason();
        return false;
    }
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "Cannot read " + quoted(name) + ": " + reason();
            return false;
        }
        if (got == 0)
            break;
        // A file that grows while it is copied still cannot pass the budget.
        if (static_cast<std::uint64_t>(got) > budget)
            return tooLarge();
        budget -= static_cast<std::uint64_t>(got);
        // A write may take less than it was given: if 40000 of 65536 bytes go out, the next round
        // sends the remaining 25536. A write of 0 counts as a failure, as the loop might otherwise
        // never end.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(copy.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                why = "Cannot write " + quoted(copyName) + ": " + reason();
                return false;
            }
            done += put;
        }
    }
    // fsync brings out write errors the system had put off, so success means that the contents
    // reached the disk.
    if (fchmod(copy.get(), info.st_mode & keptModeBits) != 0 || fsync(copy.get()) != 0) {
        why = "Cannot finish " + quoted(copyName) + ": " + reason();
        return false;
    }
    return true;
}

// The top folder comes last, after its contents. Its mode is read before the change of owner,
// which may clear bits.
bool settle(int folder, std::string &why)
{
    if (!settleEntries(folder, why, 0))
        return false;
    struct stat info {};
    if (fstat(folder, &info) != 0 || fchown(folder, 0, 0) != 0 ||
        fchmod(folder, info.st_mode & keptModeBits) != 0) {
        why = "Cannot make the bundle root's: " + reason();
        return false;
    }
    return true;
}

// For base "Demo.app" and purpose "update" the name looks like ".Demo.app.update-k3ZpQ9aB".
// mkdirat tests and creates in one step, so a returned name is a folder this call made. Only a
// name already taken is retried; other errors return at once with errno set.
std::optional<std::string> makeHiddenFolder(int parent, const std::string &base, const char *purpose)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base + "." + purpose + "-";
        // The subtraction leaves out the terminating null, so one of 62 characters is picked.
        for (std::size_t i = 0; i < hiddenSuffixLength; ++i)
            name += letters[device() % (sizeof letters - 1)];
        if (mkdirat(parent, name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

// For "Demo.app" and "update" the prefix has 17 characters, so only names of 25 match. Which
// characters make up the suffix is not checked.
bool isHiddenFolderName(const std::string &name, const std::string &base, const char *purpose)
{
    const std::string prefix = "." + base + "." + purpose + "-";
    return name.size() == prefix.size() + hiddenSuffixLength && name.compare(0, prefix.size(), prefix) == 0;
}

// Both entries must exist; on success each has the other's place. RENAME_EXCHANGE does it in one
// step, so `to` is never absent.
bool exchange(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    // EINVAL or ENOSYS means that the file system or kernel may lack the exchange, and plain
    // renames take over. Any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Between the next two renames `to` does not exist. The old entry waits in `fromFolder` under
    // the aside name, from which clearLeftovers can restore it after a kill.
    const std::string aside = exchangingName(from);
    if (renameat(toFolder, to.c_str(), fromFolder, aside.c_str()) != 0)
        return false;
    if (renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0) {
        const int saved = errno;
        renameat(fromFolder, aside.c_str(), toFolder, to.c_str());
        errno = saved;
        return false;
    }
    // False here does not mean that nothing changed: `to` already holds the new entry and the old
    // one still has the aside name. For updates, putInPlace recognises this through landed().
    return renameat(fromFolder, aside.c_str(), fromFolder, from.c_str()) == 0;
}

} // namespace Platform::RootTree
