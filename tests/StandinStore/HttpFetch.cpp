/*
 * Makes one blocking libcurl request and gathers its outcome in a single result. While
 * curl_easy_perform runs, libcurl calls the two callbacks, which write straight into that result,
 * so it must stay in place until the call returns. A failed transfer is reported through the curl
 * code, and the bytes that came before the failure stay in the body.
 */
#include "tests/StandinStore/HttpFetch.hpp"

#include <strings.h>

namespace OrvelleTest {

namespace {

// A body may come in several pieces, so they are appended. Returning fewer bytes than were given
// would make libcurl abort the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// A value of nothing but white space becomes empty, which is how a header sent without a value
// ends up; " 1\r\n" becomes "1".
std::string trim(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// libcurl also passes the status line and the closing blank line, which have no colon and are
// skipped. Splitting at the first colon keeps a URL in a value whole.
size_t appendHeader(char *data, size_t size, size_t count, void *target)
{
    const std::string line(data, size * count);
    const auto colon = line.find(':');
    if (colon != std::string::npos)
        static_cast<HttpFetchResult *>(target)->headers.emplace_back(line.substr(0, colon),
                                                                     trim(line.substr(colon + 1)));
    return size * count;
}

} // namespace

// The first match wins, whatever its case. No value means the header was absent; an empty string
// means it was sent empty.
std::optional<std::string> HttpFetchResult::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

HttpFetchResult httpFetch(const std::string &url, const std::string &method,
                          const std::vector<std::string> &requestHeaders, const std::string &body,
                          bool pathAsIs)
{
    HttpFetchResult result;
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    for (const auto &line : requestHeaders)
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (!body.empty()) {
        // libcurl does not copy these bytes, so the body must live until the request is done. The
        // explicit size lets it contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, pathAsIs ? 1L : 0L);
    // No host goes through a proxy, so proxy settings in the environment cannot divert requests to
    // the loopback address.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, appendHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result);
    result.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The list is used during the transfer and may be freed only after it.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace OrvelleTest
