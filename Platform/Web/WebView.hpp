#pragma once
// The store web view: a WebKitGTK view wrapped for gtkmm with the hooks the client needs
// (navigation and response decisions for every frame, load events, loads with request
// headers, history, scripts, script message handlers, snapshots). Each view has its own
// user content manager, so a script message handler knows which view sent a message.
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

struct WebViewConfiguration {
    // Website data and cache folders of the view's network session; both empty: WebKit's
    // default session. Views with the same data folder share one session.
    std::string dataDirectory;
    std::string cacheDirectory;
    // Cookies kept in this SQLite file; empty: in memory only.
    std::string cookieFile;
    // Cookies only from the main document's site.
    bool blockThirdPartyCookies = true;
    // Appended to WebKit's own agent as "<name>/<version>".
    std::string applicationName;
    std::string applicationVersion;
    bool developerExtras = false;
    // window.open from scripts run without a click (the client's own checkout and review).
    bool scriptsMayOpenWindows = false;
};

// The size a page asked for its new window ("width=…,height=…"); missing when not given.
struct WebWindowFeatures {
    std::optional<double> width;
    std::optional<double> height;
};

class WebView {
  public:
    using ResponseHandler = std::function<WebResponsePolicy(const WebResponse &)>;
    using NavigationHandler = std::function<WebNavigationPolicy(const WebNavigationAction &)>;
    // The posted value as JSON text; a posted string arrives as a JSON string literal.
    using ScriptMessageHandler = std::function<void(const std::string &json)>;
    using SnapshotHandler = std::function<void(std::optional<Error>)>;
    // The script's value as JSON text, or the error.
    using ScriptResultHandler =
        std::function<void(const std::optional<std::string> &json, const std::optional<Error> &)>;

    WebView();
    explicit WebView(const WebViewConfiguration &configuration);
    ~WebView();
    WebView(const WebView &) = delete;
    WebView &operator=(const WebView &) = delete;

    // The widget to put into a window or container.
    Gtk::Widget &widget();
    WebKitWebView *native() const { return view_; }

    void loadURL(const std::string &url);
    // A load whose request carries the given header fields (and, when not empty, the agent).
    void loadRequest(const std::string &url, const WebHeaderList &headers, const std::string &userAgent = {});
    void stopLoading();
    bool isLoading() const;
    std::string title() const;
    std::string url() const;

    // The agent WebKit sends; a custom one replaces it until set back to the empty text.
    std::string userAgent() const;
    void setCustomUserAgent(const std::string &agent);

    bool canGoBack() const;
    bool canGoForward() const;
    // The addresses of the history's previous and next items; empty when there are none.
    std::string backItemURL() const;
    std::string forwardItemURL() const;
    void goBack();
    void goForward();
    void reload();

    // Called for each navigation response of any frame, before WebKit acts on it.
    void setResponseHandler(ResponseHandler handler) { responseHandler_ = std::move(handler); }
    // Called for each navigation before its request is sent.
    void setNavigationHandler(NavigationHandler handler) { navigationHandler_ = std::move(handler); }
    void setLoadCommittedHandler(std::function<void()> handler) { loadCommitted_ = std::move(handler); }
    // A page loaded. A failed load ends in the failed handler only (WebKit's own "finished"
    // after a failure is not passed on), and with a failed handler set WebKit shows no error
    // page of its own.
    void setLoadFinishedHandler(std::function<void()> handler) { loadFinished_ = std::move(handler); }
    // A failed load; isPolicyInterruption tells one that a decision ignored.
    void setLoadFailedHandler(std::function<void(const Error &)> handler)
    {
        loadFailed_ = std::move(handler);
    }
    static bool isPolicyInterruption(const Error &error);
    static bool isCancellation(const Error &error);

    // Makes window.webkit.messageHandlers.<name>.postMessage(value) reach the handler.
    // False when the name is already taken.
    bool addScriptMessageHandler(const std::string &name, ScriptMessageHandler handler);

    // The user agent the view sends: a custom one replaces WebKit's own; an application name
    // is added to WebKit's own (it is dropped again by an empty name).
    void mySetCustomUserAgent(const std::string &userAgent);
    void mySetApplicationNameForUserAgent(const std::string &applicationName);
    void evaluateJavaScript(const std::string &script, ScriptResultHandler handler);

    // ---- Windows that pages open (window.open) ------------------------------------------
    // A view for a page that this view's page opens: the same web process and session, a copy
    // of this view's settings and a script message manager of its own.
    std::unique_ptr<WebView> makeRelatedView();
    // window.open: answers the view the new page loads into (made with makeRelatedView of
    // this view), or nullptr to open nothing. The view stays the caller's.
    using CreateHandler = std::function<WebView *(const WebNavigationAction &)>;
    void setCreateHandler(CreateHandler handler) { createHandler_ = std::move(handler); }
    // A view made for window.open may now show, at the size its page asked for.
    void setReadyToShowHandler(std::function<void(const WebWindowFeatures &)> handler)
    {
        readyToShow_ = std::move(handler);
    }
    // The page called window.close().
    void setCloseHandler(std::function<void()> handler) { closeRequested_ = std::move(handler); }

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

    struct Related {};
    WebView(WebView &opener, Related);
    void connectSignals();

    WebKitWebView *view_ = nullptr;
    GCancellable *cancellable_ = nullptr;
    std::string defaultUserAgent_;
    bool loadFailedOnce_ = false;
    ResponseHandler responseHandler_;
    NavigationHandler navigationHandler_;
    std::function<void()> loadCommitted_;
    std::function<void()> loadFinished_;
    std::function<void(const Error &)> loadFailed_;
    CreateHandler createHandler_;
    std::function<void(const WebWindowFeatures &)> readyToShow_;
    std::function<void()> closeRequested_;
    std::vector<std::unique_ptr<ScriptHandlerEntry>> scriptHandlers_;
};

} // namespace Platform
