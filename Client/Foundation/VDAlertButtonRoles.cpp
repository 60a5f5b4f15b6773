#include "Client/Foundation/VDAlertButtonRoles.hpp"

#include "Platform/Core/StringsTable.hpp"

namespace {

// The answers of the catalogue that delete: a game, its entry, its files, a download, the
// application's settings and data.
constexpr const char *destructiveTitles[] = {"Remove", "Delete", "Delete Entry", "Move to Trash", "Uninstall",
                                             "Reset"};
// The answers that decline what the alert offers and leave everything as it is.
constexpr const char *decliningTitles[] = {"Cancel", "Keep", "Later", "Ignore", "Do Not Move", "Stay Offline"};
// Beside a declining button an OK is the action; beside the others it only acknowledges.
constexpr const char *acknowledgingTitles[] = {"OK"};

template <std::size_t N>
bool titleIsOneOf(const std::string &title, const char *const (&keys)[N])
{
    for (const char *key : keys)
        if (title == key || title == Platform::localizedString(key) ||
            title == Platform::localizedString(key, "VDAlerts"))
            return true;
    return false;
}

template <std::size_t N>
std::optional<std::size_t> firstTitleOf(const std::vector<std::string> &titles, const char *const (&keys)[N])
{
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titleIsOneOf(titles[i], keys))
            return i;
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> VDDestructiveButton(const std::vector<std::string> &buttonTitles)
{
    return firstTitleOf(buttonTitles, destructiveTitles);
}

std::optional<std::size_t> VDCancelButton(const std::vector<std::string> &buttonTitles)
{
    if (auto declining = firstTitleOf(buttonTitles, decliningTitles))
        return declining;
    if (auto ok = firstTitleOf(buttonTitles, acknowledgingTitles); ok && !VDDestructiveButton(buttonTitles))
        return ok;
    if (buttonTitles.size() == 1)
        return 0;
    return std::nullopt;
}
