#include "Client/Install/VDInstallFolders.hpp"

#include "Platform/Storage/StandardFolders.hpp"

#include <filesystem>
#include <mutex>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> madeFolder(const fs::path &folder)
{
    if (!Platform::StandardFolders::createFolderTree(folder))
        return std::nullopt;
    return folder.string();
}

std::mutex foldersMutex;
std::shared_ptr<VDInstallFolders> installedFolders;

} // namespace

std::string VDInstallFolders::installFolder()
{
    return (Platform::StandardFolders::userApplicationsFolder() / "Orvelle").string();
}

std::optional<std::string> VDInstallFolders::gamesInstallDirectory() { return madeFolder(fs::path(installFolder()) / "Games"); }

std::optional<std::string> VDInstallFolders::demosInstallDirectory() { return madeFolder(fs::path(installFolder()) / "Demos"); }

std::optional<std::string> VDInstallFolders::gamesDownloadDirectory()
{
    return madeFolder(Platform::StandardFolders::dataHome() / "OrvelleNet/Games/Downloads");
}

std::optional<std::string> VDInstallFolders::imageCacheDirectory()
{
    return madeFolder(Platform::StandardFolders::dataHome() / "OrvelleNet/Images");
}

void VDInstallFolders::makeTreeWritable(const std::string &folder)
{
    std::error_code error;
    auto grant = [](const fs::path &path) {
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && !S_ISLNK(info.st_mode) && !(info.st_mode & S_IWUSR))
            chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    };
    grant(folder);
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        grant(it->path());
        // A folder made writable just now can be entered and changed below.
    }
}

VDInstallFolders &VDInstallFolders::current()
{
    static VDInstallFolders defaults;
    std::lock_guard lock(foldersMutex);
    return installedFolders ? *installedFolders : defaults;
}

void VDInstallFolders::setCurrent(std::shared_ptr<VDInstallFolders> folders)
{
    std::lock_guard lock(foldersMutex);
    installedFolders = std::move(folders);
}
