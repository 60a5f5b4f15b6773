/*
 * Reads and writes the cookies of a WebKit network session through WebKit's asynchronous calls,
 * converting between libsoup's cookies and the program's own. Each method moves its completion to
 * the heap, since the C callback carries only one pointer, and the callback takes it back into a
 * unique_ptr, so it is freed after one run. Errors are not passed on: a failed read looks like an
 * empty store.
 */
#include "Platform/Web/WebKitCookieStore.hpp"

#include "Platform/Web/WebView.hpp"

#include <webkit/webkit.h>

namespace Platform {

namespace {


// Copies each field, so the result does not depend on the soup cookie afterwards. Null strings
// become empty and a null path becomes "/". A session cookie has no expiry, and the field is then
// left unset.
Cookie fromSoup(SoupCookie *soup)
{
    Cookie cookie;
    cookie.name = soup_cookie_get_name(soup) ? soup_cookie_get_name(soup) : "";
    cookie.value = soup_cookie_get_value(soup) ? soup_cookie_get_value(soup) : "";
    cookie.domain = soup_cookie_get_domain(soup) ? soup_cookie_get_domain(soup) : "";
    cookie.path = soup_cookie_get_path(soup) ? soup_cookie_get_path(soup) : "/";
    if (GDateTime *expires = soup_cookie_get_expires(soup))
        cookie.expires = g_date_time_to_unix(expires);
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    return cookie;
}

// The caller owns the result and frees it with soup_cookie_free. An empty path becomes "/", as in
// fromSoup().
SoupCookie *toSoup(const Cookie &cookie)
{
    // Max age -1 makes a session cookie; an expiry is set explicitly below.
    SoupCookie *soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                       cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
    if (cookie.expires) {
        GDateTime *expires = g_date_time_new_from_unix_utc(*cookie.expires);
        soup_cookie_set_expires(soup, expires);
        // The cookie keeps its own hold on the date, so only the local reference is dropped.
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    return soup;
}

} // namespace

// Keeps the bare pointer and takes no reference.
WebKitCookieStore::WebKitCookieStore(WebKitNetworkSession *session) : session_(session) {}

WebKitCookieStore WebKitCookieStore::forWebView(const WebView &view)
{
    return WebKitCookieStore(webkit_web_view_get_network_session(view.native()));
}

// The completion must not be empty, because the callback calls it unchecked; the same holds for
// getAllCookies().
void WebKitCookieStore::fetchCookieRecordNames(std::function<void(std::vector<std::string>)> completion)
{
    using Completion = std::function<void(std::vector<std::string>)>;
    WebKitWebsiteDataManager *manager = webkit_network_session_get_website_data_manager(session_);
    webkit_website_data_manager_fetch(
        manager, WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion *>(data));
            std::vector<std::string> names;
            // The null error argument discards the reason for a failure; the list is then null,
            // the loop does not run and the completion gets no names.
            GList *records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                                      result, nullptr);
            for (GList *item = records; item; item = item->next) {
                auto *record = static_cast<WebKitWebsiteData *>(item->data);
                if (const char *name = webkit_website_data_get_name(record))
                    names.emplace_back(name);
            }
            // The list and its records belong to this callback. They can go now, as the names were
            // copied into strings.
            g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            (*done)(std::move(names));
        },
        new Completion(std::move(completion)));
}

void WebKitCookieStore::getAllCookies(std::function<void(std::vector<Cookie>)> completion)
{
    using Completion = std::function<void(std::vector<Cookie>)>;
    WebKitCookieManager *manager = webkit_network_session_get_cookie_manager(session_);
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion *>(data));
            std::vector<Cookie> cookies;
            GList *list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                                       nullptr);
            for (GList *item = list; item; item = item->next)
                cookies.push_back(fromSoup(static_cast<SoupCookie *>(item->data)));
            // Frees both the list and its cookies, after fromSoup() has copied what is needed.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            (*done)(std::move(cookies));
        },
        new Completion(std::move(completion)));
}

void WebKitCookieStore::setCookie(const Cookie &cookie, std::function<void()> completion)
{
    using Completion = std::function<void()>;
    WebKitCookieManager *manager = webkit_network_session_get_cookie_manager(session_);
    SoupCookie *soup = toSoup(cookie);
    webkit_cookie_manager_add_cookie(
        manager, soup, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            std::unique_ptr<Completion> done(static_cast<Completion *>(data));
            // The outcome is dropped, so the completion says that the attempt ended and not that
            // the cookie was stored.
            webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            // Unlike the two reads, an empty completion is allowed here.
            if (*done)
                (*done)();
        },
        new Completion(std::move(completion)));
    // The local cookie is still ours after the call, which does not take ownership, and has to be
    // freed here.
    soup_cookie_free(soup);
}

} // namespace Platform
