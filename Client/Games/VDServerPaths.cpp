/*
 * Tells which record properties hold paths and whether a path lies below a given folder, judged on
 * resolved paths.
 */
#include "Client/Games/VDServerPaths.hpp"

#include <algorithm>
#include <array>

namespace fs = std::filesystem;

bool VDServerPaths::isPathProperty(const std::string &property)
{
    static constexpr std::array<const char *, 5> properties{"appURL", "appPath", "appBookmark", "folderPath",
                                                            "downloadPath"};
    return std::any_of(properties.begin(), properties.end(),
                       [&](const char *name) { return property == name; });
}

bool VDServerPaths::isInsideFolders(const std::string &path, const std::vector<fs::path> &folders)
{
    // A relative path would depend on the working directory.
    if (path.empty() || path.find('\0') != std::string::npos || !fs::path(path).is_absolute())
        return false;
    std::error_code error;
    // The path need not exist yet: links are resolved in the part that does.
    const auto resolved = fs::weakly_canonical(path, error);
    if (error)
        return false;
    return std::any_of(folders.begin(), folders.end(), [&](const fs::path &folder) {
        std::error_code ignored;
        const auto root = fs::weakly_canonical(folder, ignored);
        if (ignored || root.empty())
            return false;
        const auto relative = resolved.lexically_relative(root);
        // Under /a/games, /a/games/x gives "x" and passes; the folder itself gives "." and
        // /a/gamesold gives "../gamesold", so both are refused.
        return !relative.empty() && relative != "." && *relative.begin() != "..";
    });
}
