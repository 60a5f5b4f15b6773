#pragma once
// How a page's script messages name the view that shows the page: a script at document start
// wraps each message handler so that every message goes out in an envelope with the token
// the view last gave its page (messages wait until it has one). Used by WebView only.

#include <string>

namespace Platform::WebViewBridge {

inline constexpr const char *TokenKey = "orvelleBridgeToken";
inline constexpr const char *MessageKey = "message";

// The document-start script for the handler `name`.
std::string wrapperScript(const std::string &name);
// Hands the page its token and sends the messages that waited for it.
std::string tokenScript(const std::string &token);
// A fresh random token.
std::string newToken();

} // namespace Platform::WebViewBridge
