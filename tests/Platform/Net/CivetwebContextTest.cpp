// civetweb started through the wrapper the local servers share, with real connections.

#include "Platform/Net/CivetwebContext.hpp"
#include "tests/support/ReadUntilClosed.hpp"

#include <arpa/inet.h>
#include <civetweb.h>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Both callbacks push here from civetweb's worker threads while the test reads on its own, so each
// access to the lists takes the mutex.
struct PeerPorts {
    std::mutex mutex;
    std::vector<std::uint16_t> taken, begun;
};

int connectionTaken(const mg_connection *connection, void **)
{
    // No request has been read yet at this point, so the test's PeerPorts is reached through the
    // connection itself, not through request info as in beginRequest.
    auto *seen = static_cast<PeerPorts *>(Platform::CivetwebContext::userDataOf(connection));
    std::lock_guard lock(seen->mutex);
    seen->taken.push_back(Platform::CivetwebContext::takenPeerPort(connection));
    return 0;
}

int beginRequest(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    auto *seen = static_cast<PeerPorts *>(info->user_data);
    {
        std::lock_guard lock(seen->mutex);
        seen->begun.push_back(static_cast<std::uint16_t>(info->remote_port));
    }
    // The length of 2 matches the body "ok", and Connection: close makes the server end the
    // connection, which is what lets the client's read until close return.
    const std::string reply = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok";
    mg_write(connection, reply.data(), reply.size());
    // A nonzero status tells civetweb that the request has been answered here, so it does no
    // handling of its own.
    return 200;
}

// The port a worker's connection comes from is known as the worker takes it, before it reads
// the request: the one civetweb gives once it reads it, the client's own.
TEST(CivetwebContext, APeersPortIsKnownAsAWorkerTakesItsConnection)
{
    PeerPorts seen;
    // Port 0 lets the kernel pick a free port; start hands the real one back in port, which the
    // client needs to connect.
    const char *options[] = {"listening_ports", "127.0.0.1:0", "num_threads", "2", nullptr};
    std::uint16_t port = 0;
    mg_context *context = Platform::CivetwebContext::start(options, &beginRequest, &connectionTaken, nullptr, &seen,
                                                           "127.0.0.1:0", "CivetwebContextTest", port, nullptr);
    ASSERT_NE(context, nullptr);

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    sockaddr_in own{};
    socklen_t size = sizeof own;
    // The kernel chose the client's port on connect, so it is read back here as the value that
    // both lists must hold.
    ASSERT_EQ(getsockname(client, reinterpret_cast<sockaddr *>(&own), &size), 0);
    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const std::string reply = OrvelleTest::readUntilClosed(client);
    close(client);
    EXPECT_NE(reply.find("\r\n\r\nok"), std::string::npos) << reply;
    {
        std::lock_guard lock(seen.mutex);
        // beginRequest records its port before it writes the reply, so both lists are filled once
        // the reply has been read. Comparing whole vectors also checks that each callback ran
        // exactly once.
        EXPECT_EQ(seen.taken, std::vector<std::uint16_t>{ntohs(own.sin_port)});
        EXPECT_EQ(seen.begun, std::vector<std::uint16_t>{ntohs(own.sin_port)});
    }
    // The server holds a pointer to seen, which lives on this stack, so it is stopped before seen
    // goes away.
    Platform::CivetwebContext::stop(context, port);
}

} // namespace
