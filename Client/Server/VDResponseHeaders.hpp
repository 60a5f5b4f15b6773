#pragma once
// The header fields of a store response, with every store client header name (those that
// contain "ovlclient" in any case) in upper case, and the address the response came from,
// so that readers can tell the store's answers from other sites'.

#include "Platform/Net/HttpResponse.hpp"
#include "Platform/Web/WebResponse.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

using VDHeaderDict = std::map<std::string, std::string>;

struct VDResponseHeaders {
    std::string url;
    VDHeaderDict fields;

    // The value of a header, or none.
    std::optional<std::string> value(const std::string &name) const;
};

namespace HTTPURLResponseExtended {

// A name containing "ovlclient" (any case) in upper case; any other name unchanged.
std::string cleanHeaderName(const std::string &name);

// The cleaned headers; none when the response has no header fields, or is not an HTTP
// response (status 0). Repeated fields are joined with ", ".
std::optional<VDResponseHeaders> allHeaderFieldsClean(const Platform::HttpResponse &response);
std::optional<VDResponseHeaders> allHeaderFieldsClean(const Platform::WebResponse &response);

// The status code of an HTTP response; -1 for a response that is not HTTP.
std::int64_t HTTPstatusCode(const Platform::HttpResponse &response);
std::int64_t HTTPstatusCode(const Platform::WebResponse &response);

} // namespace HTTPURLResponseExtended
