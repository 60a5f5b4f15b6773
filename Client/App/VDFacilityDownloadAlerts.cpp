#include "Client/App/VDFacilityDownloadAlerts.hpp"

#include "Client/App/VDAlertFacilitySink.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Shell/VDGameAlertIcon.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/UI/PicturePaintable.hpp"

void VDFacilityDownloadAlerts::show(const Downloads::DownloadAlert &alert,
                                    std::function<void(int answer)> handler)
{
    Platform::MainQueue::async([alert, handler = std::move(handler)]() mutable {
        if (alert.error) {
            Extensions::showWithError(alert.error);
            if (handler)
                handler(1000);
            return;
        }
        auto button = [&](std::size_t index) {
            return index < alert.buttons.size() ? alert.buttons[index] : "";
        };
        Extensions::AlertCompletionHandler completion;
        if (alert.showMe) {
            // The main window's own "Show Me" alert belongs to the main window controller,
            // which does not exist yet: the question is asked, the answer only logged.
            completion = [title = alert.title, handler](std::int64_t answer) {
                if (answer == 1000)
                    VDLog(VDLogLevelInfo, "Show Me: {}", VDOutside(title));
                if (handler)
                    handler(static_cast<int>(answer));
            };
        } else if (handler) {
            completion = [handler](std::int64_t answer) { handler(static_cast<int>(answer)); };
        }
        // The engine fills its formats itself; a fixed text is found in the catalogue as it is.
        Extensions::showWithTitle(
            Platform::localizedString(alert.title, VDAlertCatalogueTable),
            Platform::localizedString(alert.message, VDAlertCatalogueTable), button(0), button(1), button(2),
            alert.suppressionKey,
            alert.iconImage ? Extensions::AlertIcon(Platform::PicturePaintable::create(alert.iconImage))
                            : VDGameAlertIcon(alert.iconGame),
            VDFacilityStyleOfSeam(static_cast<int>(alert.style)), nullptr, std::move(completion));
    });
}
