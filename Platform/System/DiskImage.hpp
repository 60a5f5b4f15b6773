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

    // Volume folders are created inside volumesFolder (made private, 0700).
    explicit DiskImage(std::filesystem::path volumesFolder, SevenZipExtractor sevenZip = SevenZipExtractor());

    // The process-wide instance, over defaultVolumesFolder().
    static DiskImage &shared();
    // $XDG_RUNTIME_DIR/orvelle/Volumes, or a private folder in the temporary folder.
    static std::filesystem::path defaultVolumesFolder();

    const std::filesystem::path &volumesFolder() const { return volumesFolder_; }

    // A path in the volumes folder named by a new upper-case UUID; nothing exists there.
    std::string newMountPoint() const;

    // Extracts the image at the mount point (a fresh path from newMountPoint(); empty
    // draws one). Slow: refused on the main thread, where attachAsync() is the way.
    std::optional<AttachedImage> attach(const std::string &imagePath, std::string mountPoint = {},
                                        Error *error = nullptr);
    // Attaches on a worker thread; the completion runs on the main thread. The instance
    // must outlive the call (shared() always does).
    void attachAsync(const std::string &imagePath, std::string mountPoint, AttachCompletion completion);

    // Deletes the volume folder. Only folders directly inside the volumes folder are
    // touched; detaching one that is already gone succeeds.
    bool detach(const std::string &mountPoint, Error *error = nullptr);

    // The attached images, in the order of their mount points.
    std::vector<AttachedImage> info() const;

    // Deletes every volume folder that this instance has not attached: the leftovers of
    // an earlier run. Called once at start.
    void clearLeftovers();

private:
    bool isVolumePath(const std::filesystem::path &path) const;

    std::filesystem::path volumesFolder_;
    SevenZipExtractor sevenZip_;
    mutable std::mutex mutex_;
    std::map<std::string, AttachedImage> attached_;
    std::vector<std::string> attaching_;
};

} // namespace Platform
