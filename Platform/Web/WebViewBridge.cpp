/*
 * Builds the JavaScript that ties a page's messages to a token. wrapperScript replaces a handler's
 * postMessage with one that queues messages while no token is set, and registers a flush function
 * for that queue. tokenScript sets the token and then runs the registered flushes, which send what
 * was queued. The two scripts meet only in the page's window globals, so both must use the same
 * names.
 */
#include "Platform/Web/WebViewBridge.hpp"

#include <glib.h>

namespace Platform::WebViewBridge {

namespace {

// Names and tokens are ours (identifiers, UUIDs); quoted all the same.
std::string quoted(const std::string &value)
{
    // A value of a"b comes out as "a\"b", so it stays one JavaScript literal.
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

std::string wrapperScript(const std::string &name)
{
    // The original postMessage is bound before it is replaced; otherwise send would call the
    // replacement and queue or recurse. The token is read at each send, so later messages carry
    // whichever token is current.
    return "(function () {\n"
           "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
           "  var handler = handlers && handlers[" +
           quoted(name) +
           "];\n"
           "  if (!handler) return;\n"
           "  var post = handler.postMessage.bind(handler);\n"
           "  var waiting = [];\n"
           "  var send = function (message) {\n"
           "    var envelope = {};\n"
           "    envelope[" +
           quoted(TokenKey) +
           "] = window.__orvelleBridgeToken;\n"
           "    envelope[" +
           quoted(MessageKey) +
           "] = message;\n"
           "    post(envelope);\n"
           "  };\n"
           "  Object.defineProperty(handler, 'postMessage', { value: function (message) {\n"
           "    if (window.__orvelleBridgeToken) send(message); else waiting.push(message);\n"
           "  } });\n"
           "  (window.__orvelleBridgeFlush = window.__orvelleBridgeFlush || []).push(function () {\n"
           "    while (waiting.length) send(waiting.shift());\n"
           "  });\n"
           "})();\n";
}

std::string tokenScript(const std::string &token)
{
    // The token must be set before the flushes run, because send reads it. The closing undefined
    // becomes the script's value.
    return "window.__orvelleBridgeToken = " + quoted(token) +
           ";\n(window.__orvelleBridgeFlush || []).forEach(function (flush) { flush(); });\nundefined;\n";
}

std::string newToken()
{
    gchar *uuid = g_uuid_string_random();
    std::string token = uuid;
    g_free(uuid);
    return token;
}

} // namespace Platform::WebViewBridge
