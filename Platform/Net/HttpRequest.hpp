#pragma once
// What one HTTP request asks for. Redirects are followed over http and https only, TLS peers
// are always verified.

#include "Platform/Net/HttpHeaders.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Platform {

enum class HttpMethod { Get, Post, Head };

const char *httpMethodName(HttpMethod method);

// An inclusive byte range; without `last` it runs to the end of the resource.
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;

    // The `length` bytes from `first`; length must be above 0.
    static ByteRange ofLength(std::uint64_t first, std::uint64_t length)
    {
        return {first, first + length - 1};
    }
    // "bytes=first-last", the value of a Range header.
    std::string headerValue() const;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    HttpHeaders headers;
    std::string body;
    std::optional<ByteRange> range;

    // Ends the transfer when it takes longer than this in all (seconds); none by default,
    // since a large download may rightly take hours.
    std::optional<double> timeout;
    // Ends a transfer that stalls (seconds; whole seconds, at least 1), also while connecting.
    // libcurl's low-speed check judges it: the average rate over its last few seconds below
    // one byte a second, so a stall right after a burst of data is noticed some seconds late.
    double idleTimeout = 30;

    bool followRedirects = true;
    long maxRedirects = 10;
    // Asked before each redirect is followed, with the hop's address and the absolute address
    // it leads to; false ends the transfer there as a refused response. Empty: every http and
    // https hop is followed.
    std::function<bool(const std::string &from, const std::string &to)> allowRedirect;
    // Sent unless the headers carry their own "User-Agent"; empty: the client's default.
    std::string userAgent;
    // Asks for compressed bodies and decodes them. Off by default: callers that read
    // Content-Encoding themselves must see the body as it was sent.
    bool decodeContent = false;
    // Bytes taken from the connection at a time; none: libcurl's default. A large body comes
    // in with fewer calls and wake-ups through a larger buffer (up to 512 KiB).
    std::optional<long> receiveBufferBytes;

    HttpRequest() = default;
    HttpRequest(HttpMethod m, std::string u) : method(m), url(std::move(u)) {}
};

} // namespace Platform
