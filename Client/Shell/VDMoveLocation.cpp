/*
 * Collects from the mount table, the user defaults and the file system what the move prompt needs
 * to know about a bundle. The loop device search picks the mount that holds the path and confirms
 * it in the sys folder. The gathering function joins that with the folder lists and the access
 * checks, and returns plain data, so the decision itself needs no disk.
 */
#include "Client/Shell/VDMoveLocation.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Workspace.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// mountinfo escapes blanks and the like as octal "\040".
std::string unescapeMountField(const std::string &field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The length test makes sure three characters follow the backslash. "\040" becomes octal
        // 40, which is 32, a blank; a backslash without three octal digits after it is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

} // namespace

std::optional<std::string> VDContainingDiskImageDevice(const std::string &path, const std::string &mountinfo,
                                                       const std::string &sysBlock)
{
    std::error_code ec;
    // Symlinks are resolved first, because the mount table lists real paths and the comparison
    // below looks at names only.
    const fs::path target = fs::weakly_canonical(path, ec);
    std::ifstream in(mountinfo);
    std::string line, bestMount, bestSource;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        fields >> id >> parent >> device >> root >> mountPoint;
        std::string word;
        // The number of optional fields varies from line to line, so the type and source can only
        // be found by reading up to the lone "-".
        while (fields >> word && word != "-") {
        }
        std::string type, source;
        fields >> type >> source;
        mountPoint = unescapeMountField(mountPoint);
        // The longest mount point containing the path wins: for "/media/img/X.app", "/media/img"
        // beats "/". At equal length the later line replaces the earlier one, as a later mount on
        // the same point covers the one before.
        if (!VDPathIsInside(target.string(), mountPoint) || mountPoint.size() < bestMount.size())
            continue;
        bestMount = mountPoint;
        bestSource = unescapeMountField(source);
    }
    // This also ends the search when the table could not be read or no mount matched, since the
    // source is then still empty.
    if (bestSource.rfind("/dev/loop", 0) != 0)
        return std::nullopt;
    // "/dev/loop3" gives "loop3", and the file looked for is "/sys/block/loop3/loop/backing_file".
    const std::string name = fs::path(bestSource).filename().string();
    if (!fs::exists(fs::path(sysBlock) / name / "loop" / "backing_file", ec))
        return std::nullopt;
    return bestSource;
}

bool VDIsAppOnReadOnlyVolume()
{
    const auto bundle = Platform::Bundle::mainBundle();
    return bundle && Platform::Workspace::isReadOnlyVolume(bundle->path());
}

VDMoveFacts VDGatherMoveFacts(const std::string &bundlePath)
{
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    VDMoveFacts facts;
    facts.bundlePath = bundlePath;
    facts.loopDevice = VDContainingDiskImageDevice(bundlePath);
    facts.readOnlyVolume = Platform::Workspace::isReadOnlyVolume(bundlePath);
    facts.suppressed = defaults.boolForKey("moveToApplicationsFolderAlertSuppress");
    facts.skip = defaults.boolForKey("DebugSkipMoveToApplicationsFolder");
    facts.applicationsFolders = {Platform::StandardFolders::systemApplicationsFolder().string(),
                                 Platform::StandardFolders::userApplicationsFolder().string()};
    // The build tree's own bundle, and the installed one (<prefix>/lib/orvelle/<name>.app).
    facts.applicationsFolders.push_back(ORVELLE_BUILD_APP_DIR);
    const fs::path parent = fs::path(bundlePath).lexically_normal().parent_path();
    // "/usr/lib/orvelle/X.app" matches, and so does a "lib64" folder, because only the start of
    // the grandparent's name is compared.
    if (parent.filename() == "orvelle" && parent.parent_path().filename().string().rfind("lib", 0) == 0)
        facts.applicationsFolders.push_back(parent.string());
    // GLib returns null when no download folder is configured. The home folder's "Downloads" is
    // added in either case; a duplicate does no harm, as one match is enough.
    if (const char *downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
        facts.downloadsFolders.push_back(downloads);
    facts.downloadsFolders.push_back((fs::path(g_get_home_dir()) / "Downloads").string());
    const auto base = VDConfigurationManager::sharedManager().applicationsBaseFolder();
    // A configured base folder takes precedence over the user's own applications folder.
    facts.installFolder = base.value_or(Platform::StandardFolders::userApplicationsFolder().string());
    facts.installFolderIsUsers =
        VDPathIsInside(facts.installFolder, Platform::StandardFolders::userApplicationsFolder().string());
    const fs::path destination = fs::path(facts.installFolder) / fs::path(bundlePath).filename();
    std::error_code ec;
    // An existing copy that is not writable also calls for authorization, even inside a writable
    // folder, because the move has to replace it.
    facts.needsAuthorization = access(facts.installFolder.c_str(), W_OK) != 0 ||
                               (fs::exists(destination, ec) && access(destination.c_str(), W_OK) != 0);
    return facts;
}
