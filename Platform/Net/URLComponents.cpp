/*
 * Splits a URL with GLib and copies each part into owned strings, so the GLib objects can be freed
 * before parse returns; percentEncode escapes a single query field.
 */
#include "Platform/Net/URLComponents.hpp"

#include <glib.h>

namespace Platform {

std::optional<URLComponents> URLComponents::parse(const std::string &url)
{
    GError *error = nullptr;
    // The flag leaves the query undecoded, so an escaped & or = inside a field stays distinct from
    // a separator.
    GUri *uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error);
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    // GLib returns null for an absent part, and a std::string must not be built from null.
    auto text = [](const char *value) { return value ? std::string(value) : std::string(); };
    URLComponents parts;
    parts.scheme = text(g_uri_get_scheme(uri));
    parts.userInfo = text(g_uri_get_userinfo(uri));
    gchar *host = g_ascii_strdown(text(g_uri_get_host(uri)).c_str(), -1);
    parts.host = host;
    g_free(host);
    parts.port = g_uri_get_port(uri);
    parts.path = text(g_uri_get_path(uri));
    parts.query = text(g_uri_get_query(uri));
    g_uri_unref(uri);
    return parts;
}

std::string URLComponents::percentEncode(const std::string &field)
{
    gchar *escaped = g_uri_escape_string(field.c_str(), nullptr, FALSE);
    std::string result(escaped ? escaped : "");
    g_free(escaped);
    return result;
}

} // namespace Platform
