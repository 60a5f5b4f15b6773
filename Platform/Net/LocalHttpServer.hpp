#pragma once
// A small HTTP server for this user's own browser: it listens on 127.0.0.1 only (with an
// access list behind the bind), serves static files from one folder (no listings, no
// scripts, no dot files, nothing outside the folder) and lets the owner answer chosen paths
// itself. A request whose Host is not this server's own loopback name is refused with 403
// before anything else looks at it, so a page on another site cannot reach it through a
// rebound DNS name. A few workers, a short wait for each request's bytes, no keep-alive, a
// small bound on a request's body and on the time it takes to come whole: a slow peer holds one
// worker for a moment, never the server; and the sockets left idle or fed slowly by local
// processes, however many, hold only some of the workers, so a request whose header has come
// is answered at once.

#include "Platform/Core/Error.hpp"
#include "Platform/Net/LoopbackConnectionCap.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct mg_context;
struct mg_connection;

namespace Platform {

struct LocalHttpRequest {
    std::string method;
    std::string path;  // decoded, without the query
    std::string query; // raw, not decoded
    // As received, names in their own case, in order.
    std::vector<std::pair<std::string, std::string>> headers;
};

// Writes the raw reply of one request; the connection closes once the handler returns.
class LocalHttpReply {
  public:
    explicit LocalHttpReply(mg_connection *connection) : connection_(connection) {}
    void write(std::string_view bytes);
    bool written() const { return written_; }

  private:
    mg_connection *connection_;
    bool written_ = false;
};

class LocalHttpServer {
  public:
    static constexpr const char *errorDomain = "LocalHttpServer";

    struct Options {
        std::uint16_t port = 0; // 0: a free port (read it back with port())
        std::string documentRoot;
        // How long a worker waits for a request's bytes before it drops the connection. A
        // browser on this machine sends a request at once; a socket that sends nothing holds a
        // worker only this long, so many of them delay the others by seconds, never minutes.
        int requestTimeoutMs = 500;
        std::size_t maxRequestSize = 16384;
        // The most bytes a request's body may have: the pages answered here read none, and a
        // larger one is refused (413) before a byte of it is waited for. A body needs a
        // Content-Length (411 without).
        std::size_t maxBodySize = 4096;
        // How long a request may take to come whole, header and body, from the moment a worker
        // took its connection: past it the request is refused (408) and its connection dropped.
        int requestTimeLimitMs = 2000;
        // Idle threads cost little; each one is one more socket that can wait at a time.
        int workerThreads = 32;
        // The connections without a complete request (header and body) the server keeps at
        // once, whoever opened them (0: no bound); past it the oldest are dropped. Kept below
        // workerThreads, so a worker is always free for a request whose header has come.
        std::size_t idleConnections = 16;
    };

    // Answers true when it wrote the reply; false leaves the request to static serving.
    using Handler = std::function<bool(const LocalHttpRequest &, LocalHttpReply &)>;

    LocalHttpServer() = default;
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer &) = delete;
    LocalHttpServer &operator=(const LocalHttpServer &) = delete;

    // Registers before start(): the handler of an exact decoded path.
    void handle(const std::string &path, Handler handler);

    bool start(const Options &options, Error *error = nullptr);
    void stop();
    bool running() const { return context_ != nullptr; }
    std::uint16_t port() const { return port_; }

    // The "Server" header value of every reply.
    static constexpr const char *serverName = "Orvelle-Local";

  private:
    static int beginRequest(mg_connection *connection);
    static int connectionTaken(const mg_connection *connection, void **connectionData);
    static void connectionClosing(const mg_connection *connection);
    int serve(mg_connection *connection);
    // Reads the request's body, within its bounds; otherwise refuses the request, stops reading
    // its connection and answers the status written.
    int refusalOfBody(mg_connection *connection);
    bool hostAccepted(const LocalHttpRequest &request) const;
    void closeStopping();

    mg_context *context_ = nullptr;
    // Read by the server's worker threads while start() may still be storing it.
    std::atomic<std::uint16_t> port_ = 0;
    std::map<std::string, Handler> handlers_;
    using Clock = LoopbackConnectionCap::Clock;
    std::size_t maxBodySize_ = 0;
    Clock::duration requestTimeout_{};
    Clock::duration requestTimeLimit_{};
    // Readable once the server stops: wakes the workers waiting for a request's header.
    int stopping_ = -1;
    std::unique_ptr<LoopbackConnectionCap> cap_;
};

} // namespace Platform
