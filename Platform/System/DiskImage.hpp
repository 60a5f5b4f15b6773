#pragma once
// Disk images "attached" by extracting them into a private, read-only folder that stands
// for the mounted volume, and "detached" by deleting that folder. Attached images are kept
// in a table of our own. Nothing needs privileges or a kernel mount.

#include "Platform/Core/Error.hpp"
#include "Platform/System/SevenZipExtractor.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct AttachedImage {
    std::string imagePath;
    std::string mountPoint;
    std::string volumeName;
};

class DiskImage {
  public:
    using AttachCompletion = std::function<void(std::optional<AttachedImage>, std::optional<Error>)>;

    enum Code {
        NotOnMainThread = 1,
        BadMountPoint,
        UnreadableImage,
        ExtractionFailed,
        FolderFailed,
        NoSpace,
        MountInside
    };
    static constexpr const char *domain = "DiskImage";
    // An image may expand to at most this many times its own size.
    static constexpr std::uint64_t maximumExpansion = 100;

    // Volume folders are created inside volumesFolder (made private, 0700).
    explicit DiskImage(std::filesystem::path volumesFolder, SevenZipExtractor sevenZip = SevenZipExtractor());

    // The process-wide instance, over defaultVolumesFolder() until told otherwise.
    static DiskImage &shared();
    // $XDG_CACHE_HOME/orvelle/Volumes: never a RAM file system, so big games fit.
    static std::filesystem::path defaultVolumesFolder();
    // Where volumes of images installed into installFolder are staged: a private folder
    // on the same mount (extracted items are renamed into place, which only works there),
    // outside every folder that is searched for applications. The default folder when it is
    // on that mount or nothing else fits.
    static std::filesystem::path stagingFolderFor(const std::filesystem::path &installFolder,
                                                  const std::vector<std::filesystem::path> &searchedRoots);

    std::filesystem::path volumesFolder() const;
    // New volumes go to folder from now on; those already attached stay where they are.
    void setVolumesFolder(std::filesystem::path folder);

    // A path in the volumes folder named by a new upper-case UUID; nothing exists there.
    std::string newMountPoint() const;

    // Extracts the image at the mount point (a fresh path from newMountPoint(); empty
    // draws one). Slow: refused on the main thread, where attachAsync() is the way. The
    // extraction stops with NoSpace past byteLimit (0: none), past maximumExpansion times
    // the image's size, or past the free space of the volumes folder; a file system mounted
    // inside the folder meanwhile fails it with MountInside, naming the mount.
    std::optional<AttachedImage> attach(const std::string &imagePath, std::string mountPoint = {},
                                        Error *error = nullptr, std::uint64_t byteLimit = 0);
    // Attaches on a worker thread; the completion runs on the main thread. The instance
    // must outlive the call (shared() always does).
    void attachAsync(const std::string &imagePath, std::string mountPoint, AttachCompletion completion);

    // Deletes the volume folder. Only folders directly inside the volumes folder are
    // touched; detaching one that is already gone succeeds.
    bool detach(const std::string &mountPoint, Error *error = nullptr);

    // The attached images, in the order of their mount points.
    std::vector<AttachedImage> info() const;

    // Deletes every volume folder that this instance has not attached, in every volumes
    // folder it used and the default one: the leftovers of an earlier run. Called at start.
    void clearLeftovers();

  private:
    bool isVolumePath(const std::filesystem::path &path) const;
    std::uint64_t extractionLimit(const std::string &imagePath, std::uint64_t byteLimit) const;

    std::filesystem::path volumesFolder_;
    std::vector<std::filesystem::path> earlierFolders_;
    SevenZipExtractor sevenZip_;
    mutable std::mutex mutex_;
    std::map<std::string, AttachedImage> attached_;
    std::vector<std::string> attaching_;
};

} // namespace Platform
