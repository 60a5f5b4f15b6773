#pragma once
// The server endpoint table: every store address the client uses, derived from one base
// address, the user default "StoreBaseURL", so tests and the demo point the whole client at
// the local stand-in store. Header-only, so that the non-UI client code can read it.

#include "Client/Server/StoreAddress.hpp"
#include "Client/Server/VDXMLRPCVocabulary.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct VDEndpointTable {
    std::string storeBase;     // ends with "/"
    std::string xmlrpc;        // the XML-RPC endpoint
    std::string clientAction;  // fields: action, callback, parameter ({} placeholders)
    std::string applyPurchase; // field: product id
    std::string storeSearch;   // field: encoded search text
    std::string supportPage;
    std::string tester;
    std::string feedbackReport;
    std::string cart;
    std::string review;         // field: product id
    std::string storeHost;      // lower case, no port
    std::string storeWebDomain; // the store host without a leading "www."

    static VDEndpointTable withBase(std::string base)
    {
        if (base.empty() || base.back() != '/')
            base += '/';
        VDEndpointTable table;
        table.storeBase = base;
        table.xmlrpc = base + std::string(VDXMLRPCEndpointPath);
        table.clientAction = base + "xapi.php?action={}&callback={}&param={}";
        table.applyPurchase = base + "applypurchase.php?pid={}";
        table.storeSearch = base + "search?q={}";
        table.supportPage = base + "support/";
        table.tester = base + "tester/";
        table.feedbackReport = base + "feedback/";
        table.cart = base + "cart/";
        table.review = base + "review/?pid={}";
        table.storeHost = hostOfURL(base);
        table.storeWebDomain =
            table.storeHost.rfind("www.", 0) == 0 ? table.storeHost.substr(4) : table.storeHost;
        return table;
    }

    // The lower-case host of an http or https URL, without user info and port; "" otherwise.
    static std::string hostOfURL(std::string_view url)
    {
        const auto schemeEnd = url.find("://");
        if (schemeEnd == std::string_view::npos)
            return {};
        std::string scheme(url.substr(0, schemeEnd));
        std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (scheme != "http" && scheme != "https")
            return {};
        std::string_view rest = url.substr(schemeEnd + 3);
        rest = rest.substr(0, rest.find_first_of("/?#"));
        if (const auto at = rest.rfind('@'); at != std::string_view::npos)
            rest = rest.substr(at + 1);
        std::string host;
        if (!rest.empty() && rest.front() == '[') {
            const auto close = rest.find(']');
            if (close == std::string_view::npos)
                return {};
            host = std::string(rest.substr(0, close + 1));
        } else {
            host = std::string(rest.substr(0, rest.find(':')));
        }
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return host;
    }

    // True for the store's host and hosts below the store's web domain.
    bool isStoreURL(std::string_view url) const
    {
        const std::string host = hostOfURL(url);
        if (host.empty())
            return false;
        if (host == storeHost || host == storeWebDomain)
            return true;
        return host.size() > storeWebDomain.size() + 1 &&
               host.compare(host.size() - storeWebDomain.size(), std::string::npos, storeWebDomain) == 0 &&
               host[host.size() - storeWebDomain.size() - 1] == '.' && !isIPAddress(storeWebDomain);
    }

    static bool isIPAddress(std::string_view host)
    {
        return host.find_first_not_of("0123456789.") == std::string_view::npos || host.front() == '[';
    }
};

namespace VDEndpoints {

inline constexpr const char *StoreBaseURLKey = "StoreBaseURL";

namespace detail {
inline std::mutex &mutex()
{
    static std::mutex m;
    return m;
}
inline std::shared_ptr<const VDEndpointTable> &table()
{
    static std::shared_ptr<const VDEndpointTable> t;
    return t;
}
} // namespace detail

// Builds the table from "StoreBaseURL" (an http or https address; anything else, or none,
// gives the local stand-in's default address). Called by the application's set-up before
// the first store call; tests call it again after changing the default.
inline void build()
{
    std::string base = StoreAddress::kDefault;
    if (auto configured = Platform::UserDefaults::standardUserDefaults().stringForKey(StoreBaseURLKey);
        configured && !VDEndpointTable::hostOfURL(*configured).empty())
        base = *configured;
    auto built = std::make_shared<const VDEndpointTable>(VDEndpointTable::withBase(base));
    std::lock_guard lock(detail::mutex());
    detail::table() = std::move(built);
}

// The table; built on first use when the set-up has not built it yet.
inline std::shared_ptr<const VDEndpointTable> current()
{
    {
        std::lock_guard lock(detail::mutex());
        if (detail::table())
            return detail::table();
    }
    build();
    std::lock_guard lock(detail::mutex());
    return detail::table();
}

} // namespace VDEndpoints
