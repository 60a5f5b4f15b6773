#pragma once
// The store web view: a WebKitGTK view wrapped for gtkmm with the hooks the client needs
// (main-frame response headers, script message handlers, load events, snapshots).
// Main thread only.

#include "Platform/Core/Error.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Widget;
}
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

namespace Platform {

class WebView {
public:
    using ResponseHandler = std::function<WebResponsePolicy(const WebResponse &)>;
    // The posted value as JSON text; a posted string arrives as a JSON string literal.
    using ScriptMessageHandler = std::function<void(const std::string &json)>;
    using SnapshotHandler = std::function<void(std::optional<Error>)>;

    WebView();
    ~WebView();
    WebView(const WebView &) = delete;
    WebView &operator=(const WebView &) = delete;

    // The widget to put into a window or container.
    Gtk::Widget &widget();
    WebKitWebView *native() const { return view_; }

    void loadURL(const std::string &url);
    std::string title() const;
    std::string url() const;

    // Called for each main-frame navigation response, before WebKit acts on it.
    void setResponseHandler(ResponseHandler handler) { responseHandler_ = std::move(handler); }
    void setLoadFinishedHandler(std::function<void()> handler) { loadFinished_ = std::move(handler); }
    void setLoadFailedHandler(std::function<void(const Error &)> handler)
    {
        loadFailed_ = std::move(handler);
    }

    // Makes window.webkit.messageHandlers.<name>.postMessage(value) reach the handler.
    // False when the name is already taken.
    bool addScriptMessageHandler(const std::string &name, ScriptMessageHandler handler);

    // The user agent the view sends: a custom one replaces WebKit's own; an application name
    // is added to WebKit's own (it is dropped again by an empty name).
    void mySetCustomUserAgent(const std::string &userAgent);
    void mySetApplicationNameForUserAgent(const std::string &applicationName);
    std::string userAgent() const;

    // Saves the visible part of the page as a PNG file; the handler gets the error, if any.
    // Not called when the view goes away first.
    void saveSnapshotPNG(const std::string &path, SnapshotHandler handler);

private:
    struct ScriptHandlerEntry {
        std::string name;
        ScriptMessageHandler handler;
        unsigned long signalId = 0;
    };

    struct Signals; // the C signal handlers, defined with the WebKit types in the source

    WebKitWebView *view_ = nullptr;
    GCancellable *cancellable_ = nullptr;
    ResponseHandler responseHandler_;
    std::function<void()> loadFinished_;
    std::function<void(const Error &)> loadFailed_;
    std::vector<std::unique_ptr<ScriptHandlerEntry>> scriptHandlers_;
};

} // namespace Platform
