#include "Client/Install/VDLinkedInstallFolder.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDVolumeItemMover.hpp"

#include <array>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Where the system keeps its own files. Only root owns folders there as the player would,
// so for root this, not the owner, tells a system folder.
bool isSystemPath(const fs::path &real)
{
    static constexpr std::array<std::string_view, 16> trees{"bin", "boot", "dev",  "etc",  "lib",   "lib32",
                                                            "lib64", "libx32", "opt", "proc", "run", "sbin",
                                                            "srv",   "sys",    "usr", "var"};
    const auto relative = real.lexically_relative("/");
    // The top and its folders (home, mnt, tmp...) are shared by everyone.
    if (relative.empty() || relative == "." || std::distance(relative.begin(), relative.end()) == 1)
        return true;
    const auto top = relative.begin()->string();
    for (const auto tree : trees)
        if (top == tree)
            return true;
    return false;
}

Platform::Error refused(const fs::path &folder, const std::string &why)
{
    auto error = VDVolumeItemMover::fileError("Games are not installed through the link", EACCES, folder);
    error.message = "The install folder \u201c" + folder.string() + "\u201d " + why +
                    ". Games are installed only into a folder of your own.";
    return error;
}

} // namespace

std::optional<Platform::Error> VDLinkedInstallFolder::refusal(const fs::path &folder)
{
    std::error_code error;
    const auto real = fs::canonical(folder, error);
    if (error)
        return VDVolumeItemMover::fileError("The install folder cannot be reached", error.value(), folder);
    const auto lexical = folder.lexically_normal();
    if (real == lexical || real / "" == lexical)
        return std::nullopt; // no link on the way
    const uid_t user = geteuid();
    // Every link on the way was made by the player or by the system.
    fs::path prefix;
    for (const auto &component : lexical) {
        prefix /= component;
        struct stat info {};
        if (lstat(prefix.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid != user && info.st_uid != 0)
            return refused(folder, "passes through \u201c" + prefix.string() + "\u201d, a link another user made");
    }
    struct stat info {};
    if (stat(real.c_str(), &info) != 0)
        return VDVolumeItemMover::fileError("The install folder cannot be reached", errno, folder);
    if (info.st_uid == 0 && (user != 0 || isSystemPath(real)))
        return refused(folder, "leads into the system folder \u201c" + real.string() + "\u201d");
    if (info.st_uid != user)
        return refused(folder, "leads into \u201c" + real.string() + "\u201d, a folder of another user");
    // No folder above it belongs to another user, who could move it or what it holds.
    for (auto above = real.parent_path(); above != above.parent_path(); above = above.parent_path())
        if (stat(above.c_str(), &info) == 0 && info.st_uid != user && info.st_uid != 0)
            return refused(folder, "leads into \u201c" + above.string() + "\u201d, a folder of another user");
    VDLog(VDLogLevelInfo, "Installing through the link {} into {}", folder.string(), real.string());
    return std::nullopt;
}
