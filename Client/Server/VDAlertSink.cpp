/*
 * Builds alert requests and fills their message text in one pass over the format, so a "%@" inside
 * an argument is copied as plain text.
 */
#include "Client/Server/VDAlertSink.hpp"

std::string VDFillAlertFormat(const std::string &format, const std::vector<std::string> &arguments)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == '@' || kind == 'd') {
                // A field beyond the last argument becomes empty text: "%@ of %d" with only "3"
                // gives "3 of ".
                out += next < arguments.size() ? arguments[next] : std::string();
                ++next;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // A '%' at the end or before another character is kept as it stands.
        out += format[i];
    }
    return out;
}

VDAlertRequest VDMakeAlertRequest(std::string title, std::string messageFormat,
                                  std::vector<std::string> arguments, VDAlertStyle style)
{
    VDAlertRequest request;
    // The message is filled first, because the format and arguments are moved from below.
    request.message = VDFillAlertFormat(messageFormat, arguments);
    request.title = std::move(title);
    request.messageFormat = std::move(messageFormat);
    request.arguments = std::move(arguments);
    request.style = style;
    return request;
}
