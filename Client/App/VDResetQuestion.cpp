/*
 * Decides which reset, if any, a launch asks for, shows the matching question and continues the
 * launch through a callback. The keyboard state fills a request, the request is reduced to a kind,
 * and the kind picks the texts and the removal to run.
 */
#include "Client/App/VDResetQuestion.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Platform/Core/StringsTable.hpp"

#include <gdk/gdk.h>

VDResetKind VDResetKindFor(const VDResetRequest &request)
{
    // The narrower reset is tested first, because Shift with Ctrl would also match the Shift test
    // below. Shift alone gives Everything, Shift with Ctrl gives StoreView, Ctrl alone gives None,
    // and both switches together give StoreView.
    if (request.storeViewSwitch || (request.shiftHeld && request.controlHeld))
        return VDResetKind::StoreView;
    if (request.resetSwitch || request.shiftHeld)
        return VDResetKind::Everything;
    return VDResetKind::None;
}

VDResetRequest VDResetRequestFromKeyboard()
{
    VDResetRequest request;
    GdkDisplay *display = gdk_display_get_default();
    GdkSeat *seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice *keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
    if (!keyboard)
        return request;
    const GdkModifierType state = gdk_device_get_modifier_state(keyboard);
    request.shiftHeld = state & GDK_SHIFT_MASK;
    request.controlHeld = state & GDK_CONTROL_MASK;
    return request;
}

void VDAskResetQuestion(VDResetKind kind, const VDResetServices &services, std::function<void()> next)
{
    if (kind == VDResetKind::None) {
        next();
        return;
    }
    // The question can come before the wiring has loaded the alert texts, so an empty title
    // triggers the load here.
    if (VDAlertAreYouSureYouWantToResetOrvelle.empty())
        VDLoadAlertStrings();
    const bool storeView = kind == VDResetKind::StoreView;
    const std::string &title =
        storeView ? VDAlertAreYouSureYouWantToResetOrvelles : VDAlertAreYouSureYouWantToResetOrvelle;
    const std::string &message = storeView ? VDAlertClickingResetWillClearTheOVLAppsWeb
                                           : VDAlertClickingResetWillClearAllOfOVLsApplication;
    // Only the answer 1001 resets. The services and the continuation are captured by value, as the
    // answer may arrive after this function has returned.
    Extensions::showInfoModalWithTitle(title, message, Platform::localizedString("Cancel", "VDAlerts"),
                                       Platform::localizedString("Reset"),
                                       [storeView, services, next = std::move(next)](std::int64_t answer) {
                                           // The launch goes on once the data is gone, so the
                                           // store view never loads what the reset removes.
                                           if (answer != 1001)
                                               next();
                                           else if (storeView)
                                               services.removeWebsiteData(true, next);
                                           else
                                               VDResetApplicationData(services, next);
                                       });
}
