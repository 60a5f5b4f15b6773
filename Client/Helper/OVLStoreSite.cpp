/*
 * Reduces a web address to a lower-case scheme and authority, dropping its path, query and
 * fragment, and builds new addresses from those two parts. A built address goes through the same
 * parser again and must give back the same two parts, or it is refused. The https variant and the
 * news addresses start from that checked result.
 */
#include "Client/Helper/OVLStoreSite.hpp"

#include <algorithm>
#include <cctype>
#include <glib.h>

namespace {

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct Parts {
    std::string scheme;
    std::string authority;
};

std::optional<Parts> parse(const std::string &address)
{
    GUri *uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<Parts> parts;
    const char *scheme = g_uri_get_scheme(uri);
    const char *host = g_uri_get_host(uri);
    const std::string schemeText = scheme ? lowercased(scheme) : "";
    if ((schemeText == "http" || schemeText == "https") && host && *host && !g_uri_get_userinfo(uri)) {
        std::string authority = lowercased(host);
        // GLib returns an IPv6 host without its brackets. They are needed again before a port is
        // added: "::1" with port 8080 becomes "[::1]:8080".
        if (authority.find(':') != std::string::npos)
            authority = "[" + authority + "]";
        if (g_uri_get_port(uri) > 0)
            authority += ":" + std::to_string(g_uri_get_port(uri));
        parts = Parts{schemeText, authority};
    }
    g_uri_unref(uri);
    return parts;
}

} // namespace

std::optional<OVLStoreSite> OVLStoreSite::fromAddress(const std::string &address)
{
    const auto parts = parse(address);
    if (!parts)
        return std::nullopt;
    return OVLStoreSite(parts->scheme, parts->authority);
}

std::vector<std::string> OVLStoreSite::acceptedOrigins() const
{
    return {"http://" + authority_, "https://" + authority_};
}

bool OVLStoreSite::isSitePath(const std::string &path)
{
    // "//other.example/x" is refused because, resolved against a page, it names another host.
    if (path.empty() || path[0] != '/' || (path.size() > 1 && path[1] == '/'))
        return false;
    return std::none_of(path.begin(), path.end(),
                        [](unsigned char c) { return c == '\\' || c < 0x20 || c == 0x7f; });
}

std::optional<std::string> OVLStoreSite::urlForPath(const std::string &path) const
{
    if (!isSitePath(path))
        return std::nullopt;
    std::string url = scheme_ + "://" + authority_ + path;
    const auto parts = parse(url);
    if (!parts || parts->authority != authority_ || parts->scheme != scheme_)
        return std::nullopt;
    return url;
}

bool OVLStoreSite::isOnThisMachine() const
{
    // "[::1]:8080" is cut after the bracket, "localhost:8080" at the colon. Without a port find()
    // gives npos and substr() takes the whole text.
    const auto end = authority_.front() == '[' ? authority_.find(']') + 1 : authority_.find(':');
    const std::string host = authority_.substr(0, end);
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::optional<std::string> OVLStoreSite::secureUrlForPath(const std::string &path) const
{
    auto url = urlForPath(path);
    if (!url || scheme_ == "https" || isOnThisMachine())
        return url;
    return "https" + url->substr(scheme_.size());
}

OVLNewsAddresses OVLNewsAddresses::forSite(const OVLStoreSite &site)
{
    auto at = [&](const char *path) { return *site.urlForPath(path); };
    return {at("/helper/news.json"), at("/helper/report/news-disabled"), at("/helper/report/news-closed"),
            at("/helper/report/promo-disabled"), at("/helper/report/promo-action")};
}
