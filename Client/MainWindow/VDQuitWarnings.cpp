/*
 * Ranks running work by what a quit would put at risk and gives the localized warning for the
 * first match, or nothing when the state is idle.
 */
#include "Client/MainWindow/VDQuitWarnings.hpp"

#include "Platform/Core/StringsTable.hpp"

namespace {

// The English texts double as lookup keys in the "VDAlerts" table, so rewording one here also
// changes its key.
VDQuitWarning warning(const char *title, const char *message)
{
    return {Platform::localizedString(title, "VDAlerts"), Platform::localizedString(message, "VDAlerts")};
}

} // namespace

bool VDCriticalActivityInProgress(const VDBusyState &busy, bool includeDownloads)
{
    return busy.verifying || busy.installing || (includeDownloads && busy.downloading);
}

std::optional<VDQuitWarning> VDChooseQuitWarning(const VDBusyState &busy)
{
    // Downloads are left out so that they reach their own, milder question below. With installing
    // and downloading both set, the installation text wins.
    if (VDCriticalActivityInProgress(busy, false))
        return warning(
            "One or more games is currently being installed to this computer’s disk.",
            "Please wait until all installations are complete before quitting this application.\n\n"
            "If you wish, you may Quit anyway. However you risk leaving one or more new games in "
            "an unplayable state.");
    if (busy.downloading)
        return warning("Are you sure you want to quit?", "You have one or more downloads in progress.");
    if (busy.archiving)
        return warning("Critical data is being saved to this computer’s disk.",
                       "Please wait a moment before quitting. Quitting too quickly may leave some games in "
                       "an unplayable state.");
    return std::nullopt;
}
