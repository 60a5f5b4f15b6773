#include "Platform/Net/LoopbackConnectionCap.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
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

// The connections from `peerPort` only, when given.
std::vector<AcceptedConnection> acceptedConnections(std::uint16_t port,
                                                    std::optional<std::uint16_t> peerPort = std::nullopt)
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
            peerSize == sizeof peer && (!peerPort || ntohs(peer.sin_port) == *peerPort) &&
            fstat(copy, &status) == 0 && inodes.insert(status.st_ino).second) {
            found.push_back({copy, ntohs(peer.sin_port), status.st_ino});
            continue;
        }
        close(copy);
    }
    return found;
}

// The first bytes of a connection as the server reads a request's header from them: whole once
// they hold its end, an empty line ("\n\n" or "\r\n\r\n"); refused at once when a control
// byte other than a line's end comes first.
enum class Header { Partial, Whole, Refused };

Header headerIn(const char *bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if ((byte < 0x20 || byte == 0x7f) && byte != '\r' && byte != '\n')
            return Header::Refused;
        if (byte == '\n' && i + 1 < size && bytes[i + 1] == '\n')
            return Header::Whole;
        if (byte == '\r' && i + 3 < size && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' && bytes[i + 3] == '\n')
            return Header::Whole;
    }
    return Header::Partial;
}

} // namespace

LoopbackConnectionCap::LoopbackConnectionCap(std::size_t idleLimit, std::size_t headerLimit,
                                             Clock::duration timeLimit)
    : idleLimit_(idleLimit), headerLimit_(std::max<std::size_t>(headerLimit, 4)), timeLimit_(timeLimit),
      peeked_(headerLimit_)
{
}

void LoopbackConnectionCap::awaitHeader(std::uint16_t port, std::uint16_t peerPort, Clock::time_point deadline,
                                        int wake)
{
    for (const AcceptedConnection &connection : acceptedConnections(port, peerPort)) {
        const int descriptor = connection.descriptor;
        std::vector<char> unread(headerLimit_);
        for (;;) {
            const ssize_t size = recv(descriptor, unread.data(), unread.size(), MSG_PEEK | MSG_DONTWAIT);
            const Header header =
                size > 0 ? headerIn(unread.data(), static_cast<std::size_t>(size)) : Header::Partial;
            if (header == Header::Whole)
                setStage(peerPort, Stage::Request);
            // Whole, to be refused at once (a byte no header holds, more bytes than a header may
            // have), or nothing more to come: the server reads it now.
            if (header != Header::Partial || size == 0 ||
                (size < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ||
                static_cast<std::size_t>(size) == unread.size())
                break;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                shutdown(descriptor, SHUT_RD);
                break;
            }
            // Woken by more bytes than have come, not by those already there.
            const int more = static_cast<int>(std::max<ssize_t>(size, 0)) + 1;
            setsockopt(descriptor, SOL_SOCKET, SO_RCVLOWAT, &more, sizeof more);
            pollfd waiting[] = {{descriptor, POLLIN | POLLRDHUP, 0}, {wake, POLLIN, 0}};
            const int ready = poll(waiting, wake >= 0 ? 2 : 1,
                                   static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
            if (waiting[1].revents) {
                shutdown(descriptor, SHUT_RD);
                break;
            }
            if ((ready < 0 && errno != EINTR) || (waiting[0].revents & (POLLRDHUP | POLLHUP | POLLERR)))
                break;
        }
        // The server reads the socket as any other from here on.
        const int any = 1;
        setsockopt(descriptor, SOL_SOCKET, SO_RCVLOWAT, &any, sizeof any);
        close(descriptor);
    }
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
        if (stage == Stage::Request || stage == Stage::Answer)
            continue;
        // The bytes of a body are no header, whatever they hold.
        if (stage != Stage::Body) {
            const ssize_t unread =
                recv(connection.descriptor, peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT);
            // Nothing more will come (the peer is gone, the socket failed): the server lets go at once.
            if (unread == 0 || (unread < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                continue;
            // A header that has come is a request, waiting for a worker or read by one.
            if (unread > 0 && headerIn(peeked_.data(), static_cast<std::size_t>(unread)) == Header::Whole) {
                setStage(connection.peerPort, Stage::Request);
                continue;
            }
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
