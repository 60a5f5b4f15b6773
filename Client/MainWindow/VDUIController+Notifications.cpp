// Clicked game banners and the "Show Me" alert: both bring the user to a game in My Games.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/MainWindow/VDUIController.hpp"
#include "Client/Shell/VDGameAlertIcon.hpp"
#include "Platform/Core/StringsTable.hpp"

// The product filter has to be in place before the view switches, because the switch is what shows
// the list. With no game manager the window still comes forward and My Games opens, only without a
// new filter.
void VDUIController::didActivateGameNotification(const std::string &productID)
{
    window_.present();
    if (auto *library = gameManager())
        library->productID(productID);
    // Without a tag the switch keeps the product filter just set.
    switchMainViewToFilteredWithTag(std::nullopt);
    highlightMyGames();
}

void VDUIController::showMeAlert(const std::string &title, const std::string &message, const Game &game,
                                 bool showMeIsPrimary)
{
    const std::string showMeTitle = Platform::localizedString("Show Me", "VDAlerts");
    const std::string first = showMeIsPrimary ? showMeTitle : Platform::localizedString("OK", "VDAlerts");
    const std::string second =
        showMeIsPrimary ? Platform::localizedString("Cancel", "VDAlerts") : showMeTitle;
    // The alert's answer comes through a callback that holds a bare this, so the token is tested
    // before any member is touched; an expired or false token drops the answer.
    auto weak = std::weak_ptr<bool>(alive_);
    Extensions::showWithTitle(
        title, message, first, second, {}, {}, VDGameAlertIcon(game), Extensions::VDAlertStyleInformational,
        &window_, [this, weak, game, showMeIsPrimary](std::int64_t answer) {
            auto alive = weak.lock();
            if (!alive || !*alive)
                return;
            // Answer 1000 is the first button and 1001 the second. When showMeIsPrimary is false,
            // OK comes first, so 1001 means Show Me.
            const bool showMe = showMeIsPrimary ? answer == 1000 : answer == 1001;
            if (!showMe)
                return;
            auto *list = VDGameArrayController::sharedController();
            // The game's own product ID wins over the cloud-linked one. With neither, the filter
            // stays as it was and My Games still opens.
            if (game && list) {
                if (!game->productID().empty())
                    list->rebuildFilterWithProductID(game->productID(), false);
                else if (!game->localCloudLinkedProductID().empty())
                    list->rebuildFilterWithProductID(game->localCloudLinkedProductID(), true);
            }
            switchMainViewToFilteredWithTag(std::nullopt);
            highlightMyGames();
        });
}
