// The local endpoint against real requests on 127.0.0.1: the replies of its three pages and
// every way a page on another site, another machine or a crafted request could misuse it.

#include "Client/Helper/OVLLocalServer.hpp"
#include "Platform/Net/LocalHttpServer.hpp"
#include "tests/Helper/RawHttp.hpp"
#include "tests/Helper/ScopedHome.hpp"
#include "tests/support/ReadUntilClosed.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace HelperTest;
namespace fs = std::filesystem;

namespace {

constexpr const char *storeOrigin = "http://store.example:8080";

void writeFile(const fs::path &path, const std::string &text,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

// Another local process that opens sockets to a server on 127.0.0.1 (first those that send half
// a request and stop, then idle ones that send nothing) and holds them all open until it is
// let go, when it ends.
class SocketHoardingProcess {
  public:
    SocketHoardingProcess(std::uint16_t port, int slow, int idle)
    {
        const std::string half = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int ready[2];
        int release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            // Only calls that are safe after a fork of a threaded process. Nothing else of the
            // parent's is kept: another hoarder's pipe would keep this one from its end.
            const unsigned low = static_cast<unsigned>(std::min(ready[1], release[0]));
            const unsigned high = static_cast<unsigned>(std::max(ready[1], release[0]));
            close_range(3, low - 1, 0);
            close_range(low + 1, high - 1, 0);
            close_range(high + 1, ~0u, 0);
            char opened = 1;
            for (int i = 0; i < slow + idle && opened; ++i) {
                const int fd = socket(AF_INET, SOCK_STREAM | (i < slow ? 0 : SOCK_NONBLOCK), 0);
                const int connected = connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target);
                if (fd < 0 || (connected != 0 && (i < slow || errno != EINPROGRESS)))
                    opened = 0;
                else if (i < slow && send(fd, half.data(), half.size(), MSG_NOSIGNAL) <= 0)
                    opened = 0;
            }
            if (write(ready[1], &opened, 1) == 1) {
                char ignored;
                while (read(release[0], &ignored, 1) > 0) {
                }
            }
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        ready_ = ready[0];
        release_ = release[1];
    }
    ~SocketHoardingProcess()
    {
        if (release_ >= 0)
            close(release_);
        if (ready_ >= 0)
            close(ready_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    SocketHoardingProcess(const SocketHoardingProcess &) = delete;
    SocketHoardingProcess &operator=(const SocketHoardingProcess &) = delete;

    // True once every socket is open (or being opened, for idle ones the server has not taken yet).
    bool allOpen()
    {
        pollfd waiting{ready_, POLLIN, 0};
        char opened = 0;
        return pid_ > 0 && poll(&waiting, 1, 60000) == 1 && read(ready_, &opened, 1) == 1 && opened == 1;
    }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int ready_ = -1;
    int release_ = -1;
};

// Connections that each send a whole request header announcing a large body, then the body a
// byte at a time, each byte sooner than the server gives up waiting for the next, until the
// server closes them or this object goes.
class SlowBodySenders {
  public:
    SlowBodySenders(std::uint16_t port, int count, const std::string &header)
    {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0 ||
                ::send(fd, header.data(), header.size(), MSG_NOSIGNAL) !=
                    static_cast<ssize_t>(header.size())) {
                if (fd >= 0)
                    close(fd);
                continue;
            }
            open_.push_back(fd);
        }
        connected_ = open_.size();
        trickler_ = std::thread([this] { trickle(); });
    }
    ~SlowBodySenders()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        trickler_.join();
        for (const int fd : open_)
            close(fd);
    }
    SlowBodySenders(const SlowBodySenders &) = delete;
    SlowBodySenders &operator=(const SlowBodySenders &) = delete;

    std::size_t connected() const { return connected_; }
    // Waits until every connection has sent `bytes` of its body or was closed.
    bool sentBodyBytes(int bytes)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return rounds_ >= bytes; });
    }
    // Waits until the server has closed every connection.
    bool allClosedByServer(std::chrono::seconds patience)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience, [&] { return open_.empty(); });
    }

  private:
    void trickle()
    {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            for (auto fd = open_.begin(); fd != open_.end();) {
                char answer[512];
                const ssize_t read = recv(*fd, answer, sizeof answer, MSG_DONTWAIT);
                const bool gone = read == 0 || (read < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                                  ::send(*fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0;
                if (gone) {
                    close(*fd);
                    fd = open_.erase(fd);
                } else {
                    ++fd;
                }
            }
            ++rounds_;
            changed_.notify_all();
            changed_.wait_for(lock, std::chrono::milliseconds(300), [&] { return stopping_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> open_;
    std::size_t connected_ = 0;
    int rounds_ = 0;
    bool stopping_ = false;
    std::thread trickler_;
};

class LocalServerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        www_ = home_.path() / "www";
        root_ = www_ / "ovl";
        writeFile(root_ / "index.html", "<p>helper index</p>");
        writeFile(root_ / ".secret", "DOTFILE");
        writeFile(root_ / ".hidden" / "config", "DOTFOLDER");
        writeFile(root_ / "sub" / ".cache" / "deeper" / "file.txt", "DOTFOLDER");
        writeFile(root_ / "sub" / "listed-name.txt", "x");
        writeFile(www_ / "canary.txt", "CANARY");
        writeFile(root_ / "x.cgi", "#!/bin/sh\ntouch " + (home_.path() / "cgi-ran").string() + "\necho ran\n",
                  fs::perms::owner_all);
        writeFile(root_ / "x.shtml",
                  "<!--#exec \"touch " + (home_.path() / "ssi-ran").string() + "\" -->inert");
        startServer("2.7.53");
    }

    void startServer(const std::string &version)
    {
        server_.reset();
        OVLLocalServer::Settings settings;
        settings.port = 0;
        settings.documentRoot = root_.string();
        settings.acceptedOrigins = {"http://store.example:8080", "https://store.example:8080"};
        settings.watchedVersion = version;
        server_ = std::make_unique<OVLLocalServer>(
            settings,
            [this](const Platform::Dictionary &entries, const std::string &kind) {
                std::lock_guard lock(mutex_);
                handOffs_.push_back({kind, entries});
            },
            [this] { ++launches_; });
        ASSERT_TRUE(server_->start());
        port_ = server_->port();
    }

    std::string send(const std::string &raw) { return exchange(port_, raw).value_or(""); }
    std::string get(const std::string &target, const std::string &headers = "",
                    const std::string &method = "GET")
    {
        return send(request(method, target, port_, headers));
    }
    std::size_t handOffCount()
    {
        std::lock_guard lock(mutex_);
        return handOffs_.size();
    }
    void expectNoEffect(const std::string &why)
    {
        EXPECT_EQ(handOffCount(), 0u) << why;
        EXPECT_EQ(launches_.load(), 0) << why;
    }

    HelperTest::ScopedHome home_;
    fs::path www_;
    fs::path root_;
    std::unique_ptr<OVLLocalServer> server_;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::pair<std::string, Platform::Dictionary>> handOffs_;
    std::atomic<int> launches_{0};
};

const std::string head = "HTTP/1.1 200 OK\r\n"
                         "Server: Orvelle-Local\r\n"
                         "Connection: close\r\n"
                         "Access-Control-Allow-Origin: http://store.example:8080\r\n"
                         "Access-Control-Max-Age: 3628800\r\n"
                         "Access-Control-Allow-Methods: GET, POST\r\n"
                         "Content-Type: text/html; charset=utf-8\r\n"
                         "\r\n";

// A server that answers "/version.html" and waits a minute for a request's bytes (and lets a
// request take that long), so that a request is answered in time only by a worker no idle peer
// holds.
bool startPatientVersionServer(Platform::LocalHttpServer &server, const fs::path &root)
{
    server.handle("/version.html", [](const Platform::LocalHttpRequest &, Platform::LocalHttpReply &reply) {
        reply.write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
        return true;
    });
    Platform::LocalHttpServer::Options options;
    options.documentRoot = root.string();
    options.requestTimeoutMs = 60000;
    options.requestTimeLimitMs = 60000;
    return server.start(options);
}

} // namespace

TEST_F(LocalServerTest, PagesAnswerWithExactBytes)
{
    EXPECT_EQ(
        get("/version.html", "Origin: http://store.example:8080\r\n"),
        head +
            "<html><head><title>Version</title><style>th {text-align: left;}</style></head><body><h1>2.7.53"
            "</h1></body></html>");
    EXPECT_EQ(get("/launch.html", "Origin: http://store.example:8080\r\n"), head);
    EXPECT_EQ(launches_.load(), 1);
    EXPECT_EQ(get("/installgame.html?pid=12%2C34", "Origin: http://store.example:8080\r\n"),
              head + "AOK\r\n");
    ASSERT_EQ(handOffCount(), 1u);
    EXPECT_EQ(handOffs_[0].first, "download");
    EXPECT_EQ(handOffs_[0].second.size(), 2u);
    EXPECT_TRUE(handOffs_[0].second.count("12") && handOffs_[0].second.count("34"));
}

TEST_F(LocalServerTest, VersionIsUnknownWhenEmptyAndAlwaysEscaped)
{
    startServer("");
    EXPECT_NE(get("/version.html", "Origin: http://store.example:8080\r\n").find("<h1>Unknown</h1>"),
              std::string::npos);
    startServer("<script>alert(1)</script>&");
    const std::string reply = get("/version.html", "Origin: http://store.example:8080\r\n");
    EXPECT_EQ(reply.find("<script>"), std::string::npos);
    EXPECT_NE(reply.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;"), std::string::npos);
}

TEST_F(LocalServerTest, OnlyTheStoreOriginsGetThePages)
{
    // An upper-case origin is the same origin; the answer names it in lower case.
    const std::string upper = get("/version.html", "Origin: HTTP://STORE.EXAMPLE:8080\r\n");
    EXPECT_EQ(upper.rfind(head, 0), 0u);
    const std::string https = get("/version.html", "Origin: https://store.example:8080\r\n");
    EXPECT_NE(https.find("Access-Control-Allow-Origin: https://store.example:8080\r\n"), std::string::npos);

    const char *refused[] = {
        "",                                                   // none
        "Origin: null\r\n",                                   // sandboxed frames, files
        "Origin: *\r\n",                                      //
        "Origin: http://evil.example\r\n",                    // foreign
        "Origin: http://store.example:8080/\r\n",             // trailing slash
        "Origin: http://store.example\r\n",                   // without the port
        "Origin: http://store.example:8081\r\n",              // another port
        "Origin: http://store.example:8080.evil.example\r\n", // look-alike suffix
        "Origin: http://evilstore.example:8080\r\n",          // look-alike prefix
        "Origin: http://store.example:8080 \r\n",             //
        "origin: http://store.example:8080\r\n",              // the name is matched exactly
    };
    for (const char *origin : refused) {
        for (const char *page : {"/version.html", "/launch.html", "/installgame.html?pid=5"}) {
            const std::string reply = get(page, origin);
            EXPECT_EQ(reply.find("Access-Control-Allow-Origin"), std::string::npos) << origin << page;
            EXPECT_EQ(statusOf(reply), 404) << origin << page;
        }
    }
    expectNoEffect("foreign origins");
}

TEST_F(LocalServerTest, ProductIdsAreCheckedAndCapped)
{
    struct Case {
        std::string query;
        std::vector<std::string> ids;
    };
    const std::string fifty = [] {
        std::string list;
        for (int i = 1; i <= 60; ++i)
            list += (i > 1 ? "%2C" : "") + std::to_string(i);
        return list;
    }();
    const Case cases[] = {
        {"pid=12%2C34", {"12", "34"}},
        {"pid=12%2c34", {}}, // a lower-case escape does not split, and the whole is no id
        {"a=1&pid=5&pid=7", {"7"}},
        {"pid=", {}},
        {"", {}},
        {"pids=5", {}},
        {"pid=1%2Cabc%2C-3%2C2", {"1", "2"}},
        {"pid=1234567890123456789012345", {}},
        {"pid=12345678901234567890", {"12345678901234567890"}},
        {"pid=%2E%2E%2Fx", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OVLLocalServer::productIDs(c.query), c.ids) << c.query;
    const auto capped = OVLLocalServer::productIDs("pid=" + fifty);
    ASSERT_EQ(capped.size(), OVLLocalServer::maximumProductIDs);
    EXPECT_EQ(capped.back(), "50");

    for (const char *query : {"pid=12%2c34", "pid=", "pid=1234567890123456789012345", "x=1"})
        EXPECT_EQ(
            statusOf(get(std::string("/installgame.html?") + query, "Origin: http://store.example:8080\r\n")),
            404)
            << query;
    expectNoEffect("no valid id");
}

TEST_F(LocalServerTest, ForeignHostNamesAreRefusedOnEveryPath)
{
    const std::string other = "127.0.0.1:" + std::to_string(port_ == 65535 ? 1 : port_ + 1);
    const std::string hosts[] = {"evil.example:" + std::to_string(port_), other, "127.0.0.1", "localhost"};
    for (const std::string &host : hosts) {
        for (const char *path : {"/launch.html", "/installgame.html?pid=1", "/index.html"}) {
            const std::string reply =
                send(request("GET", path, port_, "Origin: http://store.example:8080\r\n", host));
            EXPECT_EQ(statusOf(reply), 403) << host << path;
            EXPECT_EQ(reply.find("helper index"), std::string::npos);
        }
    }
    // No Host at all, and two of them.
    EXPECT_NE(statusOf(send("GET /launch.html HTTP/1.0\r\nOrigin: http://store.example:8080\r\n\r\n")), 200);
    EXPECT_EQ(statusOf(send(request("GET", "/launch.html", port_,
                                    "Host: evil.example\r\nOrigin: http://store.example:8080\r\n"))),
              403);
    expectNoEffect("foreign hosts");
    EXPECT_EQ(statusOf(send(request("GET", "/index.html", port_, "", "localhost:" + std::to_string(port_)))),
              200);
}

TEST_F(LocalServerTest, NothingOutsideTheRootIsServed)
{
    const char *targets[] = {"/../canary.txt",
                             "/%2e%2e/canary.txt",
                             "/..%2fcanary.txt",
                             "/%252e%252e/canary.txt",
                             "/..\\canary.txt",
                             "/%5c..%5ccanary.txt",
                             "/canary.txt%00",
                             "/index.html%00/../../canary.txt",
                             "/sub/../../canary.txt",
                             "/./../canary.txt",
                             "/%2e%2e%2f%2e%2e%2fcanary.txt"};
    for (const char *target : targets) {
        const std::string reply = get(target);
        EXPECT_EQ(reply.find("CANARY"), std::string::npos) << target;
    }
    EXPECT_EQ(get("/.secret").find("DOTFILE"), std::string::npos);
    for (const char *target : {"/.hidden/config", "/%2ehidden/config", "/sub/../.hidden/config",
                               "/sub/.cache/deeper/file.txt", "/./.hidden/config"})
        EXPECT_EQ(get(target).find("DOTFOLDER"), std::string::npos) << target;
    EXPECT_EQ(get("/sub/").find("listed-name"), std::string::npos);
    EXPECT_NE(get("/").find("helper index"), std::string::npos);
}

// Peers that open a connection and never finish their request hold one worker each, never the
// server: the store's pages are still answered. (The wait for a request's bytes is made long
// here so that only the pool can answer in time.)
TEST(LocalHttpServerWorkers, SlowPeersDoNotStarveOtherRequests)
{
    HelperTest::ScopedHome home;
    Platform::LocalHttpServer server;
    ASSERT_TRUE(startPatientVersionServer(server, home.path()));
    const std::uint16_t port = server.port();

    std::vector<int> slow;
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target), 0);
        const std::string start = "GET /version.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
        ASSERT_GT(::send(fd, start.data(), start.size(), MSG_NOSIGNAL), 0);
        slow.push_back(fd);
    }
    const std::string reply =
        HelperTest::exchange(port, HelperTest::request("GET", "/version.html", port)).value_or("");
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_EQ(bodyOf(reply), "ok");
    for (const int fd : slow)
        close(fd);
}

// Hundreds of sockets that another local program opened and left idle, or that send half a
// request and stop, do not keep the store's request waiting until they give up: it is
// answered while they are all still open.
TEST_F(LocalServerTest, IdleAndSlowSocketsDoNotStallTheAnswer)
{
    SocketHoardingProcess hoarder(port_, 64, 300);
    ASSERT_TRUE(hoarder.allOpen());

    const std::string reply = exchange(port_, request("GET", "/", port_), "127.0.0.1", 60000).value_or("");
    EXPECT_EQ(statusOf(reply), 200);
    EXPECT_NE(reply.find("helper index"), std::string::npos);
    EXPECT_EQ(waitpid(hoarder.pid(), nullptr, WNOHANG), 0) << "the sockets were let go before the answer";
}

// Connections that send their header whole and then their body a byte at a time hold no
// worker for long, however many they are and whatever their body announces: the store's
// request is answered while they still send, and the server closes each of them, at once or
// once its request has taken its time.
TEST_F(LocalServerTest, SlowBodiesDoNotStallTheAnswer)
{
    const std::string origin = "Origin: http://store.example:8080\r\n";
    const struct {
        const char *what;
        std::string headers;
    } bodies[] = {
        {"a body past the bound", origin + "Content-Length: 1000000\r\n"},
        {"a small body", origin + "Content-Length: 1000\r\n"},
        {"a chunked body", origin + "Transfer-Encoding: chunked\r\n"},
        {"a body without a length", origin},
    };
    for (const auto &body : bodies) {
        for (const int count : {32, 64}) {
            SCOPED_TRACE(std::to_string(count) + " connections sending " + body.what);
            SlowBodySenders senders(port_, count, request("POST", "/version.html", port_, body.headers));
            ASSERT_EQ(senders.connected(), static_cast<std::size_t>(count));
            ASSERT_TRUE(senders.sentBodyBytes(3));

            const std::string reply =
                exchange(port_, request("GET", "/version.html", port_, origin), "127.0.0.1", 30000)
                    .value_or("");
            EXPECT_EQ(statusOf(reply), 200);
            EXPECT_NE(reply.find("<h1>2.7.53</h1>"), std::string::npos);
            EXPECT_TRUE(senders.allClosedByServer(std::chrono::seconds(30)));
        }
    }
}

// Sockets left idle or half-sent hold only some of the workers, however they are spread: one
// process opening hundreds, or many processes each holding no more than a browser opens. A
// burst of requests that come whole is answered while they all stay open, long before the
// server would give up on them (it would wait a minute for each request's bytes).
TEST(LocalHttpServerWorkers, ProcessesHoldingManySocketsDoNotStallTheAnswers)
{
    HelperTest::ScopedHome home;
    Platform::LocalHttpServer server;
    ASSERT_TRUE(startPatientVersionServer(server, home.path()));
    const std::uint16_t port = server.port();

    struct Crowd {
        int processes, slow, idle;
    };
    for (const Crowd crowd : {Crowd{1, 0, 64}, Crowd{1, 0, 500}, Crowd{1, 64, 0}, Crowd{1, 64, 436},
                              Crowd{64, 0, 8}, Crowd{64, 4, 4}}) {
        SCOPED_TRACE(std::to_string(crowd.processes) + " processes of " + std::to_string(crowd.slow) +
                     " slow, " + std::to_string(crowd.idle) + " idle");
        std::vector<std::unique_ptr<SocketHoardingProcess>> hoarders;
        for (int i = 0; i < crowd.processes; ++i) {
            hoarders.push_back(std::make_unique<SocketHoardingProcess>(port, crowd.slow, crowd.idle));
            ASSERT_TRUE(hoarders.back()->allOpen());
        }
        // A browser's burst of requests, each to be answered far within the server's wait.
        std::vector<std::string> bodies(40);
        std::vector<std::thread> requests;
        for (auto &body : bodies)
            requests.emplace_back([&body, port] {
                body = bodyOf(HelperTest::exchange(port, HelperTest::request("GET", "/version.html", port),
                                                   "127.0.0.1", 20000)
                                  .value_or(""));
            });
        for (auto &request : requests)
            request.join();
        EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "ok"), 40);
        for (const auto &hoarder : hoarders)
            EXPECT_EQ(waitpid(hoarder->pid(), nullptr, WNOHANG), 0)
                << "the sockets were let go before the answers";
    }
}

// Below the bound idle connections are all served, the slow ones too once they finish.
TEST(LocalHttpServerWorkers, ConnectionsUpToTheIdleBoundAreAllAnswered)
{
    HelperTest::ScopedHome home;
    Platform::LocalHttpServer server;
    ASSERT_TRUE(startPatientVersionServer(server, home.path()));
    const std::uint16_t port = server.port();

    const std::string half = "GET /version.html HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::vector<int> started;
    for (std::size_t i = 0; i + 1 < Platform::LocalHttpServer::Options().idleConnections; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target), 0);
        ASSERT_GT(::send(fd, half.data(), half.size(), MSG_NOSIGNAL), 0);
        started.push_back(fd);
    }
    EXPECT_EQ(bodyOf(HelperTest::exchange(port, HelperTest::request("GET", "/version.html", port)).value_or("")),
              "ok");
    for (const int fd : started) {
        ASSERT_EQ(::send(fd, "\r\n", 2, MSG_NOSIGNAL), 2);
        const std::string reply = OrvelleTest::readUntilClosed(fd);
        EXPECT_EQ(bodyOf(reply), "ok") << reply;
        close(fd);
    }
}

TEST_F(LocalServerTest, ScriptsStayInertAndFilesStayUnchanged)
{
    get("/x.cgi");
    get("/x.shtml");
    EXPECT_FALSE(fs::exists(home_.path() / "cgi-ran"));
    EXPECT_FALSE(fs::exists(home_.path() / "ssi-ran"));

    const std::string body = "planted";
    get("/planted.txt", "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, "PUT");
    EXPECT_FALSE(fs::exists(root_ / "planted.txt"));
    get("/index.html", "", "DELETE");
    EXPECT_TRUE(fs::exists(root_ / "index.html"));
}

TEST_F(LocalServerTest, ListensOnLoopbackOnly)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    bool found = false;
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", port_);
    while (std::getline(table, line)) {
        if (line.find(std::string(":") + portHex + " ") == std::string::npos ||
            line.find(" 0A ") == std::string::npos)
            continue;
        found = true;
        EXPECT_NE(line.find("0100007F:" + std::string(portHex)), std::string::npos) << line;
    }
    EXPECT_TRUE(found);

    ifaddrs *addresses = nullptr;
    ASSERT_EQ(getifaddrs(&addresses), 0);
    for (ifaddrs *entry = addresses; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(entry->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) == 0)
            continue;
        EXPECT_FALSE(exchange(port_, request("GET", "/index.html", port_), text).has_value()) << text;
    }
    freeifaddrs(addresses);
}

TEST_F(LocalServerTest, OnlyGetAndPostAct)
{
    const std::string origin = "Origin: http://store.example:8080\r\n";
    // A preflight learns the rules and nothing happens.
    const std::string preflight =
        get("/installgame.html?pid=9", origin + "Access-Control-Request-Method: POST\r\n", "OPTIONS");
    EXPECT_EQ(preflight, head);
    expectNoEffect("preflight");
    EXPECT_EQ(get("/launch.html", origin, "OPTIONS"), head);
    expectNoEffect("preflight of launch");

    EXPECT_NE(statusOf(get("/installgame.html?pid=9", origin, "HEAD")), 200);
    EXPECT_EQ(statusOf(get("/installgame.html?pid=9", origin, "PUT")),
              statusOf(get("/installgame.html?pid=9", "", "PUT")));
    expectNoEffect("HEAD and PUT");

    EXPECT_EQ(get("/installgame.html?pid=9", origin + "Content-Length: 0\r\n", "POST"), head + "AOK\r\n");
    EXPECT_EQ(handOffCount(), 1u);
}

TEST_F(LocalServerTest, OversizedRequestsAreRefusedWithoutEffect)
{
    const std::string origin = "Origin: http://store.example:8080\r\n";
    const std::string bigHeader = "X-Filler: " + std::string(64 * 1024, 'a') + "\r\n";
    EXPECT_NE(statusOf(get("/installgame.html?pid=1", origin + bigHeader)), 200);

    std::string many = "pid=";
    for (int i = 1; i <= 5000; ++i)
        many += (i > 1 ? "%2C" : "") + std::to_string(i);
    EXPECT_NE(statusOf(get("/installgame.html?" + many, origin)), 200);
    expectNoEffect("oversized");

    // A body announced but never sent is never waited for.
    const std::string reply = get("/index.html", "Content-Length: 99999999999\r\n", "POST");
    EXPECT_FALSE(reply.empty());
    EXPECT_EQ(statusOf(get("/index.html")), 200);
    expectNoEffect("huge body");
}

TEST_F(LocalServerTest, RunLoopFailsWithoutRootOrPort)
{
    std::atomic<bool> running = true;
    OVLLocalServer::Settings settings;
    settings.documentRoot = "";
    OVLLocalServer noRoot(settings, {}, {});
    EXPECT_EQ(noRoot.OVLRunLocalServer(running), 1);

    settings.documentRoot = root_.string();
    settings.port = port_; // already taken
    OVLLocalServer busy(settings, {}, {});
    EXPECT_EQ(busy.OVLRunLocalServer(running), 1);

    settings.port = 0;
    OVLLocalServer fine(settings, {}, {});
    std::atomic<std::uint16_t> listening = 0;
    std::thread stopper([&] {
        while (!listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        running = false;
        running.notify_all();
    });
    OVLLocalServer::Settings withListener = settings;
    withListener.listening = [&](std::uint16_t port) { listening = port; };
    OVLLocalServer served(withListener, {}, {});
    EXPECT_EQ(served.OVLRunLocalServer(running), 0);
    stopper.join();
}
