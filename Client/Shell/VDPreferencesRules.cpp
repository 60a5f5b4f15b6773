/*
 * Settles where an install folder may go and which texts the pane shows. The folder checks share
 * isInside, which looks at the disk to resolve links, so their answers hold for the moment of the
 * call. refusesFolder judges the chosen folder as given, not the longer path installFolderTarget
 * makes of it. The only shared state is the set of alert strings, which cleanUpAnswer loads when
 * it finds them empty.
 */
#include "Client/Shell/VDPreferencesRules.hpp"

#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDConfigurationManager.hpp"
#include "Client/Foundation/VDFormatString.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <array>
#include <glib.h>

namespace VDPreferencesRules {

namespace {

// Whether path is base or lies below it, comparing whole components.
bool isInside(const std::filesystem::path &path, const std::filesystem::path &base)
{
    // weakly_canonical resolves links in the part of the path that exists, so a folder not yet
    // created can still be compared. If the lookup fails, the path is used as written.
    auto normal = [](const std::filesystem::path &p) {
        std::error_code error;
        auto resolved = std::filesystem::weakly_canonical(p, error);
        return (error ? p : resolved).lexically_normal();
    };
    const auto child = normal(path);
    const auto parent = normal(base);
    auto c = child.begin();
    // Whole components must match: /data/games lies in /data, but /database does not.
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (p->empty())
            continue; // trailing separator
        if (c == child.end() || *c != *p)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::size_t> helpTextIndexForTag(int tag)
{
    // Texts do not follow tag order: tag 8 gives text 9, tag 9 gives 12 and tag 16 gives 11, while
    // text 8 has no tag.
    static constexpr std::array<std::size_t, 17> indexes{0,  1,  2,  3,  4,  5,  6,  7, 9,
                                                         12, 10, 13, 14, 15, 16, 17, 11};
    if (tag < 0 || tag >= static_cast<int>(indexes.size()))
        return std::nullopt;
    return indexes[static_cast<std::size_t>(tag)];
}

std::filesystem::path installFolderTarget(const std::filesystem::path &chosen,
                                          const std::optional<std::filesystem::path> &currentInstallFolder)
{
    std::string name = VDConfigurationManager::installFolderName;
    if (currentInstallFolder) {
        auto current = currentInstallFolder->lexically_normal();
        // A path such as /games/Orvelle/ has an empty last component, and its parent is the same
        // folder without the separator. For the root the name stays empty, so the default is kept.
        if (current.filename().empty())
            current = current.parent_path();
        if (!current.filename().empty())
            name = current.filename().string();
    }
    return chosen / name;
}

bool refusesFolder(const std::filesystem::path &chosen,
                   const std::optional<std::filesystem::path> &currentInstallFolder,
                   const std::vector<std::filesystem::path> &homes)
{
    if (currentInstallFolder && isInside(chosen, *currentInstallFolder) &&
        isInside(*currentInstallFolder, chosen))
        return true;
    for (const auto &home : homes) {
        if (isInside(chosen, home))
            return true;
    }
    return false;
}

std::vector<std::filesystem::path> privateHomes()
{
    return {Platform::StandardFolders::dataHome(), Platform::StandardFolders::configHome(),
            Platform::StandardFolders::cacheHome()};
}

CleanUpAnswer cleanUpAnswer(std::uint64_t freedBytes)
{
    if (VDAlertCleanUpComplete.empty())
        VDLoadAlertStrings();
    if (freedBytes == 0)
        return {VDAlertNoOrvelleDMGFilesWereRemovedFromYour, " "};
    // g_format_size returns an allocated string, released only after the message has been built
    // from it.
    char *size = g_format_size(freedBytes);
    CleanUpAnswer answer{VDAlertCleanUpComplete,
                         VDFormatString(VDAlertOfOrvelleDMGFilesWereFoundAndRemoved, {size})};
    g_free(size);
    return answer;
}

} // namespace VDPreferencesRules
