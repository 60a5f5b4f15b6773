/*
 * Turns the header fields of both response types into one map with store client names in upper
 * case, and gives -1 as the status of a response that has none. Both public overloads pass through
 * the clean template, so the two sources follow the same rules.
 */
#include "Client/Server/VDResponseHeaders.hpp"

#include "Client/Foundation/CStrings.hpp"

#include <algorithm>
#include <cctype>

std::optional<std::string> VDResponseHeaders::value(const std::string &name) const
{
    // The map compares names exactly, so a store client header has to be asked for in upper case.
    if (auto found = fields.find(name); found != fields.end())
        return found->second;
    return std::nullopt;
}

namespace HTTPURLResponseExtended {

namespace {

template <typename Fields>
std::optional<VDResponseHeaders> clean(const std::string &url, long status, const Fields &fields)
{
    if (status <= 0 || fields.empty())
        return std::nullopt;
    VDResponseHeaders headers;
    headers.url = url;
    for (const auto &[name, value] : fields) {
        // Names that differ in case can meet after cleaning: "x-ovlclient-a" with "1" and
        // "X-OvlClient-A" with "2" become one "X-OVLCLIENT-A" with "1, 2".
        auto [entry, added] = headers.fields.try_emplace(cleanHeaderName(name), value);
        if (!added)
            entry->second += ", " + value;
    }
    return headers;
}

} // namespace

std::string cleanHeaderName(const std::string &name)
{
    if (!CStrings::containsStringIgnoringCase(name, "ovlclient"))
        return name;
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    return upper;
}

std::optional<VDResponseHeaders> allHeaderFieldsClean(const Platform::HttpResponse &response)
{
    return clean(response.url, response.statusCode, response.headers.fields());
}

std::optional<VDResponseHeaders> allHeaderFieldsClean(const Platform::WebResponse &response)
{
    return clean(response.url, response.statusCode, response.headers);
}

std::int64_t HTTPstatusCode(const Platform::HttpResponse &response)
{
    return response.statusCode > 0 ? response.statusCode : -1;
}

std::int64_t HTTPstatusCode(const Platform::WebResponse &response)
{
    return response.statusCode > 0 ? response.statusCode : -1;
}

} // namespace HTTPURLResponseExtended
