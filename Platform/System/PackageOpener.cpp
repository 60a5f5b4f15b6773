/*
 * Decides from the extension alone, ignoring case, whether a path names an installer package; the
 * file itself is never opened or checked.
 */
#include "Platform/System/PackageOpener.hpp"

#include <algorithm>
#include <filesystem>

namespace Platform {

bool PackageOpener::isPackagePath(const std::string &path)
{
    auto extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return extension == ".pkg" || extension == ".mpkg";
}

} // namespace Platform
