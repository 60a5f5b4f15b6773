#pragma once
// The local stand-in of the store's web server, for tests (in-process) and the demo
// (orvelle-standin-store). Listens on 127.0.0.1 only. Every request goes through one route
// table; there is no file serving, directory listing or CGI of the server's own.

#include "Platform/Core/Error.hpp"
#include "tools/standin-store/StandinConnection.hpp"
#include "tools/standin-store/StandinRequest.hpp"
#include "tools/standin-store/StandinResponse.hpp"

#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

struct mg_context;
struct mg_connection;

namespace OrvelleStandin {

enum class PathMatch { Exact, Prefix };

// Writes its answer through the connection; runs on a server thread.
using StandinHandler = std::function<void(const StandinRequest &, StandinConnection &)>;
// Answers with a whole response; runs on a server thread.
using StandinResponder = std::function<StandinResponse(const StandinRequest &)>;

class StandinStore {
public:
    // Routes the home page "/".
    StandinStore();
    ~StandinStore();
    StandinStore(const StandinStore &) = delete;
    StandinStore &operator=(const StandinStore &) = delete;

    // The loopback address to listen on (default 127.0.0.1; any 127.x.y.z); before start().
    void setHost(std::string host) { host_ = std::move(host); }
    const std::string &host() const { return host_; }
    // Keeps connections open between answers of known length, as real servers do; before
    // start(). Only for well-behaved answers: a dropped answer no longer cuts the socket.
    void setKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }
    // Requests answered at once (default 16; more wait for a worker); before start().
    void setWorkers(int workers) { workers_ = workers; }

    // Listens on the host's port; port 0 takes a free one (read it back with port()).
    bool start(std::uint16_t port = 0, Platform::Error *error = nullptr);
    // Waits for requests under way, then stops listening.
    void stop();
    bool running() const { return context_ != nullptr; }
    // From the start of stop() on: a handler that waits for the test lets go.
    bool stopping() const { return stopping_; }

    std::uint16_t port() const { return port_; }
    // "http://<host>:<port>/"
    std::string baseURL() const;
    // The address of a path on this server ("/a" → "http://127.0.0.1:<port>/a").
    std::string url(const std::string &path) const;

    // Routes a method ("" = any) and path. A route of the same method, path and match
    // replaces the earlier one. Exact routes win over prefix routes, longer prefixes over
    // shorter ones. Safe to call while running.
    void handle(const std::string &method, const std::string &path, PathMatch match, StandinHandler handler);
    void route(const std::string &method, const std::string &path, StandinResponder responder,
               PathMatch match = PathMatch::Exact);
    // Removes a route and waits for its calls under way, so that whatever its handler uses
    // may be destroyed afterwards.
    void unroute(const std::string &method, const std::string &path, PathMatch match);
    // A fixed page for GET.
    void page(const std::string &path, std::string body, std::string contentType = "text/html; charset=utf-8",
              std::vector<std::pair<std::string, std::string>> extraHeaders = {});
    // Files below root for GET under the prefix (no listings, nothing outside root).
    void files(const std::string &prefix, const std::string &root);

    // Every request received so far, oldest first (thread-safe copies).
    std::vector<StandinRequest> requestLog() const;
    std::vector<StandinRequest> requestsTo(const std::string &path) const;
    void clearRequestLog();

private:
    struct Route {
        std::string method;
        std::string path;
        PathMatch match;
        StandinHandler handler;
        // Calls of this route under way; unroute waits for it to fall to zero.
        std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    };

    static int beginRequest(mg_connection *connection);
    int serve(mg_connection *connection);
    // The handler for the request, or an empty one with status 404 or 405 to answer.
    // The count of the route's calls is raised before the route lock is let go.
    StandinHandler findHandler(const std::string &method, const std::string &path, int &failureStatus,
                               std::shared_ptr<std::atomic<int>> &calls) const;

    mg_context *context_ = nullptr;
    std::atomic<bool> stopping_ = false;
    // Read by the server's worker threads while start() may still be storing it.
    std::atomic<std::uint16_t> port_ = 0;
    std::string host_ = "127.0.0.1";
    bool keepAlive_ = false;
    int workers_ = 16;

    mutable std::shared_mutex routesMutex_;
    std::vector<Route> routes_;

    mutable std::mutex logMutex_;
    std::vector<StandinRequest> log_;
};

} // namespace OrvelleStandin
