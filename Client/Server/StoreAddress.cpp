/*
 * Picks the store's address from the given sources in order of precedence, then accepts it only if
 * it parses as a web URL.
 */
#include "Client/Server/StoreAddress.hpp"

#include <glib.h>

std::optional<std::string> StoreAddress::resolve(const std::optional<std::string> &option,
                                                 const char *environment)
{
    std::string chosen = kDefault;
    // An option that is present wins even when empty; it then fails the URL check, with no fall
    // back to the environment or default.
    if (option)
        chosen = *option;
    else if (environment && *environment)
        chosen = environment;
    if (!isWebURL(chosen))
        return std::nullopt;
    return chosen;
}

bool StoreAddress::isWebURL(const std::string &text)
{
    GUri *uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char *scheme = g_uri_get_scheme(uri);
    const char *host = g_uri_get_host(uri);
    const bool web = (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
                     host && *host;
    // The scheme and host strings belong to the GUri, so they are tested before it is released.
    g_uri_unref(uri);
    return web;
}
