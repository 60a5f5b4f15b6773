/*
 * Looks up installed applications by bundle identifier in a list of root folders and drops the
 * paths that an exclusion pattern matches. The shorter overload builds the default roots, taking
 * the install folder from the shared configuration manager, and hands over to the longer one,
 * which does the search and the filtering. An empty result becomes nullopt, so a caller that gets
 * a list can rely on at least one entry.
 */
#include "Client/Foundation/VDAppURLsForBundleIdentifier.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/AppRegistry.hpp"

#include <algorithm>
#include <cctype>

namespace {

// Works byte by byte. The lambda takes unsigned char because tolower is undefined for negative
// values, which bytes above 127 would be as plain char.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One matching pattern is enough. With mode 1, ".APP" matches "/x/Foo.app", since both sides are
// lowered. An empty pattern matches every path in all three modes, and a mode outside -1 to 1
// matches nothing.
bool excluded(const std::string &path, const VDPathExclusions &exclusions)
{
    const std::string lowerPath = lowered(path);
    for (const auto &[pattern, mode] : exclusions) {
        const std::string lowerPattern = lowered(pattern);
        if ((mode == -1 && lowerPath.starts_with(lowerPattern)) ||
            (mode == 0 && lowerPath.find(lowerPattern) != std::string::npos) ||
            (mode == 1 && lowerPath.ends_with(lowerPattern)))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::vector<std::string>>
VDAppURLsForBundleIdentifier(const std::optional<std::string> &identifier, const VDPathExclusions &exclusions)
{
    std::vector<std::string> roots;
    // The install folder is left out when none is set or its bookmark no longer resolves.
    if (const auto install = VDConfigurationManager::sharedManager().installDirURL())
        roots.push_back(*install);
    roots.push_back(Platform::StandardFolders::userApplicationsFolder().string());
    roots.push_back(Platform::StandardFolders::systemApplicationsFolder().string());
    return VDAppURLsForBundleIdentifier(identifier, exclusions, roots);
}

std::optional<std::vector<std::string>>
VDAppURLsForBundleIdentifier(const std::optional<std::string> &identifier, const VDPathExclusions &exclusions,
                             const std::vector<std::string> &roots)
{
    if (!identifier || identifier->empty())
        return std::nullopt;
    std::vector<std::string> found;
    for (const auto &path : Platform::AppRegistry(roots).bundlePathsForIdentifier(*identifier))
        if (!excluded(path, exclusions))
            found.push_back(path);
    if (found.empty())
        return std::nullopt;
    return found;
}
