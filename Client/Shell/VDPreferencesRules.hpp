#pragma once
// The decisions of the preferences pane, without widgets: which help text a help button
// shows, where a chosen install folder leads, which folders are refused, and what the
// disk-image clean-up reports.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace VDPreferencesRules {

// The help text index of a help button's tag; none above 16.
std::optional<std::size_t> helpTextIndexForTag(int tag);

// The install folder's new place: the chosen folder with the current folder's name
// appended ("Orvelle" without a current folder).
std::filesystem::path installFolderTarget(const std::filesystem::path &chosen,
                                          const std::optional<std::filesystem::path> &currentInstallFolder);

// Refused choices: the current install folder itself and anything inside the program's
// data, settings and cache homes (where the original refuses ~/Library).
bool refusesFolder(const std::filesystem::path &chosen,
                   const std::optional<std::filesystem::path> &currentInstallFolder,
                   const std::vector<std::filesystem::path> &privateHomes);
// The private homes of this session: $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_CACHE_HOME.
std::vector<std::filesystem::path> privateHomes();

// The choice of the clean-up sheet.
enum class CleanUpRow { PartialImages = 0, AllImages = 1 };

struct CleanUpAnswer {
    std::string title;
    std::string message;
};
// The alert after a clean-up that freed so many bytes.
CleanUpAnswer cleanUpAnswer(std::uint64_t freedBytes);

} // namespace VDPreferencesRules
