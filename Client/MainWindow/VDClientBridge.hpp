#pragma once
// The page script bridge "macClientBridge": a store page posts a JSON text (a string) with an
// "action"; the bridge reads it into one of a few messages. Reading is display-free; the main
// window acts on the result with the sending view's address.

#include "Client/Server/VDResponseHeaders.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

inline constexpr const char *VDClientBridgeName = "macClientBridge";
inline constexpr const char *VDClientBridgeCartButtonNotification = "VDClientBridgeCartButton";
inline constexpr const char *VDClientBridgeRequestURLNotification = "VDClientBridgeRequestURL";
inline constexpr const char *VDClientBridgeCloseJSSheetNotification = "VDClientBridgeCloseJSSheet";
inline constexpr const char *VDClientBridgeResizeJSSheetNotification = "VDClientBridgeResizeJSSheet";

struct VDClientBridgeMessage {
    enum class Kind { SetCartButton, RequestURL, CloseJSSheetWindow, ResizeTo, ClientAction };
    Kind kind = Kind::ClientAction;
    nlohmann::json object; // the whole parsed object
    std::string text;      // "num" of SetCartButton, "url" of RequestURL, as text
    VDHeaderDict headers;  // ClientAction: every key as "X-OVLCLIENT-<KEY>", values as text

    // `name` is the handler's name, `bodyJSON` the posted value as JSON. None (logged) for
    // another name, a body that is not a non-empty string, or text that is not a JSON object.
    static std::optional<VDClientBridgeMessage> read(const std::string &name, const std::string &bodyJSON);
};
