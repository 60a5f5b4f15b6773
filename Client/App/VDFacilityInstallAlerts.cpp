/*
 * Shows install and play alerts by posting them to the main queue, where each alert's parts become
 * one call to the application's alert facility. Both methods return without waiting for an answer;
 * the chosen button reaches the caller's handler later, from the facility's completion.
 */
#include "Client/App/VDFacilityInstallAlerts.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Shell/VDGameAlertIcon.hpp"
#include "Platform/Core/MainQueue.hpp"

void VDFacilityInstallAlerts::show(const VDInstallAlert &alert, std::function<void(int)> handler)
{
    // Install jobs report from their queue; the icon and the facility belong to the main thread.
    Platform::MainQueue::async([alert, handler = std::move(handler)]() mutable {
        // An alert may carry fewer than three button titles. Missing ones become empty strings, so
        // with two titles button(2) is empty.
        auto button = [&](std::size_t index) { return index < alert.buttons.size() ? alert.buttons[index] : ""; };
        Extensions::AlertCompletionHandler completion;
        // Wrapped only when there is a handler, since calling an empty std::function throws.
        if (handler)
            completion = [handler = std::move(handler)](std::int64_t answer) { handler(static_cast<int>(answer)); };
        Extensions::showWithTitle(alert.title, alert.message, button(0), button(1), button(2), {}, nullptr,
                                  VDGameAlertIcon(alert.iconGame), VDFacilityStyleOfSeam(alert.style),
                                  VDMainWindow(), Extensions::AlertButtonRoles{alert.destructiveButton},
                                  std::move(completion));
    });
}

void VDFacilityInstallAlerts::showWithError(const Platform::Error &error)
{
    Platform::MainQueue::async([error] { Extensions::showWithError(error); });
}
