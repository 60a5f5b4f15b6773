#pragma once
// The parts of an absolute URL, parsed the way GLib's URI parser reads them (RFC 3986),
// and percent-encoding of one query field.

#include <optional>
#include <string>

namespace Platform {

struct URLComponents {
    std::string scheme;   // lower case
    std::string userInfo; // as written; empty when absent
    std::string host;     // lower case, without IPv6 brackets
    int port = -1;        // -1 when the URL names none
    std::string path;     // percent-decoded
    std::string query;    // as written

    // None for a text that is not an absolute URL.
    static std::optional<URLComponents> parse(const std::string &url);
    // Every byte but the unreserved ones (letters, digits, "-._~") as %XX.
    static std::string percentEncode(const std::string &field);
};

} // namespace Platform
