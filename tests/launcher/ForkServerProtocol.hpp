// What the test launcher and a test program's fork server say to each other.
//
// A test program takes about half a second of processor time to start: the dynamic loader maps
// and relocates the toolkit and WebKit before main. The suite starts a thousand of them, so
// each program is loaded once, by a server that forks a fresh process for every run.
//
// The launcher connects to the server of its program (an abstract local socket named after the
// program file, so a rebuilt program gets a server of its own) and sends one request: its
// working directory, arguments and environment, with its standard input, output and error
// attached. The server answers the child's process ID, then the child's wait status.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace OrvelleTestLaunch {

// Set in a server's environment: the socket name it serves.
inline constexpr const char *serverVariable = "ORVELLE_TEST_FORK_SERVER";
// Set to 1 to run test programs directly.
inline constexpr const char *directVariable = "ORVELLE_TEST_DIRECT";
// A server with no run for this long exits.
inline constexpr int serverIdleSeconds = 30;

// The abstract socket's name for a program file: its user, inode, size and change time.
inline std::string socketNameFor(const struct stat &program)
{
    return "orvelle-test-fork-" + std::to_string(getuid()) + "-" + std::to_string(program.st_dev) + "-" +
           std::to_string(program.st_ino) + "-" + std::to_string(program.st_size) + "-" +
           std::to_string(program.st_mtim.tv_sec) + "." + std::to_string(program.st_mtim.tv_nsec);
}

// The address of an abstract socket (a leading NUL: no file, gone with its last user).
inline socklen_t abstractAddress(const std::string &name, sockaddr_un &address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
    name.copy(address.sun_path + 1, length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// A message of one part, with room for descriptors beside it.
inline msghdr messageOf(iovec &part, void *control, std::size_t controlSize)
{
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = controlSize;
    return message;
}

// A request: its length (host order), then NUL-terminated strings: the working directory, the
// number of arguments, the arguments, the environment. Standard input, output and error come
// with the length as SCM_RIGHTS.
inline constexpr std::uint32_t maximumRequestBytes = 8u << 20;

// The answers: the child's process ID, then its wait status, each an int32 in host order.
// A server that could not fork answers -1 and closes.

} // namespace OrvelleTestLaunch
