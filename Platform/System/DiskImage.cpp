#include "Platform/System/DiskImage.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/System/DiskImageFormat.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace Platform {

namespace {

enum Code { NotOnMainThread = 1, BadMountPoint, UnreadableImage, ExtractionFailed, FolderFailed };

Error makeError(Code code, const std::string &message)
{
    return Error{"DiskImage", code, message, {}};
}

// A folder of ours: a real folder (not a link), owned by this user, closed to others.
bool makePrivateFolder(const fs::path &folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid())
        return false;
    return chmod(folder.c_str(), S_IRWXU) == 0;
}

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
    : volumesFolder_(std::move(volumesFolder)), sevenZip_(std::move(sevenZip))
{
}

DiskImage &DiskImage::shared()
{
    static DiskImage instance(defaultVolumesFolder());
    return instance;
}

fs::path DiskImage::defaultVolumesFolder()
{
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const fs::path base = fs::path(runtime) / "orvelle";
        if (makePrivateFolder(base) && makePrivateFolder(base / "Volumes"))
            return base / "Volumes";
    }
    // The temporary folder is shared with other users: a name that someone else already
    // took (or turned into a link) is not used, a fresh private one is made instead.
    const fs::path base = fs::temp_directory_path() / ("orvelle-" + std::to_string(getuid()));
    if (makePrivateFolder(base) && makePrivateFolder(base / "Volumes"))
        return base / "Volumes";
    std::string pattern = (fs::temp_directory_path() / "orvelle-XXXXXX").string();
    if (mkdtemp(pattern.data()) && makePrivateFolder(fs::path(pattern) / "Volumes"))
        return fs::path(pattern) / "Volumes";
    return base / "Volumes";
}

std::string DiskImage::newMountPoint() const
{
    makePrivateFolder(volumesFolder_);
    for (;;) {
        gchar *uuid = g_uuid_string_random();
        std::string name(uuid);
        g_free(uuid);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        const fs::path candidate = volumesFolder_ / name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(candidate, ec)))
            return candidate.string();
    }
}

bool DiskImage::isVolumePath(const fs::path &path) const
{
    const auto normal = path.lexically_normal();
    const auto name = normal.filename().string();
    return normal.parent_path() == volumesFolder_.lexically_normal() && !name.empty() && name != "." &&
           name != "..";
}

std::optional<AttachedImage> DiskImage::attach(const std::string &imagePath, std::string mountPoint, Error *error)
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
    if (!isVolumePath(folder))
        return fail(BadMountPoint, "\u201c" + mountPoint + "\u201d is not a volume folder of this program");
    {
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

    makePrivateFolder(volumesFolder_);
    if (mkdir(folder.c_str(), S_IRWXU) != 0) {
        release();
        return fail(FolderFailed, "The volume folder \u201c" + mountPoint + "\u201d could not be created");
    }

    std::optional<Error> failure;
    if (DiskImageFormat::readByLibarchive(kind))
        failure = ArchiveExtractor::extract(imagePath, folder);
    else
        failure = sevenZip_.extract(imagePath, folder, folder.string() + ".partition");
    if (failure) {
        VolumeTree::removeTree(folder);
        release();
        return fail(ExtractionFailed, failure->message);
    }
    VolumeTree::removeEscapes(folder);
    VolumeTree::makeReadOnly(folder);

    AttachedImage image{fs::absolute(imagePath).lexically_normal().string(), folder.string(),
                        volumeNameFor(imagePath, kind)};
    std::lock_guard lock(mutex_);
    attaching_.erase(std::find(attaching_.begin(), attaching_.end(), folder.string()));
    attached_[folder.string()] = image;
    return image;
}

void DiskImage::attachAsync(const std::string &imagePath, std::string mountPoint, AttachCompletion completion)
{
    std::thread([this, imagePath, mountPoint = std::move(mountPoint), completion = std::move(completion)] {
        Error error;
        auto image = attach(imagePath, mountPoint, &error);
        std::optional<Error> failure;
        if (!image)
            failure = error;
        MainQueue::async([completion, image, failure] { completion(image, failure); });
    }).detach();
}

bool DiskImage::detach(const std::string &mountPoint, Error *error)
{
    const fs::path folder = fs::path(mountPoint).lexically_normal();
    if (!isVolumePath(folder)) {
        if (error)
            *error = makeError(BadMountPoint, "\u201c" + mountPoint + "\u201d is not a volume folder of this program");
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (std::find(attaching_.begin(), attaching_.end(), folder.string()) != attaching_.end()) {
            if (error)
                *error = makeError(BadMountPoint, "\u201c" + mountPoint + "\u201d is still being attached");
            return false;
        }
    }
    std::error_code ec;
    struct stat info {};
    const bool present = lstat(folder.c_str(), &info) == 0;
    // A link in the volumes folder is removed itself, never followed.
    const bool removed = !present || (S_ISDIR(info.st_mode) ? VolumeTree::removeTree(folder)
                                                            : fs::remove(folder, ec));
    std::lock_guard lock(mutex_);
    if (!removed) {
        if (error)
            *error = makeError(FolderFailed, "The volume folder \u201c" + mountPoint + "\u201d could not be deleted");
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

void DiskImage::clearLeftovers()
{
    std::vector<fs::path> leftovers;
    {
        std::lock_guard lock(mutex_);
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(volumesFolder_, ec)) {
            const auto path = entry.path().string();
            if (!attached_.count(path) && std::find(attaching_.begin(), attaching_.end(), path) == attaching_.end())
                leftovers.push_back(entry.path());
        }
    }
    for (const auto &path : leftovers) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(path, ec)))
            VolumeTree::removeTree(path);
        else
            fs::remove(path, ec);
    }
}

} // namespace Platform
