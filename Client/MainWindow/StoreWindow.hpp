#pragma once
// The application's window: the store's pages in a web view, with the page-to-client
// script bridge "macClientBridge" attached.

#include "Platform/Web/WebView.hpp"

#include <gtkmm/applicationwindow.h>

#include <functional>
#include <string>

class StoreWindow : public Gtk::ApplicationWindow {
public:
    static constexpr const char *kBridgeName = "macClientBridge";

    StoreWindow();

    Platform::WebView &webView() { return webView_; }

    // Receives each bridge message as JSON text. Until one is set, messages are only logged.
    void setClientBridgeHandler(std::function<void(const std::string &json)> handler);

private:
    Platform::WebView webView_;
    std::function<void(const std::string &json)> bridgeHandler_;
};
