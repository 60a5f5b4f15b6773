#pragma once
// What came back for one request. On a transport failure the fields hold whatever arrived
// before it (status 0 when no response arrived at all).

#include "Platform/Core/Error.hpp"
#include "Platform/Net/HttpHeaders.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// A length as HTTP gives one (Content-Length, the whole length of a Content-Range): decimal
// digits, with blanks around them.
struct HttpLength {
    std::int64_t bytes = 0;
    // More digits than `bytes` holds: a length no file can have, not an unknown one.
    bool beyondRange = false;
};

// Nullopt for anything but such digits (nothing, a sign, any other character).
std::optional<HttpLength> parseHttpLength(std::string_view text);

struct HttpResponse {
    long statusCode = 0;
    HttpHeaders headers;
    // The URL of the last request after redirects.
    std::string url;
    // The bytes kept in memory; empty when the body went to a sink.
    std::string body;
    std::uint64_t bytesReceived = 0;

    // Content-Length as sent (for a compressed body, the compressed size), -1 when unknown or
    // beyond range.
    std::int64_t expectedContentLength() const;
    // Whether Content-Length is a number past what expectedContentLength() holds.
    bool contentLengthBeyondRange() const;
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
