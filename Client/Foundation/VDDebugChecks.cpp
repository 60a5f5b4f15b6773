/*
 * Writes two diagnostics to the log: the web engine's version cut from a user agent, and requests
 * that match a live store prefix while the test-server switch is on. Neither changes or stops
 * anything; input that does not match is passed over silently.
 */
#include "Client/Foundation/VDDebugChecks.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <array>

void VDLogWebKitVersion(const std::optional<std::string> &userAgent)
{
    if (!userAgent)
        return;
    static constexpr std::string_view marker = "AppleWebKit/";
    const auto at = userAgent->find(marker);
    if (at == std::string::npos)
        return;
    const auto start = at + marker.size();
    // "AppleWebKit/605.1.15 (KHTML" logs "605.1.15"; a user agent that ends right after the
    // version has no blank and logs nothing.
    const auto blank = userAgent->find(' ', start);
    if (blank == std::string::npos)
        return;
    VDLog(VDLogLevelInfo, "WebKit Version: {}", userAgent->substr(start, blank - start));
}

namespace {

// The live store's addresses, put together at run time.
const std::array<std::string, 4> &liveStorePrefixes()
{
    static const std::array<std::string, 4> prefixes = [] {
        const std::string host = std::string("orvelle") + ".net/";
        return std::array<std::string, 4>{"https://www." + host, "http://www." + host, "https://" + host,
                                          "http://" + host};
    }();
    return prefixes;
}

} // namespace

void VDCheckTestServerRequest(const std::string &url)
{
    const auto &prefixes = liveStorePrefixes();
    if (!Platform::UserDefaults::standardUserDefaults().boolForKey(VDDebugUseTestServer))
        return;
    for (const auto &prefix : prefixes)
        if (url.starts_with(prefix)) {
            VDLog(VDLogLevelDebug, "NSURLRequest fell off the ZPH path! req = {}", VDOutside(url));
            return;
        }
}
