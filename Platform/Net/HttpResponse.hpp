#pragma once
// What came back for one request. On a transport failure the fields hold whatever arrived
// before it (status 0 when no response arrived at all).

#include "Platform/Core/Error.hpp"
#include "Platform/Net/HttpHeaders.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

struct HttpResponse {
    long statusCode = 0;
    HttpHeaders headers;
    // The URL of the last request after redirects.
    std::string url;
    // The bytes kept in memory; empty when the body went to a sink.
    std::string body;
    std::uint64_t bytesReceived = 0;

    // Content-Length as sent (for a compressed body, the compressed size), -1 when unknown.
    std::int64_t expectedContentLength() const;
    // The Last-Modified text as sent; parsing it is the caller's business.
    std::optional<std::string> lastModified() const { return headers.value("Last-Modified"); }
    bool isSuccessStatus() const { return statusCode >= 200 && statusCode <= 299; }
};

struct HttpResult {
    HttpResponse response;
    std::optional<Error> error;

    bool ok() const { return !error.has_value(); }
};

} // namespace Platform
