#pragma once
// The WebKit network session of a web view configuration: one per data folder, alive while
// anything holds it, with the configuration's cookie file and cookie policy. The web views
// and the removal of website data reach the same session this way. Main thread.

#include "Platform/Web/WebView.hpp"

#include <functional>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace Platform {

// A new reference the caller releases (g_object_unref); WebKit's default session when the
// configuration names no folders.
WebKitNetworkSession *networkSessionFor(const WebViewConfiguration &configuration);

// Lets go of a reference once the main loop is idle. Inside a completion of one of the
// session's calls WebKit still holds that call: the session and its managers must outlive it.
void releaseNetworkSessionLater(WebKitNetworkSession *session);

} // namespace Platform

namespace Platform {

// The cookie accept policy of the configuration's session, in the numbering of the
// platform the client was designed for: 0 always, 1 never, 2 only from the main document's
// site. `read` gets it on the main thread.
void readCookieAcceptPolicy(const WebViewConfiguration &configuration, std::function<void(int policy)> read);
void setCookieAcceptPolicy(const WebViewConfiguration &configuration, int policy);

} // namespace Platform
