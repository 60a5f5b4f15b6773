#pragma once
// A plain libcurl request for tests that talk to the stand-in store over real HTTP.

#include <curl/curl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OrvelleTest {

struct HttpFetchResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // as received, values trimmed
    std::string body;

    std::optional<std::string> header(const std::string &name) const;
};

// headers as "Name: value"; pathAsIs sends ".." segments as written.
HttpFetchResult httpFetch(const std::string &url, const std::string &method = "GET",
                          const std::vector<std::string> &headers = {}, const std::string &body = {},
                          bool pathAsIs = false);

} // namespace OrvelleTest
