#pragma once
// What a web view learns of a main-frame navigation response before it is shown.

#include <string>
#include <utility>
#include <vector>

namespace Platform {

struct WebResponse {
    std::string url;
    int statusCode = 0;
    std::string mimeType;
    std::vector<std::pair<std::string, std::string>> headers; // as delivered; empty values kept
};

// What the web view does with a response.
enum class WebResponsePolicy { Default, Use, Ignore, Download };

} // namespace Platform
