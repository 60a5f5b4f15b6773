#include "tests/support/LoopbackPort.hpp"

#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace OrvelleTest {

namespace {

constexpr int kLowestChosen = 10000;

// The first port of the kernel's own range.
int firstEphemeralPort()
{
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    return low > 0 ? low : 32768;
}

// The port bound, 0 when it was taken.
std::uint16_t bindLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    std::uint16_t bound = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    close(fd);
    return bound;
}

} // namespace

std::uint16_t unusedLoopbackPort()
{
    const int below = firstEphemeralPort();
    if (below - 1 > kLowestChosen) {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> ports(kLowestChosen, below - 1);
        for (int attempt = 0; attempt < 100; ++attempt)
            if (const std::uint16_t port = bindLoopback(static_cast<std::uint16_t>(ports(random))))
                return port;
    }
    // A system whose own range leaves nothing below it: its pick.
    return bindLoopback(0);
}

} // namespace OrvelleTest
