// The connection cap over real loopback connections that this process accepts and reads as a
// server's worker does: its view of each connection is the one it has of the server's.

#include "Platform/Net/LoopbackConnectionCap.hpp"
#include "tests/support/ReadUntilClosed.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Platform::LoopbackConnectionCap;

// A listener on 127.0.0.1 and the connections made to it, both ends held here.
class LoopbackPairs {
  public:
    LoopbackPairs()
    {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            listen(listener_, 4096) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackPairs()
    {
        if (listener_ >= 0)
            close(listener_);
    }
    LoopbackPairs(const LoopbackPairs &) = delete;
    LoopbackPairs &operator=(const LoopbackPairs &) = delete;

    std::uint16_t port() const { return port_; }

    // A connection's client end and the end accepted here; -1 ends when one failed.
    std::pair<int, int> connect() const
    {
        const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            if (client >= 0)
                close(client);
            return {-1, -1};
        }
        const int accepted = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) {
            close(client);
            return {-1, -1};
        }
        return {client, accepted};
    }

  private:
    int listener_ = -1;
    std::uint16_t port_ = 0;
};

// Whether the cap has shut down the accepted end of a connection that sent nothing: reading it
// finds its end at once.
bool shutDown(int accepted)
{
    char byte;
    return recv(accepted, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

std::uint16_t localPortOf(int descriptor)
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    return getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &size) == 0 ? ntohs(address.sin_port)
                                                                                        : 0;
}

// Waits until the client end reads the end of the connection: the cap shut the accepted end down.
bool droppedByServer(int client)
{
    pollfd waiting{client, POLLIN, 0};
    char byte;
    return poll(&waiting, 1, 10000) == 1 && recv(client, &byte, 1, MSG_DONTWAIT) == 0;
}

// Waits until the accepted end holds unread bytes.
bool bytesCame(int accepted)
{
    pollfd waiting{accepted, POLLIN, 0};
    return poll(&waiting, 1, 10000) == 1;
}

// A local program's idle sockets, made again as the cap drops them, each seen by a pass as a
// worker taking it runs one.
class IdleFlood {
  public:
    IdleFlood(const LoopbackPairs &pairs, LoopbackConnectionCap &cap) : pairs_(pairs), cap_(cap) {}
    ~IdleFlood()
    {
        for (const auto &[client, accepted] : open_) {
            close(client);
            close(accepted);
        }
    }
    IdleFlood(const IdleFlood &) = delete;
    IdleFlood &operator=(const IdleFlood &) = delete;

    // Opens `count` more, and lets go of those the cap dropped, keeping at most `most` open.
    bool open(std::size_t count, std::size_t most)
    {
        for (std::size_t i = 0; i < count; ++i) {
            std::erase_if(open_, [](const std::pair<int, int> &pair) {
                if (!shutDown(pair.second))
                    return false;
                close(pair.first);
                close(pair.second);
                return true;
            });
            if (open_.size() >= most)
                return true;
            const auto pair = pairs_.connect();
            if (pair.first < 0)
                return false;
            open_.push_back(pair);
            cap_.enforce(pairs_.port());
        }
        return true;
    }

  private:
    const LoopbackPairs &pairs_;
    LoopbackConnectionCap &cap_;
    std::deque<std::pair<int, int>> open_;
};

// 128 idle sockets, made again as they are dropped, while 200 requests are made one after
// another. Each request's header comes whole: before a worker takes its connection, seen by
// the pass the taking runs, or after, the worker waiting for it. The server reads it and,
// before it answers, more idle sockets come than the cap keeps. Every request is answered,
// none cut as the oldest idle connection once its header was read.
TEST(LoopbackConnectionCap, ARequestWhoseHeaderCameIsNeverCutAsIdle)
{
    LoopbackPairs pairs;
    ASSERT_NE(pairs.port(), 0);
    const std::uint16_t port = pairs.port();
    // The bound and sizes of the server's defaults; no connection grows old here.
    LoopbackConnectionCap cap(16, 16384, std::chrono::hours(1));
    IdleFlood flood(pairs, cap);
    ASSERT_TRUE(flood.open(128, 128));

    const std::string start = "GET /version.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string header = start + "\r\n";
    const std::string answer = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok";
    for (int request = 0; request < 200; ++request) {
        const auto [client, accepted] = pairs.connect();
        ASSERT_GE(client, 0);
        if (request % 2 == 0) {
            ASSERT_EQ(send(client, header.data(), header.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(header.size()));
            ASSERT_TRUE(bytesCame(accepted));
            cap.enforce(port); // the worker taking it
        } else {
            cap.enforce(port);
            const std::uint16_t peerPort = localPortOf(client);
            std::thread worker([&cap, port, peerPort] {
                cap.awaitHeader(port, peerPort, LoopbackConnectionCap::Clock::now() + std::chrono::hours(1), -1);
            });
            // Half, then the rest: the worker reads neither until the header is whole.
            const bool sent = send(client, start.data(), start.size(), MSG_NOSIGNAL) ==
                                  static_cast<ssize_t>(start.size()) &&
                              send(client, "\r\n", 2, MSG_NOSIGNAL) == 2;
            worker.join();
            ASSERT_TRUE(sent);
        }
        char read[512];
        ASSERT_EQ(recv(accepted, read, sizeof read, 0), static_cast<ssize_t>(header.size()));
        // Read, not yet answered: the flood goes on past the bound.
        ASSERT_TRUE(flood.open(20, 160));
        if (send(accepted, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size()))
            shutdown(accepted, SHUT_WR);
        const std::string reply = OrvelleTest::readUntilClosed(client);
        close(accepted);
        close(client);
        ASSERT_EQ(reply, answer) << "request " << request;
    }
}

} // namespace

// Bytes that end no header as the server reads one (half a header, line ends that make no empty
// line, a byte no header holds before its end) leave a connection idle: past the bound it is
// cut, as one that sent nothing.
TEST(LoopbackConnectionCap, BytesThatEndNoHeaderLeaveTheConnectionIdle)
{
    LoopbackPairs pairs;
    ASSERT_NE(pairs.port(), 0);
    LoopbackConnectionCap cap(16, 16384, std::chrono::hours(1));
    IdleFlood flood(pairs, cap);
    const std::string sent[] = {"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", "GET / HTTP/1.1\n\r\n",
                                "GET / HTTP/1.1\r\n\r", std::string("GET /\0 HTTP/1.1\r\n\r\n", 20),
                                "GET /\t HTTP/1.1\r\n\r\n"};
    for (const std::string &bytes : sent) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        const auto [client, accepted] = pairs.connect();
        ASSERT_GE(client, 0);
        ASSERT_EQ(send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        ASSERT_TRUE(bytesCame(accepted));
        cap.enforce(pairs.port());
        ASSERT_TRUE(flood.open(20, 160));
        EXPECT_TRUE(droppedByServer(client));
        close(accepted);
        close(client);
    }
}
