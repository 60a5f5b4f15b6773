/*
 * Keeps an installed copy of the helper's bundle up to date. The build numbers of the running and
 * the installed bundle decide whether anything is done; if so, the running bundle is copied under
 * a temporary name, the old bundles are removed and the copy is renamed into place.
 */
#include "Client/Helper/OVLHelperInstaller.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A bundle that cannot be opened and one without a version both give an empty string, which the
// update rule takes as a reason to install.
std::string bundleVersion(const std::string &path)
{
    const auto bundle = Platform::Bundle::open(path);
    if (!bundle)
        return {};
    return bundle->version().value_or("");
}

// A failed removal is only logged, and the number tells which of the two calls it came from.
void removeLogged(const fs::path &path, int number)
{
    if (const auto removal = Platform::TreeRemoval::remove(path); !removal.complete())
        VDLog(VDLogLevelWarning, "copyAppToInstallLocation: Error: removeItemAtPath ({}): {}", number,
              removal.error ? std::error_code(removal.error, std::generic_category()).message()
                            : std::string("a file system is mounted inside"));
}

} // namespace

bool OVLInstalledHelperNeedsUpdate(const std::string &ownVersion, const std::string &installedVersion)
{
    if (installedVersion.empty() || installedVersion.find('.') != std::string::npos)
        return true;
    // Compared as integers, not as text: installed 99 against own 120 asks for an update, although
    // "99" sorts after "120". Equal builds are left alone.
    return Platform::Value(installedVersion).integerValue() < Platform::Value(ownVersion).integerValue();
}

std::optional<std::string> OVLCopyAppToInstallLocation(const std::string &runningBundlePath)
{
    const fs::path folder = Platform::StandardFolders::dataHome() / OVLDataFolderName / OVLHelperFolderName;
    (void)Platform::StandardFolders::createFolderTree(folder, 0755);
    const fs::path target = folder / fs::path(runningBundlePath).filename();
    const std::string own = bundleVersion(runningBundlePath);
    if (!OVLInstalledHelperNeedsUpdate(own, bundleVersion(target.string())))
        return target.string();

    VDLog(VDLogLevelInfo, "Updating Orvelle Helper to Build {}", own);
    // Copied beside the target first, so a failed copy leaves no half bundle in its place.
    const fs::path partial = folder / (target.filename().string() + ".partial");
    std::error_code error;
    // Clears what an interrupted earlier run may have left, so old files do not mix with the new
    // copy.
    Platform::TreeRemoval::remove(partial);
    fs::copy(runningBundlePath, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks,
             error);
    if (error) {
        VDLog(VDLogLevelError, "copyAppToInstallLocation: Error: copyItemAtPath (3): {}", error.message());
        Platform::TreeRemoval::remove(partial);
        return std::nullopt;
    }
    // The old bundle has to go first, because a rename cannot replace a directory that has
    // contents.
    removeLogged(target, 1);
    removeLogged(folder / OVLLegacyHelperBundleName, 2);
    fs::rename(partial, target, error);
    if (error) {
        VDLog(VDLogLevelError, "copyAppToInstallLocation: Error: copyItemAtPath (3): {}", error.message());
        return std::nullopt;
    }
    return target.string();
}
