/*
 * Builds the sink that turns a library alert into a call to the alert facility. On the main thread
 * the sink shows the alert at once, and from elsewhere it posts the alert there, so the static
 * queue map is touched by one thread only and needs no lock. Plain modal alerts take a short
 * route; the rest go through the general call with their suppression key and queue.
 */
#include "Client/App/VDFacilityLibraryAlerts.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Shell/VDGameAlertIcon.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <map>

namespace {

// Main thread only, as the facility's queues are.
Extensions::AlertQueue queueNamed(const std::string &name)
{
    if (name.empty())
        return nullptr;
    static std::map<std::string, Extensions::AlertQueue> queues;
    // A new name gets a null entry here, which the next lines fill; later alerts with the same
    // name share that queue.
    auto &queue = queues[name];
    if (!queue)
        queue = std::make_shared<Extensions::AlertSuppressionQueue>();
    return queue;
}

void show(VDLibraryAlert alert)
{
    const unsigned style = VDFacilityStyleOfSeam(static_cast<int>(alert.style));
    auto icon = VDGameAlertIcon(alert.iconGame);
    Extensions::AlertCompletionHandler completion = std::move(alert.completion);
    // The modal calls are given two buttons and no suppression key, so a modal alert with a third
    // button or a key goes to the general call below.
    if (alert.modal && alert.otherButton.empty() && alert.suppressionKey.empty()) {
        if (style == Extensions::VDAlertStyleCritical)
            Extensions::showCriticalModalWithTitle(alert.title, alert.message, alert.defaultButton,
                                                   alert.cancelButton, std::move(completion));
        else
            Extensions::showInfoModalWithTitle(alert.title, alert.message, alert.defaultButton, alert.cancelButton,
                                               std::move(completion));
        return;
    }
    Extensions::showWithTitle(alert.title, alert.message, alert.defaultButton, alert.cancelButton, alert.otherButton,
                              alert.suppressionKey, queueNamed(alert.suppressionQueue), icon, style, nullptr,
                              std::move(completion));
}

} // namespace

VDLibraryAlertSink VDFacilityLibraryAlerts()
{
    return [](VDLibraryAlert alert) {
        if (Platform::MainQueue::isMainThread())
            show(std::move(alert));
        else
            Platform::MainQueue::async([alert = std::move(alert)]() mutable { show(std::move(alert)); });
    };
}
