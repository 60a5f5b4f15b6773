#pragma once
// How many connections one local process may hold open at once to a server of this process
// on 127.0.0.1. Every loopback peer has the same address, so the peer is the process at the
// other end (found through its socket's inode), or its user when that process cannot be seen.
// The server's own accepted sockets are grouped by peer, and those past the cap (the newest)
// are shut down, so that a worker waiting on one of them lets go at once instead of after the
// server's wait for a request: a process that opens hundreds of idle sockets then holds only a
// few workers, and the others keep answering.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sys/types.h>
#include <unordered_map>

namespace Platform {

class LoopbackConnectionCap {
  public:
    explicit LoopbackConnectionCap(std::size_t perPeer) : perPeer_(perPeer) {}

    // Looks at every connection this process accepted on 127.0.0.1:port and shuts down each
    // peer's connections past the cap. Calls made while one runs are folded into another pass
    // of the running one.
    void enforce(std::uint16_t port);

    std::size_t perPeer() const { return perPeer_; }

  private:
    void pass(std::uint16_t port);
    pid_t owningProcess(ino_t socketInode, bool &scanned);

    const std::size_t perPeer_;
    std::mutex running_;
    std::atomic<bool> again_ = false;
    // A socket's inode is never reused while it lives; the map is rebuilt when one is missing.
    std::unordered_map<ino_t, pid_t> socketOwners_;
};

} // namespace Platform
