/*
 * Turns an already loaded test program into a server that forks one child per run, sparing each
 * run the loading. serveForkedRunsIfAsked claims the socket name, reports one letter to the
 * launcher and enters serve, a single poll loop over new connections, ended children and launchers
 * that hang up. A request is read by receiveRun and applied in the child by becomeRun; the child
 * then returns through serve to the caller, while the server itself leaves only by _exit. On its
 * connection a launcher gets the child's process id first and the wait status once it has ended.
 */
#include "tests/support/ForkServer.hpp"

#include "tests/launcher/ForkServerProtocol.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <utility>
#include <vector>

namespace OrvelleTest {

namespace {

using namespace OrvelleTestLaunch;

// One request as received. The streams are open descriptors, -1 where there is none; nothing
// closes them on destruction, so every path that drops a run calls closeStreams.
struct ForkedRun {
    std::string workingDirectory;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    int streams[3] = {-1, -1, -1};
};

void closeStreams(ForkedRun &run)
{
    for (int &fd : run.streams)
        if (fd >= 0)
            close(std::exchange(fd, -1));
}

bool readAll(int fd, void *data, std::size_t size)
{
    auto *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the stream, an error and the receive timeout set in serve all count as a
        // failed read.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void answer(int connection, std::int32_t value)
{
    // A launcher that has gone is noticed by its hang-up; nothing to do here.
    [[maybe_unused]] const ssize_t sent = send(connection, &value, sizeof value, MSG_NOSIGNAL);
}

bool fromOurUser(int connection)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, not the peer. A failed query counts as another user.
    return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

// The request's length arrives with the launcher's three standard streams.
std::optional<ForkedRun> receiveRun(int connection)
{
    ForkedRun run;
    std::uint32_t length = 0;
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
    iovec part{&length, sizeof length};
    msghdr message = messageOf(part, control, sizeof control);
    ssize_t got;
    do
        got = recvmsg(connection, &message, MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    // Only a message with exactly three descriptors is taken. Otherwise the streams stay -1 and
    // the request is refused below.
    for (cmsghdr *header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(3 * sizeof(int)))
            std::memcpy(run.streams, CMSG_DATA(header), sizeof run.streams);
    // A stream socket may deliver fewer than the four bytes of the length: after 1 byte, readAll
    // fetches the other 3.
    const bool complete = static_cast<std::size_t>(got) == sizeof length ||
                          readAll(connection, reinterpret_cast<char *>(&length) + got, sizeof length - got);
    // The three streams are copied together, so looking at the last is enough. The length is
    // checked before memory is set aside for it.
    if (!complete || run.streams[2] < 0 || length == 0 || length > maximumRequestBytes) {
        closeStreams(run);
        return std::nullopt;
    }
    std::string payload(length, '\0');
    // The last byte must be NUL, so that every find below meets an end.
    if (!readAll(connection, payload.data(), length) || payload.back() != '\0') {
        closeStreams(run);
        return std::nullopt;
    }
    std::vector<std::string> strings;
    for (std::size_t start = 0; start < payload.size();) {
        const std::size_t end = payload.find('\0', start);
        strings.emplace_back(payload, start, end - start);
        start = end + 1;
    }
    char *countEnd = nullptr;
    // The strings are the folder, the argument count in decimal, the arguments, then the
    // environment. "/w", "2", "prog", "-x", "A=1" gives two arguments and one variable. A count of
    // 0, trailing characters or more arguments than strings left refuse the request; with fewer
    // than two strings the count is 0, so the subtraction cannot wrap.
    const unsigned long count = strings.size() >= 2 ? std::strtoul(strings[1].c_str(), &countEnd, 10) : 0;
    if (count == 0 || !countEnd || *countEnd || count > strings.size() - 2) {
        closeStreams(run);
        return std::nullopt;
    }
    run.workingDirectory = strings[0];
    run.arguments.assign(strings.begin() + 2, strings.begin() + 2 + static_cast<long>(count));
    run.environment.assign(strings.begin() + 2 + static_cast<long>(count), strings.end());
    return run;
}

bool singleThreaded()
{
    // Each thread has an entry in this folder. If it cannot be listed the answer is no, since fork
    // copies only the calling thread and a lock held by another would stay locked in the child.
    std::error_code error;
    std::size_t threads = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++threads;
    return !error && threads == 1;
}

// In the forked run: the launcher's streams, folder, environment and arguments.
void becomeRun(ForkedRun &run, int &argc, char **&argv)
{
    // The streams come first, so that a failing chdir is reported on the launcher's standard
    // error. dup2 also clears close-on-exec, so programs the run starts keep them.
    for (int fd = 0; fd < 3; ++fd)
        if (dup2(run.streams[fd], fd) < 0)
            _exit(127);
    closeStreams(run);
    if (chdir(run.workingDirectory.c_str()) != 0) {
        std::perror("test launcher: the working folder");
        _exit(127);
    }
    clearenv();
    // putenv keeps the pointer it is given, hence a copy that is never freed; argv below needs to
    // outlive `run` in the same way.
    for (const std::string &entry : run.environment)
        putenv(strdup(entry.c_str()));
    argv = new char *[run.arguments.size() + 1];
    for (std::size_t i = 0; i < run.arguments.size(); ++i)
        argv[i] = strdup(run.arguments[i].c_str());
    argv[run.arguments.size()] = nullptr;
    argc = static_cast<int>(run.arguments.size());
}

// Serves until idle; returns only in a forked run, with the run's settings applied.
void serve(int listener, int &argc, char **&argv)
{
    sigset_t childSignals;
    sigemptyset(&childSignals);
    sigaddset(&childSignals, SIGCHLD);
    sigset_t original;
    // Blocked, SIGCHLD waits in the signalfd and wakes poll like any other descriptor. The old
    // mask is kept for the forked runs.
    sigprocmask(SIG_BLOCK, &childSignals, &original);
    const int childEnded = signalfd(-1, &childSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (childEnded < 0)
        _exit(1);

    std::map<pid_t, int> runs; // a running child → its launcher's connection, or -1 once gone
    for (;;) {
        // Built anew each round: 0 is the listener, 1 the signalfd, and from 2 on the launchers
        // still connected.
        std::vector<pollfd> watched{{listener, POLLIN, 0}, {childEnded, POLLIN, 0}};
        for (const auto &[child, connection] : runs)
            if (connection >= 0)
                watched.push_back({connection, POLLIN | POLLRDHUP, 0});
        // The idle limit applies only while no run is going; otherwise the wait has no end. An
        // interrupted poll leaves all revents 0, and the round passes without effect.
        const int ready = poll(watched.data(), watched.size(), runs.empty() ? serverIdleSeconds * 1000 : -1);
        if (ready < 0 && errno != EINTR)
            _exit(1);
        if (ready == 0 && runs.empty())
            _exit(0);

        if (watched[1].revents) {
            signalfd_siginfo info;
            while (read(childEnded, &info, sizeof info) > 0) {
            }
            int status = 0;
            pid_t child;
            // Several children ending close together may leave a single SIGCHLD, so all that have
            // ended are collected, not one per signal.
            while ((child = waitpid(-1, &status, WNOHANG)) > 0) {
                const auto found = runs.find(child);
                if (found == runs.end())
                    continue;
                if (found->second >= 0) {
                    answer(found->second, status);
                    close(found->second);
                }
                runs.erase(found);
            }
        }
        // A launcher that went before its run ended (a timeout killed it): the run goes too.
        for (std::size_t i = 2; i < watched.size(); ++i) {
            // Hang-ups are handled before the accept below, which may reuse a number closed in
            // this round; the other way round, a new launcher could be taken for the one that
            // left.
            if (!watched[i].revents)
                continue;
            for (auto &[child, connection] : runs)
                if (connection == watched[i].fd) {
                    kill(child, SIGKILL);
                    close(connection);
                    // The entry stays until waitpid reports the killed child; -1 keeps it from
                    // being polled or answered.
                    connection = -1;
                }
        }

        if (!watched[0].revents)
            continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // The loop serves everyone in turn, so each receive waits at most 5 seconds for a silent
        // launcher.
        const timeval patience{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::optional<ForkedRun> run = fromOurUser(connection) ? receiveRun(connection) : std::nullopt;
        if (!run) {
            close(connection);
            continue;
        }
        const pid_t child = fork();
        if (child == 0) {
            // The run must not hold the server's descriptors: a copy of a connection would keep
            // its launcher from seeing it close.
            close(listener);
            close(childEnded);
            close(connection);
            for (const auto &[other, otherConnection] : runs)
                if (otherConnection >= 0)
                    close(otherConnection);
            // Ignored signals and the blocked mask are inherited, even through exec, so both go
            // back before the run's code starts.
            std::signal(SIGPIPE, SIG_DFL);
            sigprocmask(SIG_SETMASK, &original, nullptr);
            becomeRun(*run, argc, argv);
            return;
        }
        // The server's copies must go, or whoever reads the run's output through a pipe would not
        // see it end with the run.
        closeStreams(*run);
        if (child < 0) {
            answer(connection, -1);
            close(connection);
            continue;
        }
        // The id goes out before the status can, since ended children are collected only in a
        // later round.
        answer(connection, child);
        runs.emplace(child, connection);
    }
}

} // namespace

void serveForkedRunsIfAsked(int &argc, char **&argv)
{
    const char *name = std::getenv(serverVariable);
    if (!name)
        return;
    // Copied before unsetenv, which may invalidate the pointer from getenv. With the variable
    // gone, programs started from here do not become servers too.
    const std::string socketName = name;
    unsetenv(serverVariable);
    // The launcher reads one letter on our standard output: R serving, B another server has
    // the name, N this process cannot fork safely (a library started a thread).
    auto tellLauncher = [](char letter) {
        [[maybe_unused]] const ssize_t told = write(STDOUT_FILENO, &letter, 1);
    };
    if (!singleThreaded()) {
        tellLauncher('N');
        _exit(0);
    }
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t size = abstractAddress(socketName, address);
    // Binding decides between servers started at the same time: one gets the name, the others see
    // EADDRINUSE.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        listen(listener, 256) != 0) {
        tellLauncher(errno == EADDRINUSE ? 'B' : 'N');
        _exit(0);
    }
    // Set before the letter is sent, so that a launcher already gone cannot end the server through
    // a broken pipe.
    std::signal(SIGPIPE, SIG_IGN);
    tellLauncher('R');
    // Lets go of the launcher's pipe, so that its reader is not held open for as long as the
    // server lives.
    if (const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC); nothing >= 0) {
        dup2(nothing, STDOUT_FILENO);
        close(nothing);
    }
    // Comes back only in a forked run, with argc and argv replaced for the caller.
    serve(listener, argc, argv);
}

} // namespace OrvelleTest
