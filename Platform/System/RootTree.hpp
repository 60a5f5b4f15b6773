#pragma once
// Folder trees as orvelle-replace handles them with root's rights: by descriptor, one
// component at a time, never through a link, so nothing a user changes on the way can lead
// root somewhere else. What root makes is root's, with no set-id bits and no write access
// for anyone else.

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Platform {

class CallerFileAccess;

namespace RootTree {

inline constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Deeper than any bundle; a deeper tree is refused rather than walked.
inline constexpr int maximumDepth = 128;
// No set-uid, set-gid or sticky bit, and no one but the owner may write.
inline constexpr mode_t keptModeBits = 0755;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor &operator=(Descriptor &&other) noexcept;
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // The path that names this very folder or file, whatever is renamed or linked around it.
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

// Opens an absolute path's folder from / one component at a time, refusing a link anywhere;
// with a caller, each step is taken with her rights.
std::optional<Descriptor> openFolder(const std::filesystem::path &path, std::string &why,
                                     const CallerFileAccess *caller = nullptr);
// The names in an open folder; nullopt (errno set) when it cannot be read through, never a
// listing cut short.
std::optional<std::vector<std::string>> namesIn(int folder);

// Deletes a name under a folder, however deep its tree, without following a link or
// entering another file system (TreeRemoval).
void remove(int parent, const std::string &name);

// Copies the entries of `from`, read with the caller's rights, into `to`: files and folders
// become root's with the kept mode bits, links stay links (never followed), anything else is
// refused, as is a tree deeper than maximumDepth or more than `budget` bytes, each entry
// counted as a block besides its file's bytes (what is copied is taken from it). On failure
// `why` says which.
bool copyEntries(int from, int to, const CallerFileAccess &caller, std::uint64_t &budget, std::string &why);
// Copies one regular file's bytes, read with the caller's rights, into a new file of root's
// with the kept mode bits; at most `budget` bytes, taken from it.
bool copyFile(int from, const std::string &name, int to, const std::string &copyName,
              const CallerFileAccess &caller, std::uint64_t &budget, std::string &why);
// Makes a tree root made itself wholly root's: owner and group root, only the kept mode bits;
// refuses anything but files, folders and links, and a tree deeper than maximumDepth.
bool settle(int folder, std::string &why);

// A new 0700 folder ".<base>.<purpose>-XXXXXXXX" in the parent; its name.
std::optional<std::string> makeHiddenFolder(int parent, const std::string &base, const char *purpose);
// Whether a name is one makeHiddenFolder made for the base and purpose.
bool isHiddenFolderName(const std::string &name, const std::string &base, const char *purpose);
// "from" in one folder and "to" in another trade places: in one step where the file system
// can, else in two renames through "<from>.exchanging" in from's folder.
bool exchange(int fromFolder, const std::string &from, int toFolder, const std::string &to);
inline std::string exchangingName(const std::string &from)
{
    return from + ".exchanging";
}

} // namespace RootTree

} // namespace Platform
