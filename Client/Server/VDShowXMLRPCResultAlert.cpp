/*
 * Decides whether an XML-RPC outcome deserves an alert, builds it and hands it to the caller's
 * sink. Both public overloads share resultAlert and differ just in how they attach the icon, by
 * name or as a picture. A successful reply, or one with neither error nor record, leaves the sink
 * uncalled.
 */
#include "Client/Server/VDShowXMLRPCResultAlert.hpp"

#include "Client/Server/VDXMLRPCReplyParser.hpp"

namespace {

// The alert for the reply, or none.
std::optional<VDAlertRequest> resultAlert(const std::optional<Platform::Error> &error,
                                          const std::optional<Platform::Dictionary> &record,
                                          const std::string &title, const std::string &messageFormat,
                                          const std::optional<std::string> &formatArgument)
{
    // An error wins even when a record came with it; the caller's title and format are then
    // unused, and the error's description becomes the title.
    if (error) {
        VDAlertRequest request;
        request.error = error;
        request.title = error->localizedDescription();
        return request;
    }
    // Results of 0 and above count as success, so -1 alerts and 0 does not.
    if (!record || VDXMLRPCReplyParser::resultCode(Platform::Value(*record)) >= 0)
        return std::nullopt;
    const Platform::Value *message = Platform::find(*record, "message");
    // Both format fields get a text, empty when the argument or the record's "message" is absent,
    // so the argument count stays at two.
    return VDMakeAlertRequest(title, messageFormat,
                              {formatArgument.value_or(""), message ? message->stringValue() : ""},
                              VDAlertStyle::Warning);
}

} // namespace

void VDShowXMLRPCResultAlert(const VDAlertSink &alerts, const std::optional<Platform::Error> &error,
                             const std::optional<Platform::Dictionary> &record, const std::string &title,
                             const std::string &messageFormat,
                             const std::optional<std::string> &formatArgument, const std::string &icon)
{
    if (!alerts)
        return;
    if (auto request = resultAlert(error, record, title, messageFormat, formatArgument)) {
        // The caller's icon goes on the warning alone; an error alert is passed on without it.
        if (!request->error)
            request->icon = icon;
        alerts(*request);
    }
}

void VDShowXMLRPCResultAlert(const VDAlertSink &alerts, const std::optional<Platform::Error> &error,
                             const std::optional<Platform::Dictionary> &record, const std::string &title,
                             const std::string &messageFormat,
                             const std::optional<std::string> &formatArgument,
                             const std::shared_ptr<const Platform::Image> &icon)
{
    if (!alerts)
        return;
    if (auto request = resultAlert(error, record, title, messageFormat, formatArgument)) {
        if (!request->error)
            request->iconImage = icon;
        alerts(*request);
    }
}
