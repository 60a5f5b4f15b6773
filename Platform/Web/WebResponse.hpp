#pragma once
// What a web view learns of a navigation before it acts on it: the action (a request about
// to load) and the response (headers arrived, body not yet shown).

#include <string>
#include <utility>
#include <vector>

namespace Platform {

using WebHeaderList = std::vector<std::pair<std::string, std::string>>;

struct WebResponse {
    std::string url;
    int statusCode = 0;
    std::string mimeType;
    WebHeaderList headers; // as delivered; empty values kept
    // The frame's main resource of the top-level page, as opposed to a sub-frame's or a
    // sub-resource's.
    bool isMainFrame = true;
    // The address of the request that produced the response (before redirects end).
    std::string requestURL;
};

// What the web view does with a response.
enum class WebResponsePolicy { Default, Use, Ignore, Download };

struct WebNavigationAction {
    std::string url;
    WebHeaderList requestHeaders;
    // A window.open or target="_blank" navigation.
    bool opensNewWindow = false;
};

enum class WebNavigationPolicy { Allow, Ignore };

} // namespace Platform
