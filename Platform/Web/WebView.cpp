#include "Platform/Web/WebView.hpp"

#include <gtkmm.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

namespace Platform {

namespace {

std::string text(const char *value)
{
    return value ? value : "";
}

WebResponse describe(WebKitURIResponse *response)
{
    WebResponse described;
    described.url = text(webkit_uri_response_get_uri(response));
    described.statusCode = static_cast<int>(webkit_uri_response_get_status_code(response));
    described.mimeType = text(webkit_uri_response_get_mime_type(response));
    if (SoupMessageHeaders *headers = webkit_uri_response_get_http_headers(response)) {
        soup_message_headers_foreach(
            headers,
            [](const char *name, const char *value, gpointer list) {
                static_cast<decltype(described.headers) *>(list)->emplace_back(text(name), text(value));
            },
            &described.headers);
    }
    return described;
}

} // namespace

struct WebView::Signals {
    static gboolean decidePolicy(WebKitWebView *, WebKitPolicyDecision *decision,
                                 WebKitPolicyDecisionType type, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE || !self->responseHandler_)
            return FALSE;
        auto *responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision))
            return FALSE;
        switch (self->responseHandler_(
            describe(webkit_response_policy_decision_get_response(responseDecision)))) {
        case WebResponsePolicy::Default:
            return FALSE;
        case WebResponsePolicy::Use:
            webkit_policy_decision_use(decision);
            return TRUE;
        case WebResponsePolicy::Ignore:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WebResponsePolicy::Download:
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }

    static void loadChanged(WebKitWebView *, WebKitLoadEvent event, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (event == WEBKIT_LOAD_FINISHED && self->loadFinished_)
            self->loadFinished_();
    }

    static gboolean loadFailed(WebKitWebView *, WebKitLoadEvent, char *uri, GError *error, gpointer data)
    {
        auto *self = static_cast<WebView *>(data);
        if (self->loadFailed_) {
            Dictionary info;
            info["url"] = Value(text(uri));
            self->loadFailed_(
                Error{"WebView", error ? error->code : 0, error ? error->message : "load failed", info});
        }
        return FALSE;
    }

    static void scriptMessage(WebKitUserContentManager *, JSCValue *value, gpointer data)
    {
        auto *entry = static_cast<ScriptHandlerEntry *>(data);
        char *json = jsc_value_to_json(value, 0);
        // undefined has no JSON form; hand on "null" so the receiver always gets JSON text.
        entry->handler(json ? json : "null");
        g_free(json);
    }

    static void snapshotReady(GObject *source, GAsyncResult *result, gpointer data)
    {
        std::unique_ptr<std::pair<std::string, SnapshotHandler>> request(
            static_cast<std::pair<std::string, SnapshotHandler> *>(data));
        GError *error = nullptr;
        GdkTexture *texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!texture) {
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            Error failure{"WebView", error->code, error->message, {}};
            g_error_free(error);
            if (!cancelled && request->second)
                request->second(failure);
            return;
        }
        const bool saved = gdk_texture_save_to_png(texture, request->first.c_str());
        g_object_unref(texture);
        if (request->second)
            request->second(
                saved ? std::nullopt
                      : std::optional<Error>(Error{"WebView", 1, "cannot write " + request->first, {}}));
    }
};

WebView::WebView()
{
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new()));
    cancellable_ = g_cancellable_new();
    g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::loadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::loadFailed), this);
}

void WebView::mySetCustomUserAgent(const std::string &userAgent)
{
    webkit_settings_set_user_agent(webkit_web_view_get_settings(view_),
                                   userAgent.empty() ? nullptr : userAgent.c_str());
}

void WebView::mySetApplicationNameForUserAgent(const std::string &applicationName)
{
    webkit_settings_set_user_agent_with_application_details(
        webkit_web_view_get_settings(view_), applicationName.empty() ? nullptr : applicationName.c_str(),
        nullptr);
}

std::string WebView::userAgent() const
{
    const char *agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view_));
    return agent ? agent : "";
}

WebView::~WebView()
{
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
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
    return *Glib::wrap(GTK_WIDGET(view_));
}

void WebView::loadURL(const std::string &url)
{
    webkit_web_view_load_uri(view_, url.c_str());
}

std::string WebView::title() const
{
    return text(webkit_web_view_get_title(view_));
}

std::string WebView::url() const
{
    return text(webkit_web_view_get_uri(view_));
}

bool WebView::addScriptMessageHandler(const std::string &name, ScriptMessageHandler handler)
{
    WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view_);
    auto entry = std::make_unique<ScriptHandlerEntry>(ScriptHandlerEntry{name, std::move(handler), 0});
    // Connected before registering, so no message can arrive unheard.
    const std::string signal = "script-message-received::" + name;
    entry->signalId =
        g_signal_connect(manager, signal.c_str(), G_CALLBACK(Signals::scriptMessage), entry.get());
    if (!webkit_user_content_manager_register_script_message_handler(manager, name.c_str(), nullptr)) {
        g_signal_handler_disconnect(manager, entry->signalId);
        return false;
    }
    scriptHandlers_.push_back(std::move(entry));
    return true;
}

void WebView::saveSnapshotPNG(const std::string &path, SnapshotHandler handler)
{
    auto *request = new std::pair<std::string, SnapshotHandler>(path, std::move(handler));
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 cancellable_, Signals::snapshotReady, request);
}

} // namespace Platform
