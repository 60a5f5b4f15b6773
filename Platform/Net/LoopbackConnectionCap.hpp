#pragma once
// A bound on the connections that a server of this process on 127.0.0.1 holds open without a
// complete request, in number and in time. Each of them can keep one of the server's workers
// waiting for the request's bytes; past the bound the oldest are shut down, and so is any that
// has not come whole within the time a request may take, so that a worker waiting on one lets
// go at once. With the bound below the number of workers a worker is always free to read a
// request whose header has come, however many sockets other processes open and leave idle or
// feed slowly, and whether or not this process can tell those processes apart.
//
// A connection counts as idle until its request is complete, header and body: while the
// server has not read its header (unless its unread bytes hold the header's end), and while
// it reads the body (readingBody()); not once it answers the request (answering() until
// closed()).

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

    // The server reads the body of the request of the connection from this loopback port; it
    // answers the request; the connection closed. From any thread.
    void readingBody(std::uint16_t peerPort);
    void answering(std::uint16_t peerPort);
    void closed(std::uint16_t peerPort);

    // Ends the reading side of the connection from that port to 127.0.0.1:port, so that the
    // worker serving it stops waiting for its bytes; what the server writes still goes out.
    static void stopReading(std::uint16_t port, std::uint16_t peerPort);

  private:
    enum class Stage { Body, Answer };
    struct Sighting {
        std::uint64_t order = 0;
        Clock::time_point at;
    };

    void pass(std::uint16_t port);
    std::optional<Stage> stageOf(std::uint16_t peerPort);
    void setStage(std::uint16_t peerPort, Stage stage);

    const std::size_t idleLimit_;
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
