#include "Platform/Storage/StandardFolders.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::StandardFolders {

namespace {

// A variable that is set to an absolute path; relative values are ignored, as the XDG
// base directory rules ask.
std::optional<std::filesystem::path> absoluteEnv(const char *name)
{
    const char *value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

Error folderError(const std::filesystem::path &path, int code, const std::string &what)
{
    Dictionary info{{"path", Value(path.string())}, {"errno", Value(code)}};
    return Error{"StandardFolders", code, what + " \u201c" + path.string() + "\u201d: " + std::strerror(code), info};
}

// True when path is a real folder of this user that nobody else may enter.
bool isPrivateFolder(const std::filesystem::path &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::filesystem::path home()
{
    if (auto value = absoluteEnv("HOME"))
        return *value;
    std::vector<char> buffer(16384);
    passwd entry {}, *result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

std::filesystem::path configHome()
{
    return absoluteEnv("XDG_CONFIG_HOME").value_or(home() / ".config");
}

std::filesystem::path dataHome()
{
    return absoluteEnv("XDG_DATA_HOME").value_or(home() / ".local/share");
}

std::filesystem::path cacheHome()
{
    return absoluteEnv("XDG_CACHE_HOME").value_or(home() / ".cache");
}

std::filesystem::path stateHome()
{
    return absoluteEnv("XDG_STATE_HOME").value_or(home() / ".local/state");
}

std::filesystem::path tempDir()
{
    return absoluteEnv("TMPDIR").value_or("/tmp");
}

std::filesystem::path runtimeDir()
{
    if (auto value = absoluteEnv("XDG_RUNTIME_DIR"))
        return *value;
    // The temp folder is shared by all users: a folder someone else made in advance (or a
    // link planted there) must not be used.
    auto folder = tempDir() / ("orvelle-runtime-" + std::to_string(geteuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return folder;
    struct stat st {};
    if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
        if ((st.st_mode & 077) != 0)
            chmod(folder.c_str(), 0700);
        if (isPrivateFolder(folder))
            return folder;
    }
    // Taken by someone else: a fresh private folder for this process.
    static std::mutex mutex;
    static std::map<std::string, std::filesystem::path> fallbacks;
    std::lock_guard lock(mutex);
    auto &fallback = fallbacks[folder.string()];
    if (fallback.empty() || !isPrivateFolder(fallback)) {
        std::string pattern = folder.string() + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            fallback = pattern;
    }
    return fallback.empty() ? folder : fallback;
}

std::filesystem::path preferencesFolder()
{
    return configHome() / "Orvelle";
}

std::filesystem::path userApplicationsFolder()
{
    return home() / "Applications";
}

std::filesystem::path systemApplicationsFolder()
{
    return absoluteEnv("ORVELLE_SYSTEM_APPLICATIONS").value_or("/opt/Applications");
}

std::filesystem::path volumesFolder()
{
    return cacheHome() / "orvelle" / "Volumes";
}

Result<void> createFolderTree(const std::filesystem::path &folder, mode_t mode)
{
    if (folder.empty())
        return folderError(folder, ENOENT, "Cannot create the folder");
    std::filesystem::path partial;
    for (const auto &part : folder.lexically_normal()) {
        if (part.empty())
            continue;
        partial /= part;
        if (mkdir(partial.c_str(), mode) == 0) {
            // mkdir applies the umask; the caller asked for this exact mode.
            chmod(partial.c_str(), mode);
            continue;
        }
        int code = errno;
        struct stat st {};
        if (code == EEXIST && stat(partial.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        return folderError(partial, code == EEXIST ? ENOTDIR : code, "Cannot create the folder");
    }
    return {};
}

} // namespace Platform::StandardFolders
