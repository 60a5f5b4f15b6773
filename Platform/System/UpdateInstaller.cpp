/*
 * Checks a downloaded archive and puts the bundle it holds in place of the installed one.
 * makeWorkFolder gives the place to work in, prepare goes from the archive's size and signature to
 * the unpacked bundle's identity, version, links and program, and swap takes only what prepare
 * returned. The swap is two renames, with the old copy kept under the name previousCopyPath gives
 * until removePreviousCopy or the next swap deletes it. Failures carry an UpdaterError, and
 * prepare stops at the first one.
 */
#include "Platform/System/UpdateInstaller.hpp"

#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/ArchiveExtractor.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Ed25519.hpp"
#include "Platform/System/TreeRemoval.hpp"
#include "Platform/System/UpdaterError.hpp"
#include "Platform/System/VolumeTree.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// Fills the error only when the caller gave one; callers with an optional result ignore the
// returned false and return nullopt themselves.
bool fail(Error *error, std::int64_t code, const std::string &message)
{
    if (error)
        *error = UpdaterError::make(code, message);
    return false;
}

// Keeps a lone "/" as it is. Without this, the parent path of "dir/App.app/" would be the bundle
// itself rather than the folder holding it.
std::string trailingSlashless(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The relaunch starts this file: a bundle without it would be swapped in and never start.
bool hasRunnableExecutable(const Bundle &bundle)
{
    const auto name = bundle.executableName();
    if (!bundle.executablePath())
        return false;
    const fs::path root(bundle.path());
    // Resolved against the bundle's root, so the stat below looks at the file the name finally
    // leads to within the bundle.
    const auto resolved = VolumeTree::resolveBeneath(root, fs::path("Contents/MacOS") / *name);
    struct stat info {};
    return resolved && stat((root / *resolved).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IXUSR) && info.st_size > 0;
}

} // namespace

std::string UpdateInstaller::previousCopyPath(const std::string &bundlePath)
{
    // "dir/App.app/" gives "dir/App.app.previous", a sibling; with the slash kept, the name would
    // lie inside the bundle. A sibling also shares its folder, so swap can rename from one to the
    // other.
    return trailingSlashless(bundlePath) + ".previous";
}

std::optional<std::string> UpdateInstaller::makeWorkFolder(const std::string &bundlePath, Error *error)
{
    const fs::path bundle(trailingSlashless(bundlePath));
    const std::string name = "." + bundle.filename().string() + ".update-XXXXXX";
    // Beside the bundle the unpacked copy normally lies on the same file system, which the rename
    // in swap needs: rename cannot cross file systems. mkdtemp writes the chosen name over the X's
    // in this string, so the string itself is the result.
    std::string pattern = (bundle.parent_path() / name).string();
    if (mkdtemp(pattern.data()))
        return pattern;
    // A folder the user cannot write: the update is downloaded and checked in the user's
    // cache; the privileged swap takes only the signed archive from there and checks it anew.
    if (errno == EACCES || errno == EPERM || errno == EROFS) {
        const fs::path cache = StandardFolders::cacheHome() / "orvelle" / "Updates";
        std::error_code ec;
        // The result is not looked at here: if the cache folder cannot be made, the mkdtemp below
        // fails and its errno is reported.
        fs::create_directories(cache, ec);
        pattern = (cache / name).string();
        if (mkdtemp(pattern.data()))
            return pattern;
    }
    fail(error, UpdaterError::InstallationError,
         "Cannot make a folder for the update of " + bundle.string() + ": " + std::strerror(errno));
    return std::nullopt;
}

std::optional<UpdateInstaller::PreparedUpdate>
UpdateInstaller::prepare(const std::string &archivePath, const AppcastItem &item, const Host &host,
                         const std::string &workFolder, Error *error)
{
    std::error_code ec;
    const auto size = fs::file_size(archivePath, ec);
    if (ec) {
        fail(error, UpdaterError::UnarchivingError, "Cannot read the downloaded update: " + ec.message());
        return std::nullopt;
    }
    // A length of 0 means none was announced, and the size is then not compared. With 5000
    // announced, a file of 4999 or 5001 bytes fails before the signature is computed.
    if (item.length > 0 && size != item.length) {
        fail(error, UpdaterError::DownloadFailed,
             "The downloaded update has " + std::to_string(size) + " bytes instead of " +
                 std::to_string(item.length));
        return std::nullopt;
    }
    // A missing key or signature counts as a failed signature, never as nothing to check. This
    // stands before the extraction, so the extractor is given only bytes the key vouches for.
    if (host.publicKeyBase64.empty() || item.edSignature.empty() ||
        !Ed25519::verifyFile(archivePath, item.edSignature, host.publicKeyBase64)) {
        fail(error, UpdaterError::SignatureError, "The update is not signed by the publisher");
        return std::nullopt;
    }

    const fs::path unpacked = fs::path(workFolder) / "unpacked";
    fs::create_directory(unpacked, ec);
    if (ec) {
        fail(error, UpdaterError::UnarchivingError, "Cannot make the unpacking folder: " + ec.message());
        return std::nullopt;
    }
    if (auto failure = ArchiveExtractor::extract(
            archivePath, unpacked, {.byteLimit = host.maximumUnpackedBytes, .refuseUnsafeEntries = true})) {
        fail(error, UpdaterError::UnarchivingError, "The update cannot be unpacked: " + failure->message);
        return std::nullopt;
    }

    // Exactly one bundle at the top, a real folder.
    std::optional<fs::path> found;
    // Entries without the ".app" extension are passed over. If the folder cannot be listed, the
    // loop does not run and the update is refused below for holding no bundle.
    for (const auto &entry : fs::directory_iterator(unpacked, ec)) {
        if (entry.path().extension() != ".app")
            continue;
        // is_directory follows links, so a link to a folder would pass it; is_symlink turns that
        // away. A second ".app" finds the first already set and fails too.
        if (found || !entry.is_directory() || entry.is_symlink()) {
            fail(error, UpdaterError::ValidationError, "The update holds no single application bundle");
            return std::nullopt;
        }
        found = entry.path();
    }
    if (!found) {
        fail(error, UpdaterError::ValidationError, "The update holds no application bundle");
        return std::nullopt;
    }
    const auto bundle = Bundle::openStrictly(found->string());
    if (!bundle) {
        fail(error, UpdaterError::ValidationError, "The update's bundle cannot be read: " + bundle.error().message);
        return std::nullopt;
    }
    if (bundle->identifier().value_or("") != host.identifier) {
        fail(error, UpdaterError::ValidationError,
             "The update is for another application (" + bundle->identifier().value_or("none") + ")");
        return std::nullopt;
    }
    const std::string version = bundle->version().value_or("");
    // Compared as text, not by order: an announced "1.5" does not match a bundle that says
    // "1.5.0".
    if (version != item.version) {
        fail(error, UpdaterError::ValidationError,
             "The update's version " + version + " is not the announced " + item.version);
        return std::nullopt;
    }
    // Without a comparer nothing can be shown to be newer, so the update is refused. With 1.4
    // installed, 1.4 compares as 0 and 1.3 as -1, and both are refused; 1.5 gives 1 and goes on.
    if (!host.compareVersions || host.compareVersions(version, host.version) <= 0) {
        fail(error, UpdaterError::ValidationError,
             "The update's version " + version + " is not newer than " + host.version);
        return std::nullopt;
    }
    if (const auto link = VolumeTree::firstLinkLeaving(*found)) {
        fail(error, UpdaterError::UnarchivingError,
             "The update holds a link that leads out of the bundle or nowhere: " + link->string());
        return std::nullopt;
    }
    if (!hasRunnableExecutable(*bundle)) {
        fail(error, UpdaterError::ValidationError, "The update's program is missing or cannot be run");
        return std::nullopt;
    }
    // The archive's path and signature go along because privilegedSwap checks the archive again
    // instead of relying on the unpacked bundle.
    return PreparedUpdate{found->string(), archivePath, item.version, item.edSignature};
}

std::optional<Error> UpdateInstaller::swap(const PreparedUpdate &update, const Host &host)
{
    const std::string &newBundlePath = update.bundlePath;
    const std::string installed = trailingSlashless(host.bundlePath);
    const std::string previous = previousCopyPath(installed);
    const std::string folder = fs::path(installed).parent_path().string();
    // Renaming changes the entries of the holding folder, so write permission there decides, not
    // that on the bundle.
    if (access(folder.c_str(), W_OK) != 0) {
        if (host.privilegedSwap)
            return host.privilegedSwap(update, installed);
        return UpdaterError::make(UpdaterError::InstallationError,
                                  "The folder " + folder + " is not writable");
    }
    // A folder cannot be renamed onto one that is not empty, so an older copy has to go first. If
    // part of it stays, the rename below fails and the installed copy has not moved.
    TreeRemoval::remove(previous);
    if (std::rename(installed.c_str(), previous.c_str()) != 0)
        return UpdaterError::make(UpdaterError::InstallationError, "Cannot set the installed copy aside: " +
                                                                       std::string(std::strerror(errno)));
    if (std::rename(newBundlePath.c_str(), installed.c_str()) != 0) {
        // Read before the rename back, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        // Puts the old copy back under its own name, since at this point nothing stands at the
        // installed path.
        std::rename(previous.c_str(), installed.c_str());
        return UpdaterError::make(UpdaterError::InstallationError,
                                  "Cannot move the update in place: " + reason);
    }
    return std::nullopt;
}

void UpdateInstaller::removePreviousCopy(const std::string &bundlePath)
{
    // When no earlier copy exists this does nothing, as removing a missing item is no failure.
    TreeRemoval::remove(previousCopyPath(bundlePath));
}

} // namespace Platform
