#include "Client/Server/VDShowXMLRPCResultAlert.hpp"

#include "Client/Server/VDXMLRPCReplyParser.hpp"

void VDShowXMLRPCResultAlert(const VDAlertSink &alerts, const std::optional<Platform::Error> &error,
                             const std::optional<Platform::Dictionary> &record, const std::string &title,
                             const std::string &messageFormat,
                             const std::optional<std::string> &formatArgument, const std::string &icon)
{
    if (!alerts)
        return;
    if (error) {
        VDAlertRequest request;
        request.error = error;
        request.title = error->localizedDescription();
        alerts(request);
        return;
    }
    if (!record || VDXMLRPCReplyParser::resultCode(Platform::Value(*record)) >= 0)
        return;
    const Platform::Value *message = Platform::find(*record, "message");
    VDAlertRequest request = VDMakeAlertRequest(
        title, messageFormat, {formatArgument.value_or(""), message ? message->stringValue() : ""},
        VDAlertStyle::Warning);
    request.icon = icon;
    alerts(request);
}
