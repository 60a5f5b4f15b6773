#include "Platform/Net/LoopbackConnectionCap.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <optional>
#include <map>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

// One connection this process accepted on the server's port, held through a duplicate of its
// descriptor so that a descriptor number reused meanwhile is never the one shut down.
struct AcceptedConnection {
    int descriptor = -1;
    std::uint32_t peerAddress = 0; // as the kernel stores it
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
            peerSize == sizeof peer && fstat(copy, &status) == 0) {
            found.push_back({copy, peer.sin_addr.s_addr, ntohs(peer.sin_port), status.st_ino});
            continue;
        }
        close(copy);
    }
    return found;
}

struct PeerSocket {
    uid_t uid = 0;
    ino_t inode = 0;
};

// "0100007F:1F90" as the kernel prints an IPv4 socket address, or the IPv6 form of a v4-mapped
// one; false for any other.
bool parseSocketAddress(const std::string &text, std::uint32_t &address, std::uint16_t &port)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::string hex = text.substr(0, colon);
    if (hex.size() == 32) {
        if (hex.compare(0, 24, "0000000000000000FFFF0000") != 0)
            return false;
        hex = hex.substr(24);
    }
    if (hex.size() != 8)
        return false;
    char *end = nullptr;
    address = static_cast<std::uint32_t>(std::strtoul(hex.c_str(), &end, 16));
    if (*end != '\0')
        return false;
    port = static_cast<std::uint16_t>(std::strtoul(text.c_str() + colon + 1, &end, 16));
    return *end == '\0';
}

// The other ends of connections to the server's port, by their address and port, from the
// kernel's socket tables.
std::map<std::pair<std::uint32_t, std::uint16_t>, PeerSocket> peerSockets(std::uint16_t serverPort)
{
    std::map<std::pair<std::uint32_t, std::uint16_t>, PeerSocket> peers;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line); // the column names
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            std::uint32_t localAddress = 0;
            std::uint32_t remoteAddress = 0;
            std::uint16_t localPort = 0;
            std::uint16_t remotePort = 0;
            if (!parseSocketAddress(local, localAddress, localPort) ||
                !parseSocketAddress(remote, remoteAddress, remotePort) || remotePort != serverPort ||
                remoteAddress != htonl(INADDR_LOOPBACK))
                continue;
            peers[{localAddress, localPort}] = {static_cast<uid_t>(std::strtoul(uid.c_str(), nullptr, 10)),
                                                static_cast<ino_t>(std::strtoull(inode.c_str(), nullptr, 10))};
        }
    }
    return peers;
}

// The other end of one connection to the server's port: asked of the kernel's socket
// diagnostics one socket at a time, or, where those cannot be asked, read from its socket
// tables once.
class PeerSocketLookup {
  public:
    explicit PeerSocketLookup(std::uint16_t serverPort)
        : serverPort_(serverPort), netlink_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG))
    {
    }
    ~PeerSocketLookup()
    {
        if (netlink_ >= 0)
            close(netlink_);
    }
    PeerSocketLookup(const PeerSocketLookup &) = delete;
    PeerSocketLookup &operator=(const PeerSocketLookup &) = delete;

    std::optional<PeerSocket> find(std::uint32_t peerAddress, std::uint16_t peerPort)
    {
        if (netlink_ >= 0) {
            bool answered = false;
            // A peer's IPv6 socket speaks to the IPv4 server through a v4-mapped address.
            for (const int family : {AF_INET, AF_INET6}) {
                const auto found = ask(family, peerAddress, peerPort, answered);
                if (found)
                    return found;
            }
            if (answered)
                return std::nullopt;
            close(netlink_); // not asked at all: the tables from here on
            netlink_ = -1;
        }
        if (!tables_)
            tables_ = peerSockets(serverPort_);
        const auto found = tables_->find({peerAddress, peerPort});
        return found == tables_->end() ? std::nullopt : std::optional<PeerSocket>(found->second);
    }

  private:
    std::optional<PeerSocket> ask(int family, std::uint32_t peerAddress, std::uint16_t peerPort, bool &answered)
    {
        struct {
            nlmsghdr header;
            inet_diag_req_v2 request;
        } message{};
        message.header.nlmsg_len = sizeof message;
        message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        message.header.nlmsg_flags = NLM_F_REQUEST;
        message.header.nlmsg_seq = ++sequence_;
        message.request.sdiag_family = static_cast<std::uint8_t>(family);
        message.request.sdiag_protocol = IPPROTO_TCP;
        message.request.idiag_states = ~0u;
        message.request.id.idiag_sport = htons(peerPort);
        message.request.id.idiag_dport = htons(serverPort_);
        if (family == AF_INET) {
            message.request.id.idiag_src[0] = peerAddress;
            message.request.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
        } else {
            message.request.id.idiag_src[2] = htonl(0xffff);
            message.request.id.idiag_src[3] = peerAddress;
            message.request.id.idiag_dst[2] = htonl(0xffff);
            message.request.id.idiag_dst[3] = htonl(INADDR_LOOPBACK);
        }
        message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
        message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (sendto(netlink_, &message, sizeof message, 0, reinterpret_cast<const sockaddr *>(&kernel),
                   sizeof kernel) != static_cast<ssize_t>(sizeof message))
            return std::nullopt;
        alignas(nlmsghdr) char reply[8192];
        for (;;) {
            const ssize_t size = recv(netlink_, reply, sizeof reply, 0);
            if (size < static_cast<ssize_t>(sizeof(nlmsghdr)))
                return std::nullopt;
            const auto *header = reinterpret_cast<const nlmsghdr *>(reply);
            if (header->nlmsg_seq != sequence_)
                continue; // a late answer to an earlier question
            answered = true;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)) ||
                static_cast<std::size_t>(size) < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return std::nullopt; // no such socket (an error answer) or a short one
            const auto *socketInfo = static_cast<const inet_diag_msg *>(NLMSG_DATA(header));
            return PeerSocket{static_cast<uid_t>(socketInfo->idiag_uid), static_cast<ino_t>(socketInfo->idiag_inode)};
        }
    }

    const std::uint16_t serverPort_;
    int netlink_;
    std::uint32_t sequence_ = 0;
    std::optional<std::map<std::pair<std::uint32_t, std::uint16_t>, PeerSocket>> tables_;
};

// Every socket inode held by a process whose descriptors this process may read.
std::unordered_map<ino_t, pid_t> socketOwnersOnThisMachine()
{
    std::unordered_map<ino_t, pid_t> owners;
    DIR *processes = opendir("/proc");
    if (!processes)
        return owners;
    while (const dirent *process = readdir(processes)) {
        char *end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (end == process->d_name || *end != '\0')
            continue;
        const std::string folder = std::string("/proc/") + process->d_name + "/fd";
        DIR *descriptors = opendir(folder.c_str());
        if (!descriptors)
            continue;
        while (const dirent *descriptor = readdir(descriptors)) {
            if (descriptor->d_name[0] == '.')
                continue;
            char target[64];
            const ssize_t size =
                readlinkat(dirfd(descriptors), descriptor->d_name, target, sizeof target - 1);
            if (size <= 8 || std::strncmp(target, "socket:[", 8) != 0)
                continue;
            target[size] = '\0';
            owners.emplace(static_cast<ino_t>(std::strtoull(target + 8, nullptr, 10)), static_cast<pid_t>(pid));
        }
        closedir(descriptors);
    }
    closedir(processes);
    return owners;
}

} // namespace

pid_t LoopbackConnectionCap::owningProcess(ino_t socketInode, bool &scanned)
{
    auto found = socketOwners_.find(socketInode);
    if (found == socketOwners_.end() && !scanned) {
        socketOwners_ = socketOwnersOnThisMachine();
        scanned = true;
        found = socketOwners_.find(socketInode);
    }
    return found == socketOwners_.end() ? 0 : found->second;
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
    if (connections.size() > perPeer_) {
        PeerSocketLookup peers(port);
        bool scanned = false;
        // A process by its id; a process that cannot be seen by its user (negative keys); a
        // connection whose other end is already gone is no one's and left to end by itself.
        std::map<std::int64_t, std::vector<const AcceptedConnection *>> byPeer;
        for (const AcceptedConnection &connection : connections) {
            const auto peer = peers.find(connection.peerAddress, connection.peerPort);
            if (!peer || peer->inode == 0)
                continue;
            const pid_t pid = owningProcess(peer->inode, scanned);
            const std::int64_t key = pid > 0 ? pid : -1 - static_cast<std::int64_t>(peer->uid);
            byPeer[key].push_back(&connection);
        }
        for (auto &[peer, held] : byPeer) {
            if (held.size() <= perPeer_)
                continue;
            // Inodes grow with each socket made: the oldest connections keep their workers.
            std::sort(held.begin(), held.end(),
                      [](const AcceptedConnection *a, const AcceptedConnection *b) { return a->inode < b->inode; });
            for (std::size_t i = perPeer_; i < held.size(); ++i)
                shutdown(held[i]->descriptor, SHUT_RDWR);
        }
    }
    for (const AcceptedConnection &connection : connections)
        close(connection.descriptor);
}

} // namespace Platform
