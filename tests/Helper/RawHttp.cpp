/*
 * Sends hand-written HTTP over a plain TCP socket, so that a test decides each byte. request()
 * builds the text, exchange() sends it and collects the reply, and statusOf() and bodyOf() take
 * the reply apart. Each exchange opens and closes a connection of its own.
 */
#include "tests/Helper/RawHttp.hpp"

#include "tests/support/ReadUntilClosed.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace HelperTest {

std::optional<std::string> exchange(std::uint16_t port, const std::string &request, const char *address,
                                    int waitMs)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::nullopt;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    inet_pton(AF_INET, address, &target.sin_addr);
    if (connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
        close(fd);
        return std::nullopt;
    }
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a server's early
        // close into an error instead of SIGPIPE, and its reply is still read.
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply = OrvelleTest::readUntilClosed(fd, waitMs);
    close(fd);
    return reply;
}

std::string request(const std::string &method, const std::string &target, std::uint16_t port,
                    const std::string &extraHeaders, const std::optional<std::string> &host)
{
    // Extra headers must bring their own line ends; the last one here is the empty line.
    return method + " " + target +
           " HTTP/1.1\r\nHost: " + host.value_or("127.0.0.1:" + std::to_string(port)) + "\r\n" +
           extraHeaders + "\r\n";
}

int statusOf(const std::string &reply)
{
    // "HTTP/1.1 200" has 12 characters with the code at index 9; anything shorter gives 0.
    if (reply.rfind("HTTP/1.", 0) != 0 || reply.size() < 12)
        return 0;
    return std::stoi(reply.substr(9, 3));
}

std::string bodyOf(const std::string &reply)
{
    const auto end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

} // namespace HelperTest
