/*
 * Decodes a posted message in two rounds: the body is JSON for a string, and that string is itself
 * JSON text for an object. The checks run from the handler's name inwards, and the first failure
 * is logged and ends the reading. The object's "action" then picks the kind. An unknown or missing
 * action is no error here: it becomes a ClientAction with its fields turned into headers.
 */
#include "Client/MainWindow/VDClientBridge.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"

#include <algorithm>
#include <cctype>

namespace {

// The dispatcher compares fields as text: numbers as written, true/false as 1/0.
std::optional<std::string> fieldText(const nlohmann::json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return std::string(value.get<bool>() ? "1" : "0");
    if (value.is_number())
        return value.dump();
    return std::nullopt; // null, arrays and objects never equal a field
}

std::string upper(std::string text)
{
    // Taking the character as unsigned matters for keys with non-ASCII bytes, since toupper is
    // undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

} // namespace

std::optional<VDClientBridgeMessage> VDClientBridgeMessage::read(const std::string &name,
                                                                 const std::string &bodyJSON)
{
    if (name != VDClientBridgeName) {
        VDLog(VDLogLevelError, "Bad message name {}", VDOutside(name));
        return std::nullopt;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    const auto body = nlohmann::json::parse(bodyJSON, nullptr, false);
    if (body.is_discarded() || !body.is_string()) {
        VDLog(VDLogLevelError, "Message body is not a string");
        return std::nullopt;
    }
    const auto &text = body.get_ref<const std::string &>();
    if (text.empty()) {
        VDLog(VDLogLevelError, "No body data");
        return std::nullopt;
    }
    VDClientBridgeMessage message;
    // This second parse does throw, so that the parser's reason can be logged.
    try {
        message.object = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error &error) {
        VDLog(VDLogLevelError, "JSON error {}", error.what());
        return std::nullopt;
    }
    if (!message.object.is_object()) {
        VDLog(VDLogLevelError, "JSON error: not an object");
        return std::nullopt;
    }
    // A missing action reads as null and, like a number, becomes an empty text instead of a type
    // error. Both lookups need the object check above.
    const std::string action = message.object.value("action", nlohmann::json()).is_string()
                                   ? message.object["action"].get<std::string>()
                                   : std::string();
    if (action == "setCartButton") {
        message.kind = Kind::SetCartButton;
        // A missing, null or nested "num" gives an empty text, and the message is still delivered.
        message.text = fieldText(message.object.value("num", nlohmann::json())).value_or("");
    } else if (action == "requestURLWithString") {
        message.kind = Kind::RequestURL;
        message.text = fieldText(message.object.value("url", nlohmann::json())).value_or("");
    } else if (action == "closeJSSheetWindow") {
        message.kind = Kind::CloseJSSheetWindow;
    } else if (action == "resizeTo") {
        message.kind = Kind::ResizeTo;
    } else {
        message.kind = Kind::ClientAction;
        // For example, "result": "saved" becomes the header X-OVLCLIENT-RESULT with the text
        // saved. Keys that differ only in case share one header, and the last one read wins.
        for (const auto &[key, value] : message.object.items()) {
            if (auto text = fieldText(value))
                message.headers["X-OVLCLIENT-" + upper(key)] = *text;
        }
    }
    return message;
}
