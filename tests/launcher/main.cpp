// orvelle-test-launcher PROGRAM ARGS...: runs one test program as a process forked by that
// program's fork server, starting the server when none serves it yet, and ends as the run
// ended (its exit code, or the signal that killed it). Signals sent to the launcher reach the
// run. Where no server can be had it runs the program itself, so a run is never lost.

#include "tests/launcher/ForkServerProtocol.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace {

using namespace OrvelleTestLaunch;

volatile sig_atomic_t runningChild = 0;

void forwardSignal(int signal)
{
    if (runningChild > 0)
        kill(runningChild, signal);
}

int connectTo(const std::string &name)
{
    const int connection = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connection < 0)
        return -1;
    sockaddr_un address;
    const socklen_t size = abstractAddress(name, address);
    if (connect(connection, reinterpret_cast<sockaddr *>(&address), size) != 0) {
        close(connection);
        return -1;
    }
    return connection;
}

// Starts the program as a server of its own session, and waits for its word: true once some
// server has the name.
bool startServer(const char *program, const std::string &name)
{
    int word[2];
    if (pipe2(word, O_CLOEXEC) != 0)
        return false;
    const pid_t starter = fork();
    if (starter < 0)
        return false;
    if (starter == 0) {
        // Twice forked: the server is nobody's child here, and holds none of our streams.
        if (fork() == 0) {
            setsid();
            const int nothing = open("/dev/null", O_RDWR);
            dup2(nothing, STDIN_FILENO);
            dup2(word[1], STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            close_range(3, ~0U, 0);
            if (chdir("/") != 0)
                _exit(127);
            setenv(serverVariable, name.c_str(), 1);
            // WebKit's allocator starts its scavenger thread while the libraries load, and a
            // process with threads cannot fork safely; with this it uses the C library's
            // allocator, in the server and the runs it forks (the runs' web processes are
            // started with the run's own environment).
            setenv("Malloc", "1", 1);
            execl(program, program, static_cast<char *>(nullptr));
        }
        _exit(0);
    }
    close(word[1]);
    waitpid(starter, nullptr, 0);
    char letter = 0;
    ssize_t got;
    do
        got = read(word[0], &letter, 1);
    while (got < 0 && errno == EINTR);
    close(word[0]);
    return got == 1 && (letter == 'R' || letter == 'B');
}

int serverFor(const char *program)
{
    struct stat file;
    if (stat(program, &file) != 0)
        return -1;
    const std::string name = socketNameFor(file);
    if (const int connection = connectTo(name); connection >= 0)
        return connection;
    if (!startServer(program, name))
        return -1;
    // A server that lost the race for the name has told us so only once the winner listens.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (const int connection = connectTo(name); connection >= 0)
            return connection;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool sendRun(int connection, int argc, char **argv)
{
    std::string payload;
    auto add = [&payload](std::string_view text) {
        payload.append(text);
        payload.push_back('\0');
    };
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return false;
    add(folder);
    add(std::to_string(argc - 1));
    for (int i = 1; i < argc; ++i)
        add(argv[i]);
    for (char **entry = environ; *entry; ++entry)
        add(*entry);
    if (payload.size() > maximumRequestBytes)
        return false;

    std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    const int streams[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof streams)] = {};
    iovec part{&length, sizeof length};
    msghdr message = messageOf(part, control, sizeof control);
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof streams);
    std::memcpy(CMSG_DATA(header), streams, sizeof streams);
    if (sendmsg(connection, &message, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof length))
        return false;
    for (std::size_t sent = 0; sent < payload.size();) {
        const ssize_t wrote = send(connection, payload.data() + sent, payload.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        sent += static_cast<std::size_t>(wrote);
    }
    return true;
}

bool receiveNumber(int connection, std::int32_t &value)
{
    auto *bytes = reinterpret_cast<char *>(&value);
    for (std::size_t got = 0; got < sizeof value;) {
        const ssize_t read = recv(connection, bytes + got, sizeof value - got, 0);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        got += static_cast<std::size_t>(read);
    }
    return true;
}

int runDirectly(char **argv)
{
    execv(argv[1], argv + 1);
    std::fprintf(stderr, "orvelle-test-launcher: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}

bool wantsDirectRun(int argc, char **argv)
{
    if (const char *direct = std::getenv(directVariable); direct && std::string_view(direct) == "1")
        return true;
    // Listing the tests happens once per build: no server for it.
    for (int i = 2; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with("--gtest_list_tests"))
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvelle-test-launcher PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    if (wantsDirectRun(argc, argv))
        return runDirectly(argv);
    // The server starts in the root folder: it is given the program's full path.
    char *program = realpath(argv[1], nullptr);
    const int connection = program ? serverFor(program) : -1;
    std::free(program);
    if (connection < 0)
        return runDirectly(argv);

    // Signals are forwarded from before the request, so none is lost between the fork and
    // the answer naming the child.
    sigset_t forwarded, original;
    sigemptyset(&forwarded);
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&forwarded, signal);
    sigprocmask(SIG_BLOCK, &forwarded, &original);
    struct sigaction forward {};
    forward.sa_handler = forwardSignal;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &forward, nullptr);

    std::int32_t child = 0;
    if (!sendRun(connection, argc, argv) || !receiveNumber(connection, child) || child <= 0) {
        close(connection);
        sigprocmask(SIG_SETMASK, &original, nullptr);
        return runDirectly(argv);
    }
    runningChild = child;
    sigprocmask(SIG_SETMASK, &original, nullptr);

    std::int32_t status = 0;
    if (!receiveNumber(connection, status)) {
        std::fprintf(stderr, "orvelle-test-launcher: the fork server of %s went away\n", argv[1]);
        return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
    }
    return 1;
}
