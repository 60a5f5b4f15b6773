#pragma once
// A bound on the connections that a server of this process on 127.0.0.1 holds open without a
// complete request, in number and in time. Each of them can keep one of the server's workers
// waiting for the request's bytes; past the bound the oldest are shut down, and so is any that
// has not come whole within the time a request may take, so that a worker waiting on one lets
// go at once. With the bound below the number of workers a worker is always free to read a
// request whose header has come, however many sockets other processes open and leave idle or
// feed slowly, and whether or not this process can tell those processes apart.
//
// A connection counts as idle until its request is complete, header and body: until its
// header has come whole, and while the server reads the body (readingBody()); not once it
// answers the request (answering() until closed()). A header is known to have come whole once
// a pass or the worker waiting for it (awaitHeader()) has seen its end among the connection's
// unread bytes: the server reads a header only then, so a connection whose header the server
// has read, and has not answered yet, never passes for an idle one.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {

class LoopbackConnectionCap {
  public:
    using Clock = std::chrono::steady_clock;

    // `idleLimit`: the idle connections kept at once (0: any number); `headerLimit`: the most
    // bytes a request's header may have; `timeLimit`: how long a request may take to come
    // whole from the moment a pass first saw its connection.
    LoopbackConnectionCap(std::size_t idleLimit, std::size_t headerLimit, Clock::duration timeLimit);

    // Looks at every connection this process accepted on 127.0.0.1:port and shuts down the
    // oldest idle ones past the bound and the idle ones past their time. Calls made while one
    // runs are folded into another pass of the running one.
    void enforce(std::uint16_t port);

    // The worker that took the connection from this loopback port to 127.0.0.1:port waits,
    // reading nothing, until the request's header has come whole, and marks it so. It stops
    // waiting when nothing more will come (the peer ended, or a pass shut the connection
    // down) and when as many bytes have come as a header may have; at the deadline and when
    // `wake` turns readable (the server stops) it also ends the connection's reading side, and
    // the server drops it at once, as one whose request never came.
    void awaitHeader(std::uint16_t port, std::uint16_t peerPort, Clock::time_point deadline, int wake);

    // The server reads the body of the request of the connection from this loopback port; it
    // answers the request; the connection closed. From any thread.
    void readingBody(std::uint16_t peerPort);
    void answering(std::uint16_t peerPort);
    void closed(std::uint16_t peerPort);

    // Ends the reading side of the connection from that port to 127.0.0.1:port, so that the
    // worker serving it stops waiting for its bytes; what the server writes still goes out.
    static void stopReading(std::uint16_t port, std::uint16_t peerPort);

  private:
    // Request: its header has come whole, and a worker reads it or is to.
    enum class Stage { Request, Body, Answer };
    struct Sighting {
        std::uint64_t order = 0;
        Clock::time_point at;
    };

    void pass(std::uint16_t port);
    std::optional<Stage> stageOf(std::uint16_t peerPort);
    void setStage(std::uint16_t peerPort, Stage stage);

    const std::size_t idleLimit_;
    const std::size_t headerLimit_;
    const Clock::duration timeLimit_;
    std::mutex running_;
    std::atomic<bool> again_ = false;
    std::vector<char> peeked_; // the unread bytes of one connection, during a pass
    // When the passes first saw each connection, by peer port and inode, and in which order:
    // its age. Only the pass under `running_` touches it.
    std::map<std::pair<std::uint16_t, ino_t>, Sighting> firstSeen_;
    std::uint64_t seenCount_ = 0;
    std::mutex stagesMutex_;
    std::unordered_map<std::uint16_t, Stage> stages_;
};

} // namespace Platform
