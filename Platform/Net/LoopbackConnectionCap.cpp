#include "Platform/Net/LoopbackConnectionCap.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace Platform {

namespace {

// One connection this process accepted on the server's port, held through a duplicate of its
// descriptor so that a descriptor number reused meanwhile is never the one shut down.
struct AcceptedConnection {
    int descriptor = -1;
    std::uint16_t peerPort = 0;
    ino_t inode = 0;
};

// Only sockets are duplicated: closing a duplicate of a file would drop this process's record
// locks on it.
std::vector<int> openSocketsOfThisProcess()
{
    std::vector<int> numbers;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return numbers;
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == own)
            continue;
        char target[16];
        const ssize_t size = readlinkat(own, entry->d_name, target, sizeof target);
        if (size > 8 && std::strncmp(target, "socket:[", 8) == 0)
            numbers.push_back(static_cast<int>(number));
    }
    closedir(dir);
    return numbers;
}

std::vector<AcceptedConnection> acceptedConnections(std::uint16_t port)
{
    std::vector<AcceptedConnection> found;
    // A number listed may since have been closed and taken by one of the duplicates made here:
    // each socket counts once.
    std::unordered_set<ino_t> inodes;
    for (const int number : openSocketsOfThisProcess()) {
        const int copy = fcntl(number, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            continue;
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        struct stat status {};
        if (getsockname(copy, reinterpret_cast<sockaddr *>(&local), &localSize) == 0 &&
            localSize == sizeof local && local.sin_family == AF_INET && ntohs(local.sin_port) == port &&
            local.sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
            getpeername(copy, reinterpret_cast<sockaddr *>(&peer), &peerSize) == 0 &&
            peerSize == sizeof peer && fstat(copy, &status) == 0 && inodes.insert(status.st_ino).second) {
            found.push_back({copy, ntohs(peer.sin_port), status.st_ino});
            continue;
        }
        close(copy);
    }
    return found;
}

// Whether the bytes hold the end of a request's header: an empty line, as the server reads it.
bool holdsHeaderEnd(const char *bytes, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (bytes[i] == '\n' &&
            (bytes[i + 1] == '\n' || (bytes[i + 1] == '\r' && i + 2 < size && bytes[i + 2] == '\n')))
            return true;
    return false;
}

} // namespace

LoopbackConnectionCap::LoopbackConnectionCap(std::size_t idleLimit, std::size_t headerLimit,
                                             Clock::duration timeLimit)
    : idleLimit_(idleLimit), timeLimit_(timeLimit), peeked_(std::max<std::size_t>(headerLimit, 4))
{
}

void LoopbackConnectionCap::stopReading(std::uint16_t port, std::uint16_t peerPort)
{
    for (const AcceptedConnection &connection : acceptedConnections(port)) {
        if (connection.peerPort == peerPort)
            shutdown(connection.descriptor, SHUT_RD);
        close(connection.descriptor);
    }
}

void LoopbackConnectionCap::setStage(std::uint16_t peerPort, Stage stage)
{
    std::lock_guard lock(stagesMutex_);
    stages_[peerPort] = stage;
}

void LoopbackConnectionCap::readingBody(std::uint16_t peerPort)
{
    setStage(peerPort, Stage::Body);
}

void LoopbackConnectionCap::answering(std::uint16_t peerPort)
{
    setStage(peerPort, Stage::Answer);
}

void LoopbackConnectionCap::closed(std::uint16_t peerPort)
{
    std::lock_guard lock(stagesMutex_);
    stages_.erase(peerPort);
}

std::optional<LoopbackConnectionCap::Stage> LoopbackConnectionCap::stageOf(std::uint16_t peerPort)
{
    std::lock_guard lock(stagesMutex_);
    const auto found = stages_.find(peerPort);
    return found == stages_.end() ? std::nullopt : std::optional<Stage>(found->second);
}

void LoopbackConnectionCap::enforce(std::uint16_t port)
{
    again_ = true;
    for (;;) {
        std::unique_lock lock(running_, std::try_to_lock);
        if (!lock.owns_lock())
            return; // the pass running now looks again
        while (again_.exchange(false))
            pass(port);
        lock.unlock();
        if (!again_)
            return;
    }
}

void LoopbackConnectionCap::pass(std::uint16_t port)
{
    std::vector<AcceptedConnection> connections = acceptedConnections(port);
    std::map<std::pair<std::uint16_t, ino_t>, Sighting> seen;
    // Those first seen now are younger than any seen before, in the order they were made.
    std::sort(connections.begin(), connections.end(),
              [](const AcceptedConnection &a, const AcceptedConnection &b) { return a.inode < b.inode; });
    const Clock::time_point now = Clock::now();
    std::vector<std::pair<std::uint64_t, const AcceptedConnection *>> idle;
    for (const AcceptedConnection &connection : connections) {
        const std::pair key{connection.peerPort, connection.inode};
        const auto known = firstSeen_.find(key);
        const Sighting sighting = known != firstSeen_.end() ? known->second : Sighting{++seenCount_, now};
        seen.emplace(key, sighting);
        const auto stage = stageOf(connection.peerPort);
        if (stage == Stage::Answer)
            continue;
        // The bytes of a body are no header, whatever they hold.
        if (stage != Stage::Body) {
            const ssize_t unread =
                recv(connection.descriptor, peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT);
            // Nothing more will come (the peer is gone, the socket failed): the server lets go at once.
            if (unread == 0 || (unread < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                continue;
            // A header that has come waits for a worker, and holds none.
            if (unread > 0 && holdsHeaderEnd(peeked_.data(), static_cast<std::size_t>(unread)))
                continue;
        }
        if (now - sighting.at > timeLimit_) {
            shutdown(connection.descriptor, SHUT_RDWR);
            continue;
        }
        idle.emplace_back(sighting.order, &connection);
    }
    firstSeen_ = std::move(seen);
    if (idleLimit_ > 0 && idle.size() > idleLimit_) {
        std::sort(idle.begin(), idle.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (std::size_t i = 0; i + idleLimit_ < idle.size(); ++i)
            shutdown(idle[i].second->descriptor, SHUT_RDWR);
    }
    for (const AcceptedConnection &connection : connections)
        close(connection.descriptor);
}

} // namespace Platform
