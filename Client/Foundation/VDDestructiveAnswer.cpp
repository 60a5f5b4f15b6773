/*
 * Finds the first button title that stands for a deletion by comparing each title whole, case
 * included, with a fixed list.
 */
#include "Client/Foundation/VDDestructiveAnswer.hpp"

#include "Platform/Core/StringsTable.hpp"

namespace {

// The answers of the catalogue that delete: a game, its files, a download.
constexpr const char *destructiveTitles[] = {"Remove", "Delete", "Move to Trash", "Uninstall"};

bool isDestructive(const std::string &title)
{
    // Each key is tried as written, then through the default strings table and the "VDAlerts"
    // table, since a title may come from either.
    for (const char *key : destructiveTitles)
        if (title == key || title == Platform::localizedString(key) ||
            title == Platform::localizedString(key, "VDAlerts"))
            return true;
    return false;
}

} // namespace

std::optional<std::size_t> VDDestructiveButton(const std::vector<std::string> &buttonTitles)
{
    for (std::size_t i = 0; i < buttonTitles.size(); ++i)
        if (isDestructive(buttonTitles[i]))
            return i;
    return std::nullopt;
}
