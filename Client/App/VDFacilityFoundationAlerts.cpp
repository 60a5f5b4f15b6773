/*
 * Shows the foundation layer's alerts by two routes. Ordinary requests and plain errors go to the
 * alert facility in Extensions, while showDirectError builds its own request and gives it straight
 * to VDAlertPresenter. On both routes a caller may pass an empty callback.
 */
#include "Client/App/VDFacilityFoundationAlerts.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertPresenter.hpp"
#include "Client/Shell/VDQuitApplication.hpp"

#include <cstdlib>

namespace {

unsigned facilityStyle(FoundationAlerts::Style style)
{
    switch (style) {
    case FoundationAlerts::Warning:
        return Extensions::VDAlertStyleWarning;
    case FoundationAlerts::Critical:
        return Extensions::VDAlertStyleCritical;
    // Any style other than warning and critical is shown as informational.
    default:
        return Extensions::VDAlertStyleInformational;
    }
}

} // namespace

void VDFacilityFoundationAlerts::show(const Request &request, CompletionHandler completion)
{
    // Stays empty when the caller gave no completion; wrapping an empty function would make a
    // handler that throws when called.
    Extensions::AlertCompletionHandler handler;
    if (completion)
        handler = [completion = std::move(completion)](std::int64_t response) {
            // The facility answers in 64 bits and the foundation interface takes an int, hence the
            // cast.
            completion(static_cast<int>(response));
        };
    Extensions::showWithTitle(request.title, request.message.value_or(""), request.defaultButtonTitle,
                              request.cancelButtonTitle, request.otherButtonTitle, {}, nullptr,
                              facilityStyle(request.style), nullptr, std::move(handler));
}

void VDFacilityFoundationAlerts::showWithError(const Platform::Error &error)
{
    Extensions::showWithError(error);
}

void VDFacilityFoundationAlerts::showDirectError(const Platform::Error &error,
                                                 const std::string &informativeText,
                                                 std::function<void()> closed)
{
    Platform::AlertRequest alert;
    alert.title = error.localizedDescription();
    alert.message = informativeText;
    alert.style = Platform::AlertStyle::Critical;
    // The answer is ignored, since the caller only learns that the alert has closed.
    VDAlertPresenter().present(alert, [closed = std::move(closed)](const Platform::AlertAnswer &) {
        if (closed)
            closed();
    });
}

void VDFacilityFoundationAlerts::terminateApplication()
{
    VDQuitApplication(EXIT_FAILURE);
}
