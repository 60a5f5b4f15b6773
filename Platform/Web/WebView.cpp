/*
 * Wraps a WebKitGTK web view and turns its signals into calls of the owner's handlers, with
 * requests, responses and errors described in the program's own types. Static functions in Signals
 * receive WebKit's callbacks and find their object through the user data pointer. Script messages
 * take a longer path: each committed page gets a token, its messages carry it, and the token leads
 * from the manager that heard the message to the view that sent it. That state lives in a map
 * beside the views, filled by the constructors and emptied by the destructor. Asynchronous calls
 * share one cancellable, which the destructor cancels.
 */
#include "Platform/Web/WebView.hpp"

#include "Platform/Web/WebNetworkSession.hpp"
#include "Platform/UI/SoftwareRendering.hpp"
#include "Platform/Web/WebViewBridge.hpp"

#include <algorithm>
#include <gtkmm.h>
#include <jsc/jsc.h>
#include <map>
#include <utility>
#include <webkit/webkit.h>

namespace Platform {

namespace {

// What a view knows of its pages' script messages. WebKit gives a page opened with
// window.open its opener's page's message manager, so the opener's handler hears the new
// page too: a message names the posting view by a token that view gave its page, and the
// views made from one another (a family) find the sender again.
struct BridgeState {
    // Shared by all members and made of bare pointers; each view takes itself out in its
    // destructor.
    std::shared_ptr<std::vector<WebView *>> family;
    // The view whose manager this view's pages post to: itself, or the opener's for a view
    // made while its opener's page was opening it.
    const WebView *pageManagerOwner = nullptr;
    // Empty until the view's first document is committed, and an empty token matches no message.
    std::string token;
    // True only while the view's create handler runs; a related view made in that time is taken
    // for the page's new window.
    bool opening = false;
};

// Main thread only, as the views.
std::map<const WebView *, BridgeState> &bridges()
{
    // Both constructors add the view's entry before connecting signals. Code that follows `family`
    // relies on this, because operator[] on an unknown view would add an entry with a null family.
    // References to entries stay valid when others are added, as a std::map does not move its
    // nodes.
    static std::map<const WebView *, BridgeState> states;
    return states;
}

// WebKit returns null for many absent strings, and building a std::string from null is undefined.
std::string text(const char *value)
{
    return value ? value : "";
}

// A header sent several times gives several entries, since the walk visits each value. Null
// headers give an empty list.
WebHeaderList headerList(SoupMessageHeaders *headers)
{
    WebHeaderList list;
    if (!headers)
        return list;
    soup_message_headers_foreach(
        headers,
        [](const char *name, const char *value, gpointer data) {
            static_cast<WebHeaderList *>(data)->emplace_back(text(name), text(value));
        },
        &list);
    return list;
}

// Fills what the response itself knows; decideResponse() adds the main-frame flag and the
// request's address.
WebResponse describe(WebKitURIResponse *response)
{
    WebResponse described;
    described.url = text(webkit_uri_response_get_uri(response));
    described.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    described.mimeType = text(webkit_uri_response_get_mime_type(response));
    described.headers = headerList(webkit_uri_response_get_http_headers(response));
    return described;
}

// The domain's name is kept beside the code because GError codes are unique only within their
// domain; isPolicyInterruption() and isCancellation() compare both. Without a GError the code is 0
// and the domain empty.
Error errorFrom(const GError *error, const std::string &uri)
{
    Dictionary info;
    info["url"] = Value(uri);
    info["domain"] = Value(error ? std::string(g_quark_to_string(error->domain)) : std::string());
    return Error{"WebView", error ? error->code : 0, error ? error->message : "load failed", info};
}

} // namespace

// The handlers for view signals get the WebView as data, scriptMessage() gets the handler entry,
// and the two finishing functions get a heap object they must free. In signal handlers with a
// boolean result, TRUE means the matter is settled here and FALSE leaves it to WebKit.
struct WebView::Signals {
    static gboolean decidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                 WebKitPolicyDecisionType type, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return decideResponse(self, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        if (!self->navigationHandler_)
            return FALSE;
        // The two types left, a navigation and a new window, both come as a navigation policy
        // decision, so one cast serves both.
        WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest *request = webkit_navigation_action_get_request(action);
        WebNavigationAction described;
        described.url = text(webkit_uri_request_get_uri(request));
        described.requestHeaders = headerList(webkit_uri_request_get_http_headers(request));
        described.opensNewWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (self->navigationHandler_(described) == WebNavigationPolicy::Ignore) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        // Allow does not call use() but lets WebKit's default handling go on.
        return FALSE;
    }

    static gboolean decideResponse(WebView *self, WebKitResponsePolicyDecision *decision)
    {
        if (!self->responseHandler_)
            return FALSE;
        WebResponse described = describe(webkit_response_policy_decision_get_response(decision));
        described.isMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
        if (WebKitURIRequest *request = webkit_response_policy_decision_get_request(decision))
            described.requestURL = text(webkit_uri_request_get_uri(request));
        auto *policy = WEBKIT_POLICY_DECISION(decision);
        // Default leaves the choice to WebKit. The other answers settle the decision first and
        // then return TRUE, so that WebKit does not decide a second time.
        switch (self->responseHandler_(described)) {
        case WebResponsePolicy::Default:
            return FALSE;
        case WebResponsePolicy::Use:
            webkit_policy_decision_use(policy);
            return TRUE;
        case WebResponsePolicy::Ignore:
            webkit_policy_decision_ignore(policy);
            return TRUE;
        case WebResponsePolicy::Download:
            webkit_policy_decision_download(policy);
            return TRUE;
        }
        return FALSE;
    }

    static void loadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        // A failure noted for an earlier load must not silence the finish of this one.
        if (event == WEBKIT_LOAD_STARTED)
            self->loadFailedOnce_ = false;
        if (event == WEBKIT_LOAD_COMMITTED) {
            // Each document gets a token of its own: an earlier page's messages name no view.
            bridges()[self].token = WebViewBridge::newToken();
            // The token is stored before it is sent, and sent before the commit handler runs, so a
            // script the owner evaluates in that handler is issued after it.
            giveBridgeToken(self);
        }
        if (event == WEBKIT_LOAD_COMMITTED && self->loadCommitted_)
            self->loadCommitted_();
        if (event == WEBKIT_LOAD_FINISHED) {
            // Again, in case the page's scripts replaced what the first one set.
            giveBridgeToken(self);
            // WebKit ends a failed load with "finished" too; that one is not a finished page.
            const bool failed = std::exchange(self->loadFailedOnce_, false);
            if (!failed && self->loadFinished_)
                self->loadFinished_();
        }
    }

    static gboolean loadFailed(WebKitWebView *, WebKitLoadEvent, char *uri, GError *error, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        // Kept for the finished event that follows: loadChanged() reads true there, sets it back
        // to false and leaves out loadFinished_.
        self->loadFailedOnce_ = true;
        // Without a handler WebKit shows its own error page.
        if (!self->loadFailed_)
            return FALSE;
        self->loadFailed_(errorFrom(error, text(uri)));
        // Handled: no error page of WebKit's own, whose load would count as a finished page.
        return TRUE;
    }

    // Answers a page that wants a new window. Null, from a missing handler or from the handler
    // itself, means that no window opens.
    static GtkWidget *create(WebKitWebView *, WebKitNavigationAction *action, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (!self->createHandler_)
            return nullptr;
        WebNavigationAction described;
        if (WebKitURIRequest *request = webkit_navigation_action_get_request(action)) {
            described.url = text(webkit_uri_request_get_uri(request));
            described.requestHeaders = headerList(webkit_uri_request_get_http_headers(request));
        }
        described.opensNewWindow = true;
        // A view made now gets its page from WebKit with this view's page's message manager.
        bridges()[self].opening = true;
        // The handler runs synchronously, so a view it makes with makeRelatedView() sees `opening`
        // set and takes over this view's page manager.
        WebView *created = self->createHandler_(described);
        // From here on a related view is an independent one again, whose pages post to its own
        // manager.
        bridges()[self].opening = false;
        // The view stays its owner's: WebKit takes no reference of its own.
        return created ? GTK_WIDGET(created->view_) : nullptr;
    }

    static void readyToShow(WebKitWebView *view, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (!self->readyToShow_)
            return;
        WebWindowFeatures features;
        GdkRectangle geometry{0, 0, 0, 0};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
        // Zero means the page named no size in that direction, and the field keeps its initial
        // state. The position is not passed on.
        if (geometry.width != 0)
            features.width = geometry.width;
        if (geometry.height != 0)
            features.height = geometry.height;
        self->readyToShow_(features);
    }

    // A page's window.close() ends here; the view closes nothing itself and leaves that to its
    // owner.
    static void closeRequested(WebKitWebView *, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (self->closeRequested_)
            self->closeRequested_();
    }

    static void giveBridgeToken(WebView *self)
    {
        const BridgeState &state = bridges()[self];
        // The whole family is asked and not just this view, since its pages may post to the
        // manager of the view that opened it. Without handlers anywhere the page is left
        // untouched.
        const bool bridged =
            std::any_of(state.family->begin(), state.family->end(),
                        [](const WebView *member) { return !member->scriptHandlers_.empty(); });
        if (!bridged || state.token.empty())
            return;
        const std::string script = WebViewBridge::tokenScript(state.token);
        // Sent without a callback or cancellable, so neither a result nor a failure is reported.
        webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    static void deliver(const ScriptHandlerEntry &entry, JSCValue *value)
    {
        char *json = jsc_value_to_json(value, 0);
        // undefined has no JSON form; hand on "null" so the receiver always gets JSON text.
        entry.handler(json ? json : "null");
        // g_free accepts null, so the undefined case needs no branch.
        g_free(json);
    }

    // The view of the family whose page holds the token and posts to `receiver`'s manager.
    static WebView *sender(const WebView &receiver, JSCValue *tokenValue)
    {
        // The value comes from the page and can be of any type; only a string is compared.
        if (!jsc_value_is_string(tokenValue))
            return nullptr;
        char *token = jsc_value_to_string(tokenValue);
        const std::string given = text(token);
        g_free(token);
        // Both the token and the manager have to match. If view A's page opened B, B's page
        // manager owner is A: a message heard by A with B's token finds B, while the same token
        // heard by B's own manager finds nobody.
        for (WebView *member : *bridges()[&receiver].family) {
            const BridgeState &state = bridges()[member];
            if (!given.empty() && state.token == given && state.pageManagerOwner == &receiver)
                return member;
        }
        return nullptr;
    }

    // The view that registered the handler, whose manager heard the message.
    static const WebView *ownerOf(const ScriptHandlerEntry *entry)
    {
        // The signal carries only the entry, so its view is found by searching all views for that
        // same address. An entry not yet stored in a view, or already gone, gives null and the
        // message is dropped.
        for (const auto &[view, state] : bridges()) {
            for (const auto &held : view->scriptHandlers_)
                if (held.get() == entry)
                    return view;
        }
        return nullptr;
    }

    // Routes a message in three steps: the entry leads to the view whose manager heard it, the
    // token leads to the view whose page sent it, and the name picks that sender's own handler.
    static void scriptMessage(WebKitUserContentManager *, JSCValue *value, gpointer data)
    {
        auto *entry = static_cast<ScriptHandlerEntry *>(data);
        const WebView *owner = ownerOf(entry);
        if (!owner)
            return;
        const WebView &receiver = *owner;
        // Only a top page holds its view's token: a message without one comes from a
        // sub-frame, which may be another site's, and is dropped.
        if (!jsc_value_is_object(value) || !jsc_value_object_has_property(value, WebViewBridge::TokenKey))
            return;
        JSCValue *token = jsc_value_object_get_property(value, WebViewBridge::TokenKey);
        WebView *from = sender(receiver, token);
        g_object_unref(token);
        if (!from)
            return; // a page gone since, or a token the page made up
        // The entry that heard the message may be the opener's, so the handler of the same name is
        // looked up on the sender. If A and B both registered one and B's page posts through A's
        // manager, B's handler runs; if B has none, the message is dropped.
        const auto own = std::find_if(from->scriptHandlers_.begin(), from->scriptHandlers_.end(),
                                      [entry](const auto &held) { return held->name == entry->name; });
        if (own == from->scriptHandlers_.end())
            return;
        // A new reference, released after delivery. If the property is missing the value is
        // undefined, which deliver() turns into "null".
        JSCValue *message = jsc_value_object_get_property(value, WebViewBridge::MessageKey);
        deliver(**own, message);
        g_object_unref(message);
    }

    // Works only with the heap-allocated handler and the source object, not with the WebView,
    // which may be destroyed by the time this runs.
    static void scriptFinished(GObject *source, GAsyncResult *result, gpointer data)
    {
        std::unique_ptr<ScriptResultHandler> handler(static_cast<ScriptResultHandler *>(data));
        GError *error = nullptr;
        JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
            // The destructor cancels pending calls, and the receiver may be gone along with the
            // view, so a cancelled script is not answered at all. Other failures are.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            Error failure = errorFrom(error, {});
            // Only after the message and code were read into the failure, since this frees them.
            g_clear_error(&error);
            if (!cancelled && *handler)
                (*handler)(std::nullopt, failure);
            return;
        }
        char *json = jsc_value_to_json(value, 0);
        // A script ending in undefined has no JSON form and answers "null", as in deliver().
        std::string answer = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        if (*handler)
            (*handler)(answer, std::nullopt);
    }

    // The pair holds the target path and the handler, and is freed on every way out of here.
    static void snapshotReady(GObject *source, GAsyncResult *result, gpointer data)
    {
        std::unique_ptr<std::pair<std::string, SnapshotHandler>> request(
            static_cast<std::pair<std::string, SnapshotHandler> *>(data));
        GError *error = nullptr;
        GdkTexture *texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!texture) {
            // As with scripts, a cancelled snapshot ends silently.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            Error failure{"WebView", error->code, error->message, {}};
            g_error_free(error);
            if (!cancelled && request->second)
                request->second(failure);
            return;
        }
        // Encodes and writes on the calling thread before it returns. The handler then gets an
        // empty optional for success or an error naming the path.
        const bool saved = gdk_texture_save_to_png(texture, request->first.c_str());
        g_object_unref(texture);
        if (request->second)
            request->second(
                saved ? std::nullopt
                      : std::optional<Error>(Error{"WebView", 1, "cannot write " + request->first, {}}));
    }
};

WebView::WebView() : WebView(WebViewConfiguration{}) {}

WebView::WebView(const WebViewConfiguration &configuration)
{
    WebKitNetworkSession *session = networkSessionFor(configuration);
    WebKitUserContentManager *contents = webkit_user_content_manager_new();
    // The session and content manager have to be given at construction. Sinking the floating
    // reference makes it ours, so the view survives being taken out of a container.
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session,
                                                           "user-content-manager", contents, nullptr)));
    // The view holds its own references, so the local ones are dropped, including the one
    // networkSessionFor() handed over.
    g_object_unref(contents);
    g_object_unref(session);
    WebKitSettings *settings = webkit_web_view_get_settings(view_);
    if (!configuration.applicationName.empty())
        webkit_settings_set_user_agent_with_application_details(
            settings, configuration.applicationName.c_str(), configuration.applicationVersion.c_str());
    webkit_settings_set_enable_developer_extras(settings, configuration.developerExtras);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, configuration.scriptsMayOpenWindows);
    if (Platform::drawsInSoftware(gdk_display_get_default()))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Read after the application details were set, so that clearing a custom agent returns to a
    // string that includes them.
    defaultUserAgent_ = text(webkit_settings_get_user_agent(settings));
    cancellable_ = g_cancellable_new();
    BridgeState &bridge = bridges()[this];
    // A family of one; related views join it later.
    bridge.family = std::make_shared<std::vector<WebView *>>(1, this);
    bridge.pageManagerOwner = this;
    // Last, because the handlers use the bridge entry made above.
    connectSignals();
}

WebView::WebView(WebView &opener, Related)
{
    // WebKit copies neither the settings nor the script handlers into a related view.
    WebKitSettings *source = webkit_web_view_get_settings(opener.view_);
    // The settings go into a new object, so later changes to either view's settings, such as the
    // user agent, do not affect the other.
    WebKitSettings *settings = webkit_settings_new();
    guint count = 0;
    GParamSpec **properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(source), &count);
    for (guint i = 0; i < count; ++i) {
        const GParamFlags flags = properties[i]->flags;
        // Copies only what can be read and also set after construction; deprecated properties are
        // left out too.
        if (!(flags & G_PARAM_READABLE) || !(flags & G_PARAM_WRITABLE) || (flags & G_PARAM_CONSTRUCT_ONLY) ||
            (flags & G_PARAM_DEPRECATED))
            continue;
        GValue value = G_VALUE_INIT;
        g_value_init(&value, properties[i]->value_type);
        g_object_get_property(G_OBJECT(source), properties[i]->name, &value);
        g_object_set_property(G_OBJECT(settings), properties[i]->name, &value);
        g_value_unset(&value);
    }
    // Frees the array alone; the property descriptions belong to the class.
    g_free(properties);
    WebKitUserContentManager *contents = webkit_user_content_manager_new();
    // No network session is named, because a related view uses that of the view it is related to.
    view_ = WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener.view_, "settings",
                                       settings, "user-content-manager", contents, nullptr)));
    g_object_unref(contents);
    g_object_unref(settings);
    // The copied settings may hold a custom agent, so the default comes from the opener and not
    // from them.
    defaultUserAgent_ = opener.defaultUserAgent_;
    cancellable_ = g_cancellable_new();
    // Stays valid while the next line adds an entry. The page manager is handed down a chain: if
    // A's page opens B and B's page opens C, then B's owner is A, and C takes A from B.
    const BridgeState &openerBridge = bridges()[&opener];
    BridgeState &bridge = bridges()[this];
    bridge.family = openerBridge.family;
    bridge.family->push_back(this);
    // Made for window.open, its pages post to the opener's pages' manager, not to its own.
    bridge.pageManagerOwner = openerBridge.opening ? openerBridge.pageManagerOwner : this;
    connectSignals();
}

// The caller owns the new view. It has the settings but none of the handlers, so script handlers
// must be added to it as well.
std::unique_ptr<WebView> WebView::makeRelatedView()
{
    return std::unique_ptr<WebView>(new WebView(*this, Related{}));
}

// The signals hold `this` as a bare pointer, which the destructor has to disconnect.
void WebView::connectSignals()
{
    g_signal_connect(view_, "create", G_CALLBACK(Signals::create), this);
    g_signal_connect(view_, "ready-to-show", G_CALLBACK(Signals::readyToShow), this);
    g_signal_connect(view_, "close", G_CALLBACK(Signals::closeRequested), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
}

void WebView::mySetCustomUserAgent(const std::string &userAgent)
{
    setCustomUserAgent(userAgent);
}

void WebView::mySetApplicationNameForUserAgent(const std::string &applicationName)
{
    // An empty name is passed as null, which gives WebKit's standard agent. defaultUserAgent_ is
    // not changed, so setCustomUserAgent() with an empty string still returns to the agent from
    // construction.
    webkit_settings_set_user_agent_with_application_details(
        webkit_web_view_get_settings(view_), applicationName.empty() ? nullptr : applicationName.c_str(),
        nullptr);
}

WebView::~WebView()
{
    // Makes pending scripts and snapshots end as cancelled, so their handlers are not called for a
    // view that is gone.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    if (auto found = bridges().find(this); found != bridges().end()) {
        auto &members = *found->second.family;
        // Done while the entry still exists, so that sender() and giveBridgeToken() of the
        // remaining members do not meet a dead pointer.
        members.erase(std::remove(members.begin(), members.end(), this), members.end());
        bridges().erase(found);
    }
    // Needed although the reference is dropped below: a container may keep the GTK widget alive
    // and emitting. This finds only handlers with `this` as data; the script handlers carry their
    // entry and are disconnected one by one.
    g_signal_handlers_disconnect_by_data(view_, this);
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view_);
    for (const auto &entry : scriptHandlers_) {
        g_signal_handler_disconnect(manager, entry->signalId);
        webkit_user_content_manager_unregister_script_message_handler(manager, entry->name.c_str(), nullptr);
    }
    g_object_unref(view_);
}

Gtk::Widget &WebView::widget()
{
    // The wrapper belongs to the GTK object, so repeated calls give the same one.
    return *Glib::wrap(GTK_WIDGET(view_));
}

void WebView::loadURL(const std::string &url)
{
    webkit_web_view_load_uri(view_, url.c_str());
}

void WebView::loadRequest(const std::string &url, const WebHeaderList &headers, const std::string &userAgent)
{
    WebKitURIRequest *request = webkit_uri_request_new(url.c_str());
    // Null when the request has no HTTP headers to set; the load then goes ahead without them.
    if (SoupMessageHeaders *fields = webkit_uri_request_get_http_headers(request)) {
        for (const auto &[name, value] : headers)
            soup_message_headers_replace(fields, name.c_str(), value.c_str());
        // Set after the list, so it wins over a User-Agent found there. It applies to this request
        // and leaves the view's settings alone.
        if (!userAgent.empty())
            soup_message_headers_replace(fields, "User-Agent", userAgent.c_str());
    }
    webkit_web_view_load_request(view_, request);
    g_object_unref(request);
}

void WebView::stopLoading()
{
    webkit_web_view_stop_loading(view_);
}

bool WebView::isLoading() const
{
    return webkit_web_view_is_loading(view_);
}

std::string WebView::title() const
{
    return text(webkit_web_view_get_title(view_));
}

std::string WebView::url() const
{
    return text(webkit_web_view_get_uri(view_));
}

std::string WebView::userAgent() const
{
    return text(webkit_settings_get_user_agent(webkit_web_view_get_settings(view_)));
}

void WebView::setCustomUserAgent(const std::string &agent)
{
    // An empty string brings back the agent recorded at construction.
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view_),
                                   agent.empty() ? defaultUserAgent_.c_str() : agent.c_str());
}

bool WebView::canGoBack() const
{
    return webkit_web_view_can_go_back(view_);
}

bool WebView::canGoForward() const
{
    return webkit_web_view_can_go_forward(view_);
}

std::string WebView::backItemURL() const
{
    WebKitBackForwardListItem *item =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view_));
    // Without an earlier page the item is null and the answer is empty; forwardItemURL() does the
    // same.
    return item ? text(webkit_back_forward_list_item_get_uri(item)) : std::string();
}

std::string WebView::forwardItemURL() const
{
    WebKitBackForwardListItem *item =
        webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(view_));
    return item ? text(webkit_back_forward_list_item_get_uri(item)) : std::string();
}

void WebView::reload()
{
    webkit_web_view_reload(view_);
}

void WebView::goBack()
{
    webkit_web_view_go_back(view_);
}

void WebView::goForward()
{
    webkit_web_view_go_forward(view_);
}

// WebKit reports this when a policy decision stops a load, for example when a response becomes a
// download. It needs the "domain" entry from errorFrom(); an error without one gives false.
bool WebView::isPolicyInterruption(const Error &error)
{
    auto domain = error.userInfo.find("domain");
    return domain != error.userInfo.end() &&
           domain->second.stringValue() == g_quark_to_string(WEBKIT_POLICY_ERROR) &&
           error.code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
}

// Recognises a load ended on request, as by stopLoading(), by domain and code together.
bool WebView::isCancellation(const Error &error)
{
    auto domain = error.userInfo.find("domain");
    return domain != error.userInfo.end() &&
           domain->second.stringValue() == g_quark_to_string(WEBKIT_NETWORK_ERROR) &&
           error.code == WEBKIT_NETWORK_ERROR_CANCELLED;
}

bool WebView::addScriptMessageHandler(const std::string &name, ScriptMessageHandler handler)
{
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view_);
    // On the heap, because its address is the signal's data and has to stay the same while the
    // vector of handlers grows.
    auto entry = std::make_unique<ScriptHandlerEntry>(ScriptHandlerEntry{name, std::move(handler), 0});
    // Connected before registering, so no message can arrive unheard.
    const std::string signal = "script-message-received::" + name;
    entry->signalId =
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(Signals::scriptMessage), entry.get());
    // Fails if the name is already registered on this manager. The signal is disconnected before
    // the entry is freed, so nothing is left pointing at it.
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) {
        g_signal_handler_disconnect(manager, entry->signalId);
        return false;
    }
    // Pages loaded from now on send their messages with this view's token.
    const std::string wrapper = WebViewBridge::wrapperScript(name);
    // Goes into the top frame only, before the page's own scripts run, so a sub-frame does not get
    // the wrapper.
    WebKitUserScript *script =
        webkit_user_script_new(wrapper.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
    scriptHandlers_.push_back(std::move(entry));
    return true;
}

void WebView::evaluateJavaScript(const std::string &script, ScriptResultHandler handler)
{
    // The copy of the handler is freed in scriptFinished(), which also runs when the call is
    // cancelled.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, cancellable_, Signals::scriptFinished,
                                        new ScriptResultHandler(std::move(handler)));
}

void WebView::saveSnapshotPNG(const std::string &path, SnapshotHandler handler)
{
    auto *request = new std::pair<std::string, SnapshotHandler>(path, std::move(handler));
    // Captures only the part of the page in view; snapshotReady() takes over the request and
    // writes the file.
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable_, Signals::snapshotReady, request);
}

} // namespace Platform
