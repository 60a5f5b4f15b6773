/*
 * Decides which URLs store navigation may open, by comparing each URL with a list of host entries.
 * The list comes from the constructor, and a server answer can later replace it whole. Entries are
 * kept as text and parsed again on each check, so a malformed one only fails to match. With an
 * empty list no URL passes.
 */
#include "Client/MainWindow/VDURLWhitelist.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Net/URLComponents.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

std::string lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative char values,
    // which bytes above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

struct Entry {
    std::string host;
    int port = -1;
    std::string path;
};

// "host[:port][/path]", read as the authority and path of an http URL.
std::optional<Entry> parseEntry(const std::string &entry)
{
    const auto parts = Platform::URLComponents::parse("http://" + entry);
    if (!parts || parts->host.empty() || !parts->userInfo.empty())
        return std::nullopt;
    Entry parsed{parts->host, parts->port, parts->path};
    // "store.example/" is made equal to "store.example", so it also matches a URL whose path is
    // empty.
    if (parsed.path == "/")
        parsed.path.clear();
    return parsed;
}

int effectivePort(const Platform::URLComponents &url)
{
    if (url.port >= 0)
        return url.port;
    return url.scheme == "https" ? 443 : 80;
}

bool pathMatches(const std::string &entryPath, const std::string &path)
{
    if (entryPath.empty())
        return true;
    if (path.compare(0, entryPath.size(), entryPath) != 0)
        return false;
    // The prefix must end at a segment boundary. For the entry path "/desk" (5 characters),
    // "/desk/1" has '/' at index 5 and matches, while "/desktop" has 't' there and does not.
    return path.size() == entryPath.size() || entryPath.back() == '/' || path[entryPath.size()] == '/';
}

} // namespace

std::vector<std::string> VDURLWhitelist::seedEntries(const std::string &storeWebDomain)
{
    const std::string domain = lowered(storeWebDomain);
    return {domain,
            "www." + domain,
            "beta." + domain,
            "staging." + domain,
            "cdn." + domain,
            "forum." + domain,
            "forums." + domain,
            "help." + domain,
            "support." + domain};
}

VDURLWhitelist::VDURLWhitelist(std::vector<std::string> entries) : entries_(std::move(entries)) {}

bool VDURLWhitelist::passes(const std::string &url) const
{
    const auto parts = Platform::URLComponents::parse(url);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https"))
        return false;
    // "http://store@elsewhere/" goes to elsewhere; a user part is never the store's.
    if (!parts->userInfo.empty() || parts->host.empty())
        return false;
    for (const auto &text : entries_) {
        const auto entry = parseEntry(lowered(text));
        if (!entry || entry->host != parts->host)
            continue;
        // An entry without a port accepts the host on any port.
        if (entry->port >= 0 && entry->port != effectivePort(*parts))
            continue;
        if (pathMatches(entry->path, parts->path))
            return true;
    }
    return false;
}

bool VDURLWhitelist::replaceWithRecords(const Platform::Array &records)
{
    std::vector<std::string> replacement;
    for (const auto &record : records) {
        const auto *fields = record.dictionary();
        const auto *prefix = fields ? Platform::find(*fields, "prefix") : nullptr;
        // An empty prefix would let every host through.
        if (!prefix || !prefix->isString() || prefix->string()->empty()) {
            VDLog(VDLogLevelWarning, "Whitelist record without a prefix skipped");
            continue;
        }
        replacement.push_back(lowered(*prefix->string()));
    }
    // Swapping in an empty list would block all navigation, so the old entries stay.
    if (replacement.empty())
        return false;
    entries_ = std::move(replacement);
    return true;
}
