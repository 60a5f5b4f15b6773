#pragma once
// The icon of an alert about a game: the record's box-shot, as the alert facility takes it,
// drawn once fetched where the record holds none now. The seams hand the game over as their
// own view; the record behind it is a VDGame.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"

template <typename GameView>
inline Extensions::AlertIcon VDGameAlertIcon(const std::shared_ptr<GameView> &game)
{
    return VDGameArt::boxshotIcon(std::dynamic_pointer_cast<VDGame>(game));
}

// The facility's style number of the seams' 0 warning, 1 informational, 2 critical.
inline unsigned VDFacilityStyleOfSeam(int style)
{
    switch (style) {
    case 0:
        return Extensions::VDAlertStyleWarning;
    case 2:
        return Extensions::VDAlertStyleCritical;
    default:
        return Extensions::VDAlertStyleInformational;
    }
}
