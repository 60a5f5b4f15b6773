/*
 * Hands out WebKit network sessions by their folders and reads or changes their cookie accept
 * policy. A static map remembers the live sessions without owning them: callers hold the
 * references, and a weak reference removes the entry when the last one goes. The policy calls
 * borrow a session the same way and give it back from an idle callback.
 */
#include "Platform/Web/WebNetworkSession.hpp"

#include <map>
#include <memory>
#include <string>
#include <webkit/webkit.h>

namespace Platform {

namespace {

// One network session per data folder, alive while a view uses it.
std::map<std::string, WebKitNetworkSession *> &sessions()
{
    static std::map<std::string, WebKitNetworkSession *> known;
    return known;
}

} // namespace

WebKitNetworkSession *networkSessionFor(const WebViewConfiguration &configuration)
{
    if (configuration.dataDirectory.empty() && configuration.cacheDirectory.empty())
        return WEBKIT_NETWORK_SESSION(g_object_ref(webkit_network_session_get_default()));
    // The newline keeps the folders apart: "/a" with "b/c" and "/ab" with "/c" give different
    // keys. The cookie file and policy are not in the key, so a later configuration with the same
    // folders gets the session as it was first set up.
    const std::string key = configuration.dataDirectory + '\n' + configuration.cacheDirectory;
    if (auto found = sessions().find(key); found != sessions().end())
        return WEBKIT_NETWORK_SESSION(g_object_ref(found->second));
    WebKitNetworkSession *session =
        webkit_network_session_new(configuration.dataDirectory.c_str(), configuration.cacheDirectory.c_str());
    WebKitCookieManager *cookies = webkit_network_session_get_cookie_manager(session);
    if (!configuration.cookieFile.empty())
        webkit_cookie_manager_set_persistent_storage(cookies, configuration.cookieFile.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_cookie_manager_set_accept_policy(cookies, configuration.blockThirdPartyCookies
                                                         ? WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY
                                                         : WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
    // A bare pointer without a reference; holding one here would keep the session alive for good.
    sessions()[key] = session;
    // Runs as the session is disposed of and erases its entry, so that a later lookup cannot
    // return a dead pointer. The callback owns its copy of the key.
    g_object_weak_ref(
        G_OBJECT(session),
        [](gpointer data, GObject *) {
            std::unique_ptr<std::string> gone(static_cast<std::string *>(data));
            sessions().erase(*gone);
        },
        new std::string(key));
    return session; // the new reference is the caller's
}

void releaseNetworkSessionLater(WebKitNetworkSession *session)
{
    // Takes over the caller's reference. The callback removes itself after one run, so the
    // reference is dropped exactly once.
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) {
            g_object_unref(data);
            return G_SOURCE_REMOVE;
        },
        session, nullptr);
}

namespace {

WebKitCookieAcceptPolicy webKitPolicy(int policy)
{
    switch (policy) {
    case 0:
        return WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS;
    case 1:
        return WEBKIT_COOKIE_POLICY_ACCEPT_NEVER;
    // Numbers other than 0 and 1 fall back to refusing third-party cookies.
    default:
        return WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY;
    }
}

int policyNumber(WebKitCookieAcceptPolicy policy)
{
    switch (policy) {
    case WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS:
        return 0;
    case WEBKIT_COOKIE_POLICY_ACCEPT_NEVER:
        return 1;
    default:
        return 2;
    }
}

// Carries the session's reference through the asynchronous read, so the session is still alive
// when the answer comes.
struct PolicyRead {
    WebKitNetworkSession *session;
    std::function<void(int)> read;
};

} // namespace

void readCookieAcceptPolicy(const WebViewConfiguration &configuration, std::function<void(int policy)> read)
{
    WebKitNetworkSession *session = networkSessionFor(configuration);
    webkit_cookie_manager_get_accept_policy(
        webkit_network_session_get_cookie_manager(session), nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<PolicyRead> request(static_cast<PolicyRead *>(data));
            const auto policy = webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                               result, nullptr);
            if (request->read)
                request->read(policyNumber(policy));
            // Not released directly, because this runs inside the completion of the session's own
            // cookie manager.
            releaseNetworkSessionLater(request->session);
        },
        new PolicyRead{session, std::move(read)});
}

void setCookieAcceptPolicy(const WebViewConfiguration &configuration, int policy)
{
    WebKitNetworkSession *session = networkSessionFor(configuration);
    webkit_cookie_manager_set_accept_policy(webkit_network_session_get_cookie_manager(session),
                                            webKitPolicy(policy));
    // Returns the reference networkSessionFor() gave, for the default session too.
    releaseNetworkSessionLater(session);
}

} // namespace Platform
