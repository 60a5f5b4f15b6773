/*
 * Collects a socket's bytes in chunks of up to 8192 until poll or recv gives no more.
 */
#include "tests/support/ReadUntilClosed.hpp"

#include <cstddef>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace OrvelleTest {

std::string readUntilClosed(int descriptor, int waitMs)
{
    std::string text;
    char buffer[8192];
    for (;;) {
        pollfd waiting{descriptor, POLLIN, 0};
        // The limit restarts with each chunk; a timeout and an error both keep the text so far.
        if (poll(&waiting, 1, waitMs) != 1)
            break;
        const ssize_t read = recv(descriptor, buffer, sizeof buffer, 0);
        if (read <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(read));
    }
    return text;
}

} // namespace OrvelleTest
