#pragma once
// A bound on the connections that a server of this process on 127.0.0.1 holds open without a
// complete request. Each of them can keep one of the server's workers waiting for the request's
// bytes; past the bound the oldest are shut down, so that a worker waiting on one lets go at
// once. With the bound below the number of workers a worker is always free to read a request
// whose header has come, however many sockets other processes open and leave idle, and whether
// or not this process can tell those processes apart.
//
// A connection counts as idle until its request's header is complete: not while its unread
// bytes hold the header's end, nor once the server has read the header and is answering it
// (answering() until closed()).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <sys/types.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform {

class LoopbackConnectionCap {
  public:
    // `idleLimit` of at least 1; `headerLimit`: the most bytes a request's header may have.
    LoopbackConnectionCap(std::size_t idleLimit, std::size_t headerLimit);

    // Looks at every connection this process accepted on 127.0.0.1:port and shuts down the
    // oldest idle ones past the bound. Calls made while one runs are folded into another pass
    // of the running one.
    void enforce(std::uint16_t port);

    // The server read the request of the connection from this loopback port and answers it;
    // the connection closed. From any thread.
    void answering(std::uint16_t peerPort);
    void closed(std::uint16_t peerPort);

    std::size_t idleLimit() const { return idleLimit_; }

  private:
    void pass(std::uint16_t port);
    bool isAnswering(std::uint16_t peerPort);

    const std::size_t idleLimit_;
    std::mutex running_;
    std::atomic<bool> again_ = false;
    std::vector<char> peeked_; // the unread bytes of one connection, during a pass
    // Each connection's place in the order the passes first saw them, by peer port and inode:
    // its age. Only the pass under `running_` touches it.
    std::map<std::pair<std::uint16_t, ino_t>, std::uint64_t> firstSeen_;
    std::uint64_t seenCount_ = 0;
    std::mutex answeringMutex_;
    std::unordered_set<std::uint16_t> answering_;
};

} // namespace Platform
