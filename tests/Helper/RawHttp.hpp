#pragma once
// Raw HTTP exchanges with a server on this machine: the exact bytes sent, everything read
// back until the server closes.

#include <cstdint>
#include <optional>
#include <string>

namespace HelperTest {

// The whole reply, or nullopt when no connection could be made; reading stops after
// `waitMs` without a byte.
std::optional<std::string> exchange(std::uint16_t port, const std::string &request,
                                    const char *address = "127.0.0.1", int waitMs = 10000);

// "GET <target> HTTP/1.1" with Host 127.0.0.1:<port> (unless host is given) and the extra lines.
std::string request(const std::string &method, const std::string &target, std::uint16_t port,
                    const std::string &extraHeaders = "", const std::optional<std::string> &host = {});

int statusOf(const std::string &reply);
std::string bodyOf(const std::string &reply);

} // namespace HelperTest
