/*
 * Shows the damaged-application alert and carries out the user's answer through two replaceable
 * actions. The setter and the reader share one mutex-guarded record; an action left empty gets a
 * default when it is read, not when it is set.
 */
#include "Client/Foundation/VDDamagedAppAlert.hpp"

#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/VDLog.hpp"

#include <cstdlib>
#include <mutex>

namespace {

// The store web site's name, the title of the button that leads there.
constexpr const char *storeWebSiteName = "Orvelle.net";

std::mutex actionsMutex;
VDDamagedAppActions currentActions;

VDDamagedAppActions actions()
{
    // The lock covers only the copying, so an action runs without the mutex held and may itself
    // set new actions.
    std::lock_guard lock(actionsMutex);
    VDDamagedAppActions result = currentActions;
    if (!result.openSupportPage)
        result.openSupportPage = [] { VDLog(VDLogLevelWarning, "No support page to open"); };
    if (!result.exitProcess)
        result.exitProcess = [] { std::exit(0); };
    return result;
}

} // namespace

void VDSetDamagedAppActions(VDDamagedAppActions newActions)
{
    std::lock_guard lock(actionsMutex);
    currentActions = std::move(newActions);
}

void VDShowDamagedAppAlert(int errorNumber)
{
    VDLog(VDLogLevelError, "This application appears to be damaged or incomplete.");
    FoundationAlerts::Request request{
        FoundationAlertStrings::damagedAppTitle,
        VDFillPlaceholder(FoundationAlertStrings::damagedAppMessage, std::to_string(errorNumber)),
        storeWebSiteName,
        "Quit",
        "Ignore",
        FoundationAlerts::Critical};
    FoundationAlerts::shared()->show(request, [](int answer) {
        // Read when the answer arrives, so actions set while the alert is up still count. Any
        // answer but 1000 and 1001 does nothing.
        const auto chosen = actions();
        if (answer == 1000) {
            chosen.openSupportPage();
            chosen.exitProcess();
        } else if (answer == 1001) {
            chosen.exitProcess();
        }
    });
}
