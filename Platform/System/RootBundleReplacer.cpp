#include "Platform/System/RootBundleReplacer.hpp"

#include "Platform/System/Bundle.hpp"
#include "Platform/System/RootTree.hpp"
#include "Platform/System/Updater.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

using RootTree::Descriptor;

constexpr const char *stagingPurpose = "moving";
constexpr const char *updatePurpose = "update";
constexpr const char *archiveCopyName = "update.archive";
// In an update's work folder: the identity of the bundle being swapped in, and an older
// previous copy on its way out.
constexpr const char *landingNote = "landing";
constexpr const char *olderPreviousName = "older.previous";

Error failure(const std::string &message)
{
    return Error{RootBundleReplacer::domain, 1, message, {}};
}

std::string reason()
{
    return std::strerror(errno);
}

bool isPlainAbsolutePath(const std::string &path)
{
    const fs::path p(path);
    return p.is_absolute() && p.lexically_normal() == p && !p.filename().empty() && path.find('\0') == path.npos;
}

// A version or a signature on the command line: short text without control characters.
bool isPlainText(const std::string &text)
{
    return !text.empty() && text.size() <= 256 && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != 0x7f;
    });
}

// Only root may have written it: root's, and no one else may write it.
bool isRootsAlone(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The destination's folder, opened without links and held by this run alone.
struct Place {
    Descriptor folder;
    std::string name;
    std::string destination;
};

// Before an update is exchanged with the installed copy, its folder's identity is noted in
// the work folder: after a kill, the copy in place tells whether the exchange happened, and so
// whether the copy in the work folder is the update or the replaced copy to be kept.
bool noteLanding(int staging, const std::string &name)
{
    struct stat incoming {};
    if (fstatat(staging, name.c_str(), &incoming, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    const std::string note = std::to_string(incoming.st_dev) + " " + std::to_string(incoming.st_ino) + "\n";
    const Descriptor file(
        openat(staging, landingNote, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file && write(file.get(), note.data(), note.size()) == static_cast<ssize_t>(note.size()) &&
           fsync(file.get()) == 0 && fsync(staging) == 0;
}

bool landed(const Place &place, int staging)
{
    char note[64] = {};
    const Descriptor file(openat(staging, landingNote, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file || read(file.get(), note, sizeof note - 1) <= 0)
        return false;
    struct stat installed {};
    return fstatat(place.folder.get(), place.name.c_str(), &installed, AT_SYMLINK_NOFOLLOW) == 0 &&
           std::to_string(installed.st_dev) + " " + std::to_string(installed.st_ino) + "\n" == note;
}

// The copy an update replaced, which lies in the work folder (under the exchange's aside name
// when a two-step exchange was cut short), becomes "<destination>.previous"; an older one goes
// into the work folder first. Each step is one rename, so a run killed at any of them is
// finished by the next. False when the copy could not be kept: the work folder must stay.
bool keepReplaced(const Place &place, int staging)
{
    const int folder = place.folder.get();
    const std::string previous = place.name + ".previous";
    struct stat info {};
    std::string replaced = place.name;
    if (fstatat(staging, replaced.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        replaced = RootTree::exchangingName(place.name);
        if (fstatat(staging, replaced.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return true; // already kept
    }
    const bool hadPrevious = fstatat(folder, previous.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
    if ((hadPrevious && renameat(folder, previous.c_str(), staging, olderPreviousName) != 0) ||
        renameat(staging, replaced.c_str(), folder, previous.c_str()) != 0) {
        std::fprintf(stderr, "orvelle-replace: the old copy could not be kept as %s.previous: %s\n",
                     place.destination.c_str(), reason().c_str());
        return false;
    }
    return true;
}

// What an interrupted run left beside the destination goes, but for what it was to keep: a
// two-step exchange cut short between its renames left the installed copy aside in its folder,
// and it is put back first; an update that was exchanged left the copy it replaced, which is
// kept as "<destination>.previous".
void clearLeftovers(const Place &place)
{
    for (const std::string &entry :
         RootTree::namesIn(place.folder.get()).value_or(std::vector<std::string>())) {
        const bool update = RootTree::isHiddenFolderName(entry, place.name, updatePurpose);
        if (!update && !RootTree::isHiddenFolderName(entry, place.name, stagingPurpose))
            continue;
        struct stat info {};
        struct stat installed {};
        if (fstatat(place.folder.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != 0)
            continue;
        const Descriptor left(openat(place.folder.get(), entry.c_str(), RootTree::folderFlags));
        if (!left)
            continue;
        if (fstatat(place.folder.get(), place.name.c_str(), &installed, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT)
            renameat(left.get(), RootTree::exchangingName(place.name).c_str(), place.folder.get(),
                     place.name.c_str());
        if (update && landed(place, left.get()) && !keepReplaced(place, left.get()))
            continue;
        RootTree::remove(place.folder.get(), entry);
    }
}

std::optional<Place> openPlace(const std::vector<std::string> &allowed, const std::string &destination,
                               std::string &why)
{
    if (std::find(allowed.begin(), allowed.end(), destination) == allowed.end() ||
        !isPlainAbsolutePath(destination) || fs::path(destination).extension() != ".app") {
        why = destination + " is not where this program installs the application";
        return std::nullopt;
    }
    const fs::path to(destination);
    auto folder = RootTree::openFolder(to.parent_path(), why);
    if (!folder)
        return std::nullopt;
    // Two runs at once would take each other's work for leftovers.
    if (flock(folder->get(), LOCK_EX) != 0) {
        why = "Cannot lock " + to.parent_path().string() + ": " + reason();
        return std::nullopt;
    }
    Place place{std::move(*folder), to.filename().string(), destination};
    clearLeftovers(place);
    return place;
}

// The bundle named like the destination inside `staging` takes the destination's place; the
// one that was there is kept as "<destination>.previous" or goes with the staging folder.
// `kept` is false when a replaced copy to be kept is still in the staging folder.
std::optional<Error> putInPlace(const Place &place, int staging, bool keepPrevious, bool &kept)
{
    kept = true;
    const int folder = place.folder.get();
    const std::string &name = place.name;
    struct stat existing {};
    if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (renameat(staging, name.c_str(), folder, name.c_str()) != 0)
            return failure("Cannot move the copy into place: " + reason());
        return std::nullopt;
    }
    if (keepPrevious && !noteLanding(staging, name))
        return failure("Cannot note the update's swap: " + reason());
    // A two-step exchange that failed at its last rename still put the update in place.
    if (!RootTree::exchange(staging, name, folder, name)) {
        const int number = errno;
        if (!keepPrevious || !landed(place, staging)) {
            errno = number;
            return failure("Cannot move the copy into place: " + reason());
        }
    }
    // The new copy is in place and the old one in the staging folder: only now may an older
    // previous copy go.
    if (keepPrevious)
        kept = keepReplaced(place, staging);
    return std::nullopt;
}

} // namespace

RootBundleReplacer::RootBundleReplacer(std::vector<std::string> allowedDestinations, std::string identifier,
                                       CallerFileAccess caller, VersionOrder compareVersions, Limits limits)
    : allowed_(std::move(allowedDestinations)), identifier_(std::move(identifier)),
      caller_(std::move(caller)), compareVersions_(std::move(compareVersions)), limits_(limits)
{
}

std::optional<Error> RootBundleReplacer::copy(const std::string &source, const std::string &destination) const
{
    std::string why;
    const auto place = openPlace(allowed_, destination, why);
    if (!place)
        return failure(why);
    struct stat existing {};
    if (fstatat(place->folder.get(), place->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISDIR(existing.st_mode))
        return failure(destination + " is a link or a file, not a bundle");

    // The user may name her own folder through links of hers; below it nothing is followed,
    // and nothing she could not read herself is read.
    if (!isPlainAbsolutePath(source))
        return failure("The source must be an absolute path: " + source);
    const auto canonical = caller_.realPath(source);
    if (!canonical)
        return failure("Cannot find " + source + ": " + reason());
    const auto bundle = RootTree::openFolder(*canonical, why, &caller_);
    if (!bundle)
        return failure(why);
    struct stat top {}, plist {};
    const Descriptor contents(caller_.openAt(bundle->get(), "Contents", RootTree::folderFlags));
    if (fstat(bundle->get(), &top) != 0 || !contents ||
        caller_.statAt(contents.get(), "Info.plist", plist) != 0 || !S_ISREG(plist.st_mode))
        return failure(source + " is no bundle");

    const auto staging = RootTree::makeHiddenFolder(place->folder.get(), place->name, stagingPurpose);
    if (!staging)
        return failure("Cannot make a folder beside " + destination + ": " + reason());
    const auto abandon = [&](const std::string &message) {
        RootTree::remove(place->folder.get(), *staging);
        return failure(message);
    };
    const Descriptor stagingFolder(openat(place->folder.get(), staging->c_str(), RootTree::folderFlags));
    if (!stagingFolder || mkdirat(stagingFolder.get(), place->name.c_str(), 0700) != 0)
        return abandon("Cannot make the copy beside " + destination + ": " + reason());
    {
        const Descriptor copy(openat(stagingFolder.get(), place->name.c_str(), RootTree::folderFlags));
        if (!copy)
            return abandon("Cannot open the copy beside " + destination + ": " + reason());
        std::uint64_t budget = limits_.bundleBytes;
        if (!RootTree::copyEntries(bundle->get(), copy.get(), caller_, budget, why))
            return abandon("Cannot copy " + source + ": " + why);
        if (fchmod(copy.get(), top.st_mode & RootTree::keptModeBits) != 0)
            return abandon("Cannot set the copy's mode: " + reason());
        // Judged on root's own copy, which the user can no longer change: what lands must
        // be the application, with nothing in it that leads out of it.
        if (const auto link = VolumeTree::firstLinkLeaving(copy.path()))
            return abandon("Cannot copy " + source + ": its link " + link->string() +
                           " leads out of the bundle or nowhere");
        const auto copied = Bundle::openStrictly(copy.path());
        if (!copied)
            return abandon("Cannot copy " + source + ": " + copied.error().message);
        const std::string identifier = copied->identifier().value_or("");
        if (identifier != identifier_)
            return abandon("Cannot copy " + source + ": it is another application (" +
                           (identifier.empty() ? "no identifier" : identifier) + ")");
    }
    bool kept = true;
    if (auto error = putInPlace(*place, stagingFolder.get(), false, kept))
        return abandon(error->message);
    RootTree::remove(place->folder.get(), *staging);
    return std::nullopt;
}

std::optional<Error> RootBundleReplacer::update(const SignedArchive &archive,
                                                const std::string &destination) const
{
    if (!isPlainText(archive.version) || !isPlainText(archive.signature))
        return failure("The update's version and signature must be short lines of text");
    if (!isPlainAbsolutePath(archive.path))
        return failure("The update's archive must be an absolute path: " + archive.path);
    std::string why;
    const auto place = openPlace(allowed_, destination, why);
    if (!place)
        return failure(why);

    // The installed copy judges the update: its key, identifier and version count only when
    // no one but root could have written them.
    const Descriptor installed(openat(place->folder.get(), place->name.c_str(), RootTree::folderFlags));
    if (!installed)
        return failure("There is no bundle at " + destination + " to update: " + reason());
    const Descriptor contents(openat(installed.get(), "Contents", RootTree::folderFlags));
    const Descriptor plist(
        contents ? openat(contents.get(), "Info.plist", O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK) : -1);
    struct stat plistInfo {};
    if (!plist || fstat(plist.get(), &plistInfo) != 0 || !S_ISREG(plistInfo.st_mode))
        return failure("The bundle at " + destination + " has no Info.plist of its own");
    if (!isRootsAlone(place->folder.get()) || !isRootsAlone(installed.get()) ||
        !isRootsAlone(contents.get()) || !isRootsAlone(plist.get()))
        return failure("The bundle at " + destination + " is not root's alone: it cannot judge an update");
    const auto bundle = Bundle::openStrictly(installed.path());
    if (!bundle)
        return failure("The bundle at " + destination + " cannot judge an update: " + bundle.error().message);
    UpdateInstaller::Host host;
    host.bundlePath = destination;
    host.identifier = bundle->identifier().value_or("");
    host.version = bundle->version().value_or("");
    host.publicKeyBase64 = bundle->stringForKey(Updater::publicKeyInfoKey).value_or("");
    host.compareVersions = compareVersions_;
    host.maximumUnpackedBytes = limits_.bundleBytes;
    if (host.identifier.empty() || host.version.empty())
        return failure("The bundle at " + destination + " names no identifier or version");
    if (host.publicKeyBase64.empty())
        return failure("The bundle at " + destination + " carries no update key: it accepts no update");

    const auto work = RootTree::makeHiddenFolder(place->folder.get(), place->name, updatePurpose);
    if (!work)
        return failure("Cannot make a folder beside " + destination + ": " + reason());
    const auto abandon = [&](const std::string &message) {
        RootTree::remove(place->folder.get(), *work);
        return failure(message);
    };
    const Descriptor workFolder(openat(place->folder.get(), work->c_str(), RootTree::folderFlags));
    if (!workFolder)
        return abandon("Cannot open the folder beside " + destination + ": " + reason());
    // From here on the bytes are root's: the user may change her file as she likes.
    std::uint64_t budget = limits_.archiveBytes;
    if (!RootTree::copyFile(AT_FDCWD, archive.path, workFolder.get(), archiveCopyName, caller_, budget, why))
        return abandon("Cannot take the update's archive: " + why);

    const std::string workPath = workFolder.path();
    AppcastItem item;
    item.version = archive.version;
    item.edSignature = archive.signature;
    Error error;
    const auto prepared =
        UpdateInstaller::prepare(workPath + "/" + archiveCopyName, item, host, workPath, &error);
    if (!prepared)
        return abandon(error.message);

    const std::string unpackedName = fs::path(prepared->bundlePath).parent_path().filename().string();
    const std::string bundleName = fs::path(prepared->bundlePath).filename().string();
    const Descriptor unpacked(openat(workFolder.get(), unpackedName.c_str(), RootTree::folderFlags));
    const Descriptor newBundle(unpacked ? openat(unpacked.get(), bundleName.c_str(), RootTree::folderFlags)
                                        : -1);
    if (!newBundle)
        return abandon("Cannot open the unpacked update: " + reason());
    if (!RootTree::settle(newBundle.get(), why))
        return abandon("Cannot make the update root's: " + why);
    if (renameat(unpacked.get(), bundleName.c_str(), workFolder.get(), place->name.c_str()) != 0)
        return abandon("Cannot name the update: " + reason());
    bool kept = true;
    if (auto error = putInPlace(*place, workFolder.get(), true, kept))
        return abandon(error->message);
    // A replaced copy that could not be kept yet stays with the work folder for the next run.
    if (kept)
        RootTree::remove(place->folder.get(), *work);
    return std::nullopt;
}

} // namespace Platform
