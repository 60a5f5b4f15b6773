#pragma once
// The store-access code's alert requests shown by the alert facility: the title and the
// message format are looked up in the alert catalogue's table, the format is filled with
// the request's arguments, and error requests become the facility's error alert.
// Header-only, so that the non-UI client code (the library and download managers) can
// hand the same sink to VDShowXMLRPCResultAlert.

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/NSImageEx.hpp"
#include "Client/Server/VDAlertSink.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/PicturePaintable.hpp"

inline constexpr const char *VDAlertCatalogueTable = "VDAlerts";

inline unsigned VDFacilityAlertStyle(VDAlertStyle style)
{
    switch (style) {
    case VDAlertStyle::Warning:
        return Extensions::VDAlertStyleWarning;
    case VDAlertStyle::Critical:
        return Extensions::VDAlertStyleCritical;
    default:
        return Extensions::VDAlertStyleInformational;
    }
}

inline VDAlertSink VDAlertFacilitySink()
{
    return [](const VDAlertRequest &request) {
        if (request.error) {
            Extensions::showWithError(request.error);
            return;
        }
        const std::string title = Platform::localizedString(request.title, VDAlertCatalogueTable);
        const std::string message =
            request.messageFormat.empty()
                ? request.message
                : VDFillAlertFormat(Platform::localizedString(request.messageFormat, VDAlertCatalogueTable),
                                    request.arguments);
        Extensions::AlertIcon icon;
        if (request.iconImage)
            icon = Platform::PicturePaintable::create(request.iconImage);
        else if (!request.icon.empty())
            icon = NSImageEx::resourceImageNamed(request.icon).texture;
        Extensions::showWithTitle(title, message, icon, VDFacilityAlertStyle(request.style));
    };
}
