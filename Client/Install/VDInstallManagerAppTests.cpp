// Questions about files, application bundles and volumes; no state, answered afresh.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Client/Foundation/VDVersionComparator.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/ExecutableArchitectures.hpp"
#include "Platform/System/FileSizes.hpp"
#include "Platform/System/LocalProgram.hpp"
#include "Platform/System/Volumes.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The comparison ignores case, so "Game.APP" passes, and looks at the last extension alone, so
// "Game.app.zip" does not. A path with a trailing slash has no file name and fails too.
bool hasAppExtension(const std::string &path)
{
    return CStrings::caseFolded(fs::path(path).extension().string()) == ".app";
}

// atTop: the item lies in the folder searched itself, not in one of its subfolders.
// isPackaged: a folder bundle, whose contents the walk may pass over.
using Accepts = bool (*)(const std::string &path, bool atTop, bool *isPackaged);

// Leaves the position unused, so applications count at any depth, both folder bundles and single
// runnable files named like one.
bool isApplication(const std::string &path, bool, bool *isPackaged)
{
    return VDInstallManager::isApplicationAtURL(path, isPackaged);
}

// A plain executable counts only at the top of what was given: a game's folder holds its
// launcher there, and its binary, crash handler and support scripts in subfolders.
bool isProgram(const std::string &path, bool atTop, bool *isPackaged)
{
    *isPackaged = VDInstallManager::isApplicationAtURL(std::optional<std::string>(path));
    // The optional picks the overload that accepts folders only, so its answer also serves as
    // isPackaged. A single file ending in .app goes on to the switch below.
    if (*isPackaged)
        return true;
    switch (Platform::LocalProgram::kindOf(path)) {
    case Platform::LocalProgram::Kind::DesktopEntry:
    case Platform::LocalProgram::Kind::AppImage:
        return true;
    case Platform::LocalProgram::Kind::Executable:
        return atTop;
    case Platform::LocalProgram::Kind::None:
        break;
    }
    return false;
}

// Appends to found depth first, each item ahead of what lies inside it. A folder that can't be
// read adds nothing and raises no error, and a stopped walk leaves what it had found so far.
void walk(const fs::path &folder, unsigned options, Accepts accepts, const std::atomic<bool> *stop,
          std::vector<std::string> &found, bool atTop = true)
{
    // A null stop means the walk can't be cancelled. Relaxed order is enough, because the flag
    // announces no other data.
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    std::error_code error;
    std::vector<fs::path> children;
    for (fs::directory_iterator it(folder, error), end; !error && it != end && !stopped(); it.increment(error))
        children.push_back(it->path());
    // Directory order is unspecified. Sorting makes the result repeatable, which matters to
    // locateGameAppInFolder, whose last resort is the first entry.
    std::sort(children.begin(), children.end());
    for (const auto &child : children) {
        if (stopped())
            return;
        const auto name = child.filename().string();
        if ((options & VDInstallManager::VDSkipsHiddenFiles) && !name.empty() && name[0] == '.')
            continue;
        // The status of the link itself is needed here: the application test uses stat, which
        // follows links and would accept one. Skipping links also keeps the walk out of cycles.
        const auto status = fs::symlink_status(child, error);
        // A link is never an application of the folder, nor a way into another folder.
        if (fs::is_symlink(status))
            continue;
        const bool isFolder = fs::is_directory(status);
        // Tests the item's own name, not its whole path, so a matching word in a parent folder's
        // name excludes nothing.
        if (VDInstallManager::isKTROrOVL(name))
            continue; // the store's own items, and nothing inside them
        bool packaged = false;
        const bool application = accepts(child.string(), atTop, &packaged);
        if (application)
            found.push_back(child.string());
        // Both flags are needed, since isApplicationAtURL reports any folder as packaged: a plain
        // "Data" folder is packaged but no application, and is still entered. Without the option,
        // bundles are entered as well, and an application nested in Foo.app is listed after it.
        if (isFolder && !((options & VDInstallManager::VDSkipsPackageDescendants) && application && packaged))
            walk(child, options, accepts, stop, found, false);
    }
}

} // namespace

// Looks at every component, not just the last: "a/.b/c" is true, while "./a/../b" is false because
// the two navigation names are exempt.
bool VDInstallManager::pathComponentBeginsWithDot(const std::string &path)
{
    for (const auto &component : fs::path(path))
        if (const auto name = component.string();
            !name.empty() && name[0] == '.' && name != "." && name != "..")
            return true;
    return false;
}

bool VDInstallManager::isKTROrOVL(const std::string &nameOrPath)
{
    // The product-family words: two that the store's and its sibling's names share, and one
    // of either product's own.
    const auto text = CStrings::caseFolded(nameOrPath);
    // Both parts must occur somewhere in the text, then one of the two words below: "Orvelle.app"
    // passes, "orv-elle" alone fails, and "orv-elle ktr" passes.
    if (text.empty() || text.find("orv") == std::string::npos || text.find("elle") == std::string::npos)
        return false;
    return text.find("orvelle") != std::string::npos || text.find("ktr") != std::string::npos;
}

bool VDInstallManager::isAliasAtPath(const std::string &path)
{
    // lstat examines the link rather than its target, so a link whose target is gone still counts.
    struct stat info {};
    return !path.empty() && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Follows links. isPackaged is written as soon as the item is found to exist, ahead of the
// extension test, so it is true for any folder; when the item can't be read it keeps the caller's
// value and needs initialising there.
bool VDInstallManager::isApplicationAtURL(const std::string &path, bool *isPackaged)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    const bool folder = S_ISDIR(info.st_mode);
    if (isPackaged)
        *isPackaged = folder;
    if (!hasAppExtension(path))
        return false;
    // A folder bundle, or a single runnable file named like one.
    return folder ? true : (S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR));
}

// The stricter form: only a folder bundle passes, never a single runnable file.
bool VDInstallManager::isApplicationAtURL(const std::optional<std::string> &path)
{
    bool packaged = false;
    return path && isApplicationAtURL(*path, &packaged) && packaged;
}

bool VDInstallManager::isApplicationAtPath(const std::string &path)
{
    return !path.empty() && isApplicationAtURL(std::optional<std::string>(path));
}

// No path, no readable bundle and no stated minimum all give the same empty answer, which
// checkBundleMinSysVersAtURL takes as no obstacle.
std::optional<std::string> VDInstallManager::bundleMinSysVersAtURL(const std::optional<std::string> &path)
{
    if (!path)
        return std::nullopt;
    const auto bundle = Platform::Bundle::open(*path);
    return bundle ? bundle->minimumSystemVersion() : std::nullopt;
}

std::optional<std::string> VDInstallManager::bundleMinSysVersAtPath(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    return bundleMinSysVersAtURL(path);
}

bool VDInstallManager::checkBundleMinSysVersAtURL(const std::optional<std::string> &path)
{
    if (!path)
        return true;
    const auto minimum = bundleMinSysVersAtURL(path);
    const auto running = VDSystemVersionString();
    // With either version unknown the application is let through. Below, a result of zero passes
    // too, so a system exactly at the minimum is accepted.
    if (!minimum || minimum->empty() || running.empty())
        return true;
    return VDVersionComparator::defaultComparator().compareVersion(running, *minimum) >= 0;
}

// An empty path fails here, whereas a missing path passes in the URL form.
bool VDInstallManager::checkBundleMinSysVersAtPath(const std::string &path)
{
    return !path.empty() && checkBundleMinSysVersAtURL(path);
}

bool VDInstallManager::is32BitAppOn64BitOSAtURL(const std::optional<std::string> &path)
{
    if (!path)
        return false;
    const auto bundle = Platform::Bundle::open(*path);
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    if (!executable)
        return false;
    const auto architectures = Platform::ExecutableArchitectures::of(*executable);
    const auto has = [&](std::uint32_t value) {
        return std::find(architectures.begin(), architectures.end(), value) != architectures.end();
    };
    // An empty list means nothing could be learned and is not reported as 32-bit. A file with i386
    // alone gives true; one with i386 and x86_64 gives false.
    return !architectures.empty() && !has(Platform::ExecutableArchitectures::x86_64) &&
           !has(Platform::ExecutableArchitectures::arm64);
}

bool VDInstallManager::is32BitAppOn64BitOSAtPath(const std::string &path)
{
    return is32BitAppOn64BitOSAtURL(path);
}

bool VDInstallManager::isReadOnlyVolumeAtURL(const std::optional<std::string> &path)
{
    if (!path || path->empty())
        return false;
    // An attached image's folder stands for a read-only mounted volume.
    const auto volumes = Platform::DiskImage::shared().volumesFolder().lexically_normal().string() + "/";
    // A prefix test on normalised text. The closing slash keeps neighbours out: with volumes in
    // "/a/V", "/a/V/Game/X.app" matches, but "/a/V2/X.app" and "/a/V" itself do not.
    if (fs::path(*path).lexically_normal().string().rfind(volumes, 0) == 0)
        return true;
    return Platform::Volumes::isReadOnly(*path);
}

bool VDInstallManager::isNetworkVolumeAtURL(const std::optional<std::string> &path)
{
    return path && !path->empty() && Platform::Volumes::isNetworkVolume(*path);
}

std::vector<std::string> VDInstallManager::locateAllAppURLsInURL(const std::optional<std::string> &folder,
                                                                 unsigned options)
{
    std::vector<std::string> found;
    if (folder)
        walk(*folder, options, isApplication, nullptr, found);
    return found;
}

// An empty argument gives no value, while a folder without applications gives an empty list.
std::optional<std::vector<std::string>> VDInstallManager::locateAllAppURLsInPath(const std::string &folder,
                                                                                 unsigned options)
{
    if (folder.empty())
        return std::nullopt;
    return locateAllAppURLsInURL(folder, options);
}

// Judges the item as if at the top, so a plain executable counts. The local flag is required,
// because isProgram writes through the pointer unchecked.
bool VDInstallManager::isProgramAtPath(const std::string &path)
{
    bool packaged = false;
    return isProgram(path, true, &packaged);
}

// Once stop is set, the list returned may be partial; nothing in the result says so.
std::vector<std::string> VDInstallManager::locateAllProgramsInPath(const std::string &folder, unsigned options,
                                                                   const std::atomic<bool> *stop)
{
    std::vector<std::string> found;
    if (!folder.empty())
        walk(folder, options, isProgram, stop, found);
    return found;
}

std::optional<std::string> VDInstallManager::locateGameAppInFolder(const std::string &folder,
                                                                   const std::optional<std::string> &bundleID)
{
    const auto applications = locateAllAppURLsInPath(folder, VDSkipsPackageDescendants | VDSkipsHiddenFiles)
                                  .value_or(std::vector<std::string>{});
    if (applications.empty())
        return std::nullopt;
    std::optional<std::string> chosen;
    // A sole application is taken without comparing its identifier. Among several, a matching
    // identifier wins, then the largest one directly in the folder.
    if (applications.size() > 1) {
        if (bundleID && !bundleID->empty())
            for (const auto &application : applications)
                if (const auto bundle = Platform::Bundle::open(application);
                    bundle && bundle->identifier() == *bundleID) {
                    chosen = application;
                    break;
                }
        if (!chosen) {
            std::uint64_t largest = 0;
            for (const auto &application : applications) {
                const auto slash = application.rfind('/');
                // For the folder "/G", "/G/A.app" is weighed but "/G/Sub/B.app" is not, however
                // large it is.
                if (slash == std::string::npos || application.substr(0, slash) != folder)
                    continue;
                const auto size = Platform::FileSizes::logicalSize(application);
                // On equal sizes the earlier name stays, and a size of zero is never chosen.
                if (size > largest) {
                    largest = size;
                    chosen = application;
                }
            }
        }
    }
    return chosen ? chosen : applications.front();
}
