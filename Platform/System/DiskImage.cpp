/*
 * Attaches a disk image by extracting it into a private folder that stands in for a mounted
 * volume, and detaches it by deleting that folder. attach claims the folder in attaching_, creates
 * it, extracts into it, makes it read-only and then moves the claim to attached_; a failure on the
 * way gives the claim back. stagingFolderFor picks where volumes may live, and setVolumesFolder
 * remembers earlier places so that their volumes can still be detached. mutex_ guards the folder
 * paths and both lists, and is not held during extraction or deletion.
 */
#include "Platform/System/DiskImage.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/MountId.hpp"
#include "Platform/System/VolumeTree.hpp"
#include "Platform/System/Volumes.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <algorithm>
#include <cstdlib>
#include <glib.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

using Code = DiskImage::Code;
using enum DiskImage::Code;

Error makeError(Code code, const std::string &message)
{
    return Error{DiskImage::domain, code, message, {}};
}

// Compares the paths as text, without touching the disk. Under the root /home, /home/a gives "a"
// and is inside, /srv gives "../srv" and is not, and /home itself gives "." and counts as inside.
bool isWithin(const fs::path &path, const fs::path &root)
{
    const auto relative = path.lexically_normal().lexically_relative(root.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

// A folder of ours: a real folder (not a link), owned by this user, closed to others.
bool makePrivateFolder(const fs::path &folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat info {};
    // create_directories may have failed or found something already there, so this check decides.
    // lstat makes a link fail even when it points to a good folder.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return chmod(folder.c_str(), S_IRWXU) == 0;
}

// An ISO image without a label, like the other kinds, is named after its file: "/tmp/setup.v2.dmg"
// gives "setup.v2".
std::string volumeNameFor(const std::string &imagePath, DiskImageFormat::Kind kind)
{
    if (kind == DiskImageFormat::Kind::ISO9660) {
        auto label = DiskImageFormat::isoVolumeLabel(imagePath);
        if (!label.empty())
            return label;
    }
    return fs::path(imagePath).stem().string();
}

} // namespace

DiskImage::DiskImage(fs::path volumesFolder, SevenZipExtractor sevenZip)
    : volumesFolder_(volumesFolder.lexically_normal()), sevenZip_(std::move(sevenZip))
{
}

DiskImage &DiskImage::shared()
{
    static DiskImage instance(defaultVolumesFolder());
    return instance;
}

fs::path DiskImage::defaultVolumesFolder()
{
    const fs::path folder = StandardFolders::volumesFolder();
    // The parent comes first so that it is private too. The path is returned whether or not the
    // folders could be made.
    makePrivateFolder(folder.parent_path());
    makePrivateFolder(folder);
    return folder;
}

// Answers a volumes folder on the same mount as the install folder, because a rename cannot cross
// mounts. The default folder is the answer when it is already on that mount, when the mount cannot
// be told, or when no folder fits.
fs::path DiskImage::stagingFolderFor(const fs::path &installFolder,
                                     const std::vector<fs::path> &searchedRoots)
{
    const auto fallback = defaultVolumesFolder();
    std::error_code ec;
    const auto install = fs::weakly_canonical(fs::absolute(installFolder, ec), ec);
    // A folder not made yet will be made on the mount of its nearest ancestor.
    auto existing = install;
    // If /games exists but /games/new/app does not, this climbs to /games. has_relative_path ends
    // the climb at "/".
    while (!MountId::of(existing) && existing.has_relative_path())
        existing = existing.parent_path();
    const auto mount = MountId::of(existing);
    if (!mount || MountId::of(fallback) == mount)
        return fallback;
    std::vector<fs::path> roots;
    for (const auto &root : searchedRoots)
        roots.push_back(fs::weakly_canonical(root, ec));
    // The nearest folder above the install folder, on its mount, that no search reaches and
    // that this user may write to.
    for (auto folder = install.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        // A folder without a mount id is passed over and the climb goes on. One on a different
        // mount ends the search.
        const auto folderMount = MountId::of(folder);
        if (folderMount && folderMount != mount)
            break;
        const bool searched =
            std::any_of(roots.begin(), roots.end(), [&](const fs::path &root) { return isWithin(folder, root); });
        if (folderMount && !searched && access(folder.c_str(), W_OK | X_OK) == 0) {
            // The user id in the name keeps two users of the same parent folder apart.
            const auto staging = folder / (".orvelle-volumes-" + std::to_string(getuid()));
            // The mount is compared again after the folder is made, since an existing staging
            // folder could itself be a mount point. If any of these checks fails, the climb goes
            // on.
            if (makePrivateFolder(staging) && makePrivateFolder(staging / "Volumes") &&
                MountId::of(staging) == mount)
                return staging / "Volumes";
        }
        // The parent of "/" is "/" again, so without this the loop would not end.
        if (folder == folder.root_path())
            break;
    }
    return fallback;
}

fs::path DiskImage::volumesFolder() const
{
    std::lock_guard lock(mutex_);
    return volumesFolder_;
}

void DiskImage::setVolumesFolder(fs::path folder)
{
    std::lock_guard lock(mutex_);
    folder = folder.lexically_normal();
    if (folder == volumesFolder_)
        return;
    // isVolumePath accepts children of the earlier folders, so volumes attached before the change
    // can still be detached.
    if (std::find(earlierFolders_.begin(), earlierFolders_.end(), volumesFolder_) == earlierFolders_.end())
        earlierFolders_.push_back(volumesFolder_);
    volumesFolder_ = std::move(folder);
}

std::string DiskImage::newMountPoint() const
{
    const auto volumesFolder = this->volumesFolder();
    makePrivateFolder(volumesFolder);
    for (;;) {
        gchar *uuid = g_uuid_string_random();
        std::string name(uuid);
        g_free(uuid);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const fs::path candidate = volumesFolder / name;
        std::error_code ec;
        // symlink_status makes a dangling link count as taken. Nothing is reserved here; the mkdir
        // in attach settles who gets the name.
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
}

bool DiskImage::isVolumePath(const fs::path &path) const
{
    // Accepts direct children alone. With volumes in /v, /v/A passes, while /v/A/b does not, and
    // /v/A/../../etc becomes /etc and is refused. A trailing slash leaves an empty file name,
    // which is refused too.
    const auto normal = path.lexically_normal();
    const auto name = normal.filename().string();
    if (name.empty() || name == "." || name == "..")
        return false;
    std::lock_guard lock(mutex_);
    const auto parent = normal.parent_path();
    return parent == volumesFolder_.lexically_normal() ||
           std::find(earlierFolders_.begin(), earlierFolders_.end(), parent) != earlierFolders_.end();
}

std::uint64_t DiskImage::extractionLimit(const std::string &imagePath, std::uint64_t byteLimit) const
{
    // The smallest of up to three bounds wins: the caller's, where 0 means none, a multiple of the
    // image's size, and the free space of the volumes folder.
    std::uint64_t limit = byteLimit ? byteLimit : UINT64_MAX;
    std::error_code ec;
    const auto imageSize = fs::file_size(imagePath, ec);
    // The comparison keeps the product below from overflowing. A small image counts as 1 MiB, so
    // one of 10 KiB is allowed as much as one of 1 MiB. An unreadable size leaves this bound out.
    if (!ec && imageSize < UINT64_MAX / maximumExpansion)
        limit =
            std::min<std::uint64_t>(limit, std::max<std::uint64_t>(imageSize, 1 << 20) * maximumExpansion);
    if (const auto free = Volumes::freeBytes(volumesFolder().string()))
        limit = std::min(limit, *free);
    return limit;
}

std::optional<AttachedImage> DiskImage::attach(const std::string &imagePath, std::string mountPoint,
                                               Error *error, std::uint64_t byteLimit)
{
    auto fail = [&](Code code, const std::string &message) -> std::optional<AttachedImage> {
        if (error)
            *error = makeError(code, message);
        return std::nullopt;
    };
    if (MainQueue::isMainThread())
        return fail(NotOnMainThread, "Disk images are attached off the main thread (attachAsync)");

    const auto kind = DiskImageFormat::detect(imagePath);
    if (kind == DiskImageFormat::Kind::Unknown)
        return fail(UnreadableImage, "\u201c" + imagePath + "\u201d is not a disk image that can be opened");

    if (mountPoint.empty())
        mountPoint = newMountPoint();
    const fs::path folder = fs::path(mountPoint).lexically_normal();
    // The folder is deleted with all its contents if extraction fails, so a path from the caller
    // must be checked first. isVolumePath takes mutex_ itself and therefore runs before the lock
    // below.
    if (!isVolumePath(folder))
        return fail(BadMountPoint, "\u201c" + mountPoint + "\u201d is not a volume folder of this program");
    {
        // The check and the claim share one lock, so two calls cannot both get the same folder.
        std::lock_guard lock(mutex_);
        if (attached_.count(folder.string()) ||
            std::find(attaching_.begin(), attaching_.end(), folder.string()) != attaching_.end())
            return fail(BadMountPoint, "\u201c" + mountPoint + "\u201d is in use");
        attaching_.push_back(folder.string());
    }
    auto release = [&] {
        std::lock_guard lock(mutex_);
        attaching_.erase(std::find(attaching_.begin(), attaching_.end(), folder.string()));
    };

    makePrivateFolder(folder.parent_path());
    // mkdir fails on a folder that already exists, so nothing is extracted over older contents.
    // That folder was not made here, so this path leaves it in place.
    if (mkdir(folder.c_str(), S_IRWXU) != 0) {
        release();
        return fail(FolderFailed, "The volume folder \u201c" + mountPoint + "\u201d could not be created");
    }

    const auto limit = extractionLimit(imagePath, byteLimit);
    std::optional<Error> failure;
    // The partition folder sits beside the volume under the same name plus ".partition", a suffix
    // that clearLeftovers relies on.
    if (DiskImageFormat::readByLibarchive(kind))
        failure = ArchiveExtractor::extract(imagePath, folder, {limit, nullptr, false});
    else
        failure = sevenZip_.extract(imagePath, folder, folder.string() + ".partition", limit);
    if (failure) {
        // The partial volume is deleted while the claim still stands, so no other attach can take
        // the folder during the deletion.
        VolumeTree::removeTree(folder);
        release();
        // Domain and code are compared together, because the two extractors number their errors
        // separately. Either one's limit becomes NoSpace.
        const bool space = (failure->domain == ArchiveExtractor::domain &&
                            failure->code == ArchiveExtractor::LimitExceeded) ||
                           (failure->domain == SevenZipExtractor::domain &&
                            failure->code == SevenZipExtractor::LimitExceeded);
        return fail(space ? NoSpace : ExtractionFailed, failure->message);
    }
    VolumeTree::removeEscapes(folder);
    // What someone mounted inside the folder while it was extracted stays as it was, and such a
    // volume is not the image's.
    if (const auto locked = VolumeTree::makeReadOnly(folder); !locked.keptMounts.empty()) {
        VolumeTree::removeTree(folder);
        release();
        std::string mounts;
        for (const auto &mount : locked.keptMounts)
            mounts += "\n" + mount.string();
        return fail(MountInside, "A file system was mounted inside the volume of \u201c" + imagePath +
                                     "\u201d while it was extracted; nothing on it was changed:" + mounts);
    }

    AttachedImage image{fs::absolute(imagePath).lexically_normal().string(), folder.string(),
                        volumeNameFor(imagePath, kind)};
    std::lock_guard lock(mutex_);
    // The claim and the record change under one lock, so clearLeftovers cannot find the folder in
    // neither list and delete it. The release helper cannot be used here, as it takes the same
    // lock.
    attaching_.erase(std::find(attaching_.begin(), attaching_.end(), folder.string()));
    attached_[folder.string()] = image;
    return image;
}

void DiskImage::attachAsync(const std::string &imagePath, std::string mountPoint, AttachCompletion completion)
{
    // The thread is detached and uses this, so the object must outlive it.
    std::thread([this, imagePath, mountPoint = std::move(mountPoint), completion = std::move(completion)] {
        // An alternate signal stack belongs to one thread, so a new thread needs its own before
        // the work starts.
        useAlternateSignalStack();
        Error error;
        auto image = attach(imagePath, mountPoint, &error);
        std::optional<Error> failure;
        if (!image)
            failure = error;
        // The completion runs on the main queue with either an image or a failure set, not both.
        MainQueue::async([completion, image, failure] { completion(image, failure); });
    }).detach();
}

bool DiskImage::detach(const std::string &mountPoint, Error *error)
{
    const fs::path folder = fs::path(mountPoint).lexically_normal();
    if (!isVolumePath(folder)) {
        if (error)
            *error = makeError(BadMountPoint,
                               "\u201c" + mountPoint + "\u201d is not a volume folder of this program");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // Extraction is still writing into the folder, so deleting it now would pull it from under
        // attach.
        if (std::find(attaching_.begin(), attaching_.end(), folder.string()) != attaching_.end()) {
            if (error)
                *error = makeError(BadMountPoint, "\u201c" + mountPoint + "\u201d is still being attached");
            return false;
        }
    }
    std::error_code ec;
    struct stat info {};
    // A missing folder counts as detached, so a volume deleted by hand can still be taken off the
    // list.
    const bool present = lstat(folder.c_str(), &info) == 0;
    // A link in the volumes folder is removed itself, never followed.
    const bool removed =
        !present || (S_ISDIR(info.st_mode) ? VolumeTree::removeTree(folder) : fs::remove(folder, ec));
    // The lock is taken after the deletion, which can be slow. If that failed, the image stays in
    // attached_ and detach can be tried again.
    std::lock_guard lock(mutex_);
    if (!removed) {
        if (error)
            *error = makeError(FolderFailed,
                               "The volume folder \u201c" + mountPoint + "\u201d could not be deleted");
        return false;
    }
    attached_.erase(folder.string());
    return true;
}

std::vector<AttachedImage> DiskImage::info() const
{
    std::lock_guard lock(mutex_);
    std::vector<AttachedImage> images;
    for (const auto &[mountPoint, image] : attached_)
        images.push_back(image);
    return images;
}

// Deletes whatever lies in the current, earlier and default volumes folders and is not in use by
// this object. Nothing else should keep files there.
void DiskImage::clearLeftovers()
{
    std::vector<fs::path> leftovers;
    const auto fallback = defaultVolumesFolder();
    {
        // The list is made under the lock and the deletion happens after it, so other calls do not
        // wait for the disk.
        std::lock_guard lock(mutex_);
        auto folders = earlierFolders_;
        folders.push_back(volumesFolder_);
        if (std::find(folders.begin(), folders.end(), fallback) == folders.end())
            folders.push_back(fallback);
        // "/v/AB.partition" is looked up as "/v/AB", so it is kept for as long as that volume is
        // being attached or is attached.
        const auto inUse = [&](std::string path) {
            // The partition folder of a container being attached belongs to that volume.
            if (path.ends_with(".partition"))
                path.resize(path.size() - std::string_view(".partition").size());
            return attached_.count(path) ||
                   std::find(attaching_.begin(), attaching_.end(), path) != attaching_.end();
        };
        for (const auto &volumes : folders) {
            std::error_code ec;
            // A volumes folder that cannot be opened gives an empty loop, since the error goes to
            // ec.
            for (const auto &entry : fs::directory_iterator(volumes, ec))
                if (!inUse(entry.path().string()))
                    leftovers.push_back(entry.path());
        }
    }
    for (const auto &path : leftovers) {
        std::error_code ec;
        // symlink_status sees a link as a link, so a link to a folder is removed itself and its
        // target is left alone. A failed removal does not stop the rest.
        if (fs::is_directory(fs::symlink_status(path, ec)))
            VolumeTree::removeTree(path);
        else
            fs::remove(path, ec);
    }
}

} // namespace Platform
