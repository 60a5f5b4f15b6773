/*
 * Hosts the web view and hands each bridge message to whichever handler is set when it arrives;
 * setting an empty one brings back the debug logging.
 */
#include "Client/MainWindow/StoreWindow.hpp"

#include <glib.h>

StoreWindow::StoreWindow()
{
    set_title("Orvelle");
    set_default_size(1024, 768);
    set_child(webView_.widget());
    webView_.addScriptMessageHandler(kBridgeName, [this](const std::string &json) {
        if (bridgeHandler_)
            bridgeHandler_(json);
        else
            g_debug("bridge message %s", json.c_str());
    });
}

void StoreWindow::setClientBridgeHandler(std::function<void(const std::string &json)> handler)
{
    bridgeHandler_ = std::move(handler);
}
