#include "Platform/System/RootBundleReplacer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace Platform {

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any bundle; a tree deeper than this is refused rather than walked.
constexpr int maximumDepth = 128;
// No set-uid, set-gid or sticky bit, and no one but the owner may write.
constexpr mode_t keptModeBits = 0755;

Error failure(const std::string &message)
{
    return Error{RootBundleReplacer::domain, 1, message, {}};
}

std::string reason()
{
    return std::strerror(errno);
}

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

bool isPlainAbsolutePath(const std::string &path)
{
    const fs::path p(path);
    return p.is_absolute() && p.lexically_normal() == p && !p.filename().empty() && path.find('\0') == path.npos;
}

// Opens an absolute path's folder one component at a time: a link anywhere is refused.
std::optional<Descriptor> openFolderWithoutLinks(const fs::path &path, std::string &why)
{
    Descriptor current(open("/", folderFlags));
    if (!current) {
        why = "Cannot open /: " + reason();
        return std::nullopt;
    }
    for (const auto &component : path.relative_path()) {
        const std::string name = component.string();
        Descriptor next(openat(current.get(), name.c_str(), folderFlags));
        if (!next) {
            why = errno == ELOOP || errno == ENOTDIR
                      ? path.string() + " passes through \u201c" + name + "\u201d, which is no folder but a link or a file"
                      : "Cannot open " + path.string() + ": " + reason();
            return std::nullopt;
        }
        current = std::move(next);
    }
    return current;
}

std::vector<std::string> namesIn(int folder)
{
    std::vector<std::string> names;
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!dir) {
        if (listing >= 0)
            close(listing);
        return names;
    }
    rewinddir(dir);
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

// Deletes a name under a folder without following any link.
void removeTree(int parent, const std::string &name, int depth = 0)
{
    struct stat info {};
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        unlinkat(parent, name.c_str(), 0);
        return;
    }
    if (depth < maximumDepth) {
        if (Descriptor folder(openat(parent, name.c_str(), folderFlags)); folder)
            for (const std::string &child : namesIn(folder.get()))
                removeTree(folder.get(), child, depth + 1);
    }
    unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

bool copyFile(int from, int to, const std::string &name, std::string &why)
{
    // Non-blocking: a fifo put in the file's place since it was looked at cannot hang the copy.
    Descriptor source(openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!source || fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "\u201c" + name + "\u201d cannot be read as a file";
        return false;
    }
    Descriptor copy(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy) {
        why = "Cannot write \u201c" + name + "\u201d: " + reason();
        return false;
    }
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            why = "Cannot read \u201c" + name + "\u201d: " + reason();
            return false;
        }
        if (got == 0)
            break;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(copy.get(), buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                why = "Cannot write \u201c" + name + "\u201d: " + reason();
                return false;
            }
            done += put;
        }
    }
    if (fchmod(copy.get(), info.st_mode & keptModeBits) != 0 || fsync(copy.get()) != 0) {
        why = "Cannot finish \u201c" + name + "\u201d: " + reason();
        return false;
    }
    return true;
}

// Copies the folder's entries: files and folders become the caller's with the kept mode bits,
// links are copied as links (never followed), anything else is refused.
bool copyFolder(int from, int to, std::string &why, int depth = 0)
{
    if (depth > maximumDepth) {
        why = "The bundle is nested too deeply";
        return false;
    }
    for (const std::string &name : namesIn(from)) {
        struct stat info {};
        if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            why = "Cannot look at \u201c" + name + "\u201d: " + reason();
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            if (mkdirat(to, name.c_str(), 0700) != 0) {
                why = "Cannot make \u201c" + name + "\u201d: " + reason();
                return false;
            }
            Descriptor source(openat(from, name.c_str(), folderFlags));
            Descriptor copy(openat(to, name.c_str(), folderFlags));
            if (!source || !copy) {
                why = "Cannot open the folder \u201c" + name + "\u201d: " + reason();
                return false;
            }
            if (!copyFolder(source.get(), copy.get(), why, depth + 1))
                return false;
            if (fchmod(copy.get(), info.st_mode & keptModeBits) != 0) {
                why = "Cannot set the mode of \u201c" + name + "\u201d: " + reason();
                return false;
            }
        } else if (S_ISREG(info.st_mode)) {
            if (!copyFile(from, to, name, why))
                return false;
        } else if (S_ISLNK(info.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t length = readlinkat(from, name.c_str(), target.data(), target.size());
            if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
                why = "Cannot read the link \u201c" + name + "\u201d";
                return false;
            }
            target.resize(static_cast<std::size_t>(length));
            if (symlinkat(target.c_str(), to, name.c_str()) != 0) {
                why = "Cannot make the link \u201c" + name + "\u201d: " + reason();
                return false;
            }
        } else {
            why = "\u201c" + name + "\u201d is neither a file, a folder nor a link";
            return false;
        }
    }
    return true;
}

std::optional<std::string> makeHiddenFolder(int parent, const std::string &base, const char *purpose)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + base + "." + purpose + "-";
        for (int i = 0; i < 8; ++i)
            name += letters[device() % (sizeof letters - 1)];
        if (mkdirat(parent, name.c_str(), 0700) == 0)
            return name;
        if (errno != EEXIST)
            return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

// "from" in one folder and "to" in another trade places; the two renames without the
// exchange where the file system has none.
bool exchange(int fromFolder, const std::string &from, int toFolder, const std::string &to)
{
    if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    const std::string aside = from + ".exchanging";
    if (renameat(toFolder, to.c_str(), fromFolder, aside.c_str()) != 0)
        return false;
    if (renameat(fromFolder, from.c_str(), toFolder, to.c_str()) != 0) {
        const int saved = errno;
        renameat(fromFolder, aside.c_str(), toFolder, to.c_str());
        errno = saved;
        return false;
    }
    return renameat(fromFolder, aside.c_str(), fromFolder, from.c_str()) == 0;
}

} // namespace

RootBundleReplacer::RootBundleReplacer(std::vector<std::string> allowedDestinations)
    : allowed_(std::move(allowedDestinations))
{
}

std::optional<Error> RootBundleReplacer::replace(Mode mode, const std::string &source,
                                                 const std::string &destination) const
{
    if (std::find(allowed_.begin(), allowed_.end(), destination) == allowed_.end() ||
        !isPlainAbsolutePath(destination) || fs::path(destination).extension() != ".app")
        return failure(destination + " is not where this program installs the application");
    if (!isPlainAbsolutePath(source))
        return failure("The source must be an absolute path: " + source);

    std::string why;
    const fs::path to(destination);
    const std::string name = to.filename().string();
    const auto parent = openFolderWithoutLinks(to.parent_path(), why);
    if (!parent)
        return failure(why);
    struct stat existing {};
    const bool exists = fstatat(parent->get(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISDIR(existing.st_mode))
        return failure(destination + " is a link or a file, not a bundle");

    // The user may name her own folder through links of hers; below it nothing is followed.
    const std::unique_ptr<char, decltype(&std::free)> canonical(realpath(source.c_str(), nullptr), &std::free);
    if (!canonical)
        return failure("Cannot find " + source + ": " + reason());
    const auto bundle = openFolderWithoutLinks(canonical.get(), why);
    if (!bundle)
        return failure(why);
    struct stat top {}, plist {};
    const Descriptor contents(openat(bundle->get(), "Contents", folderFlags));
    if (fstat(bundle->get(), &top) != 0 || !contents ||
        fstatat(contents.get(), "Info.plist", &plist, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(plist.st_mode))
        return failure(source + " is no bundle");

    const auto staging = makeHiddenFolder(parent->get(), name, "moving");
    if (!staging)
        return failure("Cannot make a folder beside " + destination + ": " + reason());
    const auto abandon = [&](const std::string &message) {
        removeTree(parent->get(), *staging);
        return failure(message);
    };
    const Descriptor stagingFolder(openat(parent->get(), staging->c_str(), folderFlags));
    if (!stagingFolder || mkdirat(stagingFolder.get(), name.c_str(), 0700) != 0)
        return abandon("Cannot make the copy beside " + destination + ": " + reason());
    {
        const Descriptor copy(openat(stagingFolder.get(), name.c_str(), folderFlags));
        if (!copy)
            return abandon("Cannot open the copy beside " + destination + ": " + reason());
        if (!copyFolder(bundle->get(), copy.get(), why))
            return abandon("Cannot copy " + source + ": " + why);
        if (fchmod(copy.get(), top.st_mode & keptModeBits) != 0)
            return abandon("Cannot set the copy's mode: " + reason());
    }

    if (!exists) {
        if (renameat(stagingFolder.get(), name.c_str(), parent->get(), name.c_str()) != 0)
            return abandon("Cannot move the copy into place: " + reason());
        removeTree(parent->get(), *staging);
        return std::nullopt;
    }
    if (!exchange(stagingFolder.get(), name, parent->get(), name))
        return abandon("Cannot move the copy into place: " + reason());
    // The new copy is in place and the old one in the staging folder: only now may an older
    // previous copy go.
    if (mode == Mode::Swap) {
        const std::string previous = name + ".previous";
        struct stat older {};
        const bool hadPrevious = fstatat(parent->get(), previous.c_str(), &older, AT_SYMLINK_NOFOLLOW) == 0;
        const bool kept = hadPrevious ? exchange(stagingFolder.get(), name, parent->get(), previous)
                                      : renameat(stagingFolder.get(), name.c_str(), parent->get(),
                                                 previous.c_str()) == 0;
        if (!kept)
            std::fprintf(stderr, "orvelle-replace: the old copy could not be kept as %s: %s\n",
                         (to.string() + ".previous").c_str(), reason().c_str());
    }
    removeTree(parent->get(), *staging);
    return std::nullopt;
}

} // namespace Platform
