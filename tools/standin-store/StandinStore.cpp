/*
 * Runs an HTTP server on civetweb and answers from a route table that may change while it runs.
 * For each request a worker thread enters beginRequest(), and serve() reads and logs the request,
 * picks a handler with findHandler() and runs it without holding a lock. The route table and the
 * log have a mutex each. Each route also has a count of its running calls, which lets unroute()
 * wait until its handler is no longer in use.
 */
#include "tools/standin-store/StandinStore.hpp"

#include "Platform/Net/CivetwebContext.hpp"
#include "tools/standin-store/StandinFileRoute.hpp"
#include "tools/standin-store/StandinHomePage.hpp"

#include <algorithm>
#include <atomic>
#include <civetweb.h>
#include <exception>
#include <thread>

namespace OrvelleStandin {

StandinStore::StandinStore()
{
    route("GET", "/", [](const StandinRequest &) { return StandinHomePage::response(); });
}

StandinStore::~StandinStore()
{
    stop();
}

bool StandinStore::start(std::uint16_t port, Platform::Error *error)
{
    // Starting a running store succeeds without change: the port argument is ignored and the old
    // port stays.
    if (context_)
        return true;
    if (host_.rfind("127.", 0) != 0) {
        if (error)
            *error = Platform::Error{"StandinStore", 1, "the stand-in store listens on loopback only", {}};
        return false;
    }
    const std::string listening = host_ + ":" + std::to_string(port);
    // No document root: civetweb itself serves no files, lists no folders and runs no
    // scripts; every request is answered by the route table from begin_request.
    // Answers go out at once, as a real store's servers send them (nginx's "tcp_nodelay on"):
    // an answer written in pieces on a kept-alive connection would otherwise wait for the
    // client's delayed acknowledgement, some 40 ms on Linux, before its last piece.
    const std::string workers = std::to_string(workers_);
    // Names and values alternate and a null pointer ends the list. The entries point into the
    // strings above, which must live until the start call returns.
    const char *options[] = {"listening_ports",
                             listening.c_str(),
                             "num_threads",
                             workers.c_str(),
                             "enable_keep_alive",
                             keepAlive_ ? "yes" : "no",
                             "request_timeout_ms",
                             "30000",
                             "tcp_nodelay",
                             "1",
                             nullptr};
    std::uint16_t bound = port;
    context_ = Platform::CivetwebContext::start(options, &StandinStore::beginRequest, this, listening,
                                                "StandinStore", bound, error);
    port_ = context_ ? bound : 0;
    if (!context_)
        return false;
    return true;
}

void StandinStore::stop()
{
    if (!context_)
        return;
    // Set before the server is stopped, because stopping waits for running handlers and a handler
    // that polls stopping() must see it to let go. It is cleared at the end so that the store can
    // be started again; routes and log are kept.
    stopping_ = true;
    Platform::CivetwebContext::stop(context_, port_);
    context_ = nullptr;
    port_ = 0;
    stopping_ = false;
}

std::string StandinStore::baseURL() const
{
    return "http://" + host_ + ":" + std::to_string(port_) + "/";
}

std::string StandinStore::url(const std::string &path) const
{
    const std::string base = baseURL();
    // The base already ends in a slash, so a leading one is dropped; "a" and "/a" give the same
    // address.
    if (!path.empty() && path.front() == '/')
        return base + path.substr(1);
    return base + path;
}

void StandinStore::handle(const std::string &method, const std::string &path, PathMatch match,
                          StandinHandler handler)
{
    // Removal and insertion happen under one exclusive lock, so no request finds the path unrouted
    // in between. Unlike unroute(), this does not wait for running calls of the replaced route;
    // they finish with their own copy of the handler.
    std::unique_lock lock(routesMutex_);
    auto same = [&](const Route &r) { return r.method == method && r.path == path && r.match == match; };
    routes_.erase(std::remove_if(routes_.begin(), routes_.end(), same), routes_.end());
    routes_.push_back(Route{method, path, match, std::move(handler)});
}

// Must not be called from a handler of the same route: that call's count falls only after the
// handler returns, so the wait would never end.
void StandinStore::unroute(const std::string &method, const std::string &path, PathMatch match)
{
    std::vector<std::shared_ptr<std::atomic<int>>> removed;
    {
        std::unique_lock lock(routesMutex_);
        auto same = [&](const Route &r) { return r.method == method && r.path == path && r.match == match; };
        // The shared counters are kept because they must outlive the erased routes. The wait comes
        // after the lock is released, so other requests can still be routed meanwhile.
        for (const Route &r : routes_)
            if (same(r))
                removed.push_back(r.calls);
        routes_.erase(std::remove_if(routes_.begin(), routes_.end(), same), routes_.end());
    }
    for (const auto &calls : removed)
        while (calls->load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StandinStore::route(const std::string &method, const std::string &path, StandinResponder responder,
                         PathMatch match)
{
    handle(method, path, match,
           [responder = std::move(responder)](const StandinRequest &request, StandinConnection &connection) {
               connection.send(responder(request));
           });
}

void StandinStore::page(const std::string &path, std::string body, std::string contentType,
                        std::vector<std::pair<std::string, std::string>> extraHeaders)
{
    StandinResponse response = StandinResponse::withContentType(std::move(contentType), std::move(body));
    for (auto &header : extraHeaders)
        response.headers.push_back(std::move(header));
    // The finished response is kept in the handler and copied for each request.
    route("GET", path, [response = std::move(response)](const StandinRequest &) { return response; });
}

void StandinStore::files(const std::string &prefix, const std::string &root)
{
    handle("GET", prefix, PathMatch::Prefix, StandinFileRoute(prefix, root));
}

std::vector<StandinRequest> StandinStore::requestLog() const
{
    std::lock_guard lock(logMutex_);
    return log_;
}

std::vector<StandinRequest> StandinStore::requestsTo(const std::string &path) const
{
    std::lock_guard lock(logMutex_);
    std::vector<StandinRequest> found;
    // Compares the path alone, so a request for "/a?x=1" counts as one to "/a".
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(found),
                 [&](const StandinRequest &r) { return r.path == path; });
    return found;
}

void StandinStore::clearRequestLog()
{
    std::lock_guard lock(logMutex_);
    log_.clear();
}

StandinHandler StandinStore::findHandler(const std::string &method, const std::string &path,
                                         int &failureStatus, std::shared_ptr<std::atomic<int>> &calls) const
{
    std::shared_lock lock(routesMutex_);
    const Route *best = nullptr;
    bool pathKnown = false;
    // An exact match beats any prefix, then the longer path wins. On a tie, such as a "GET" and an
    // any-method route for the same path, the one registered earlier stays.
    auto better = [](const Route &candidate, const Route *current) {
        if (!current)
            return true;
        if (candidate.match != current->match)
            return candidate.match == PathMatch::Exact;
        return candidate.path.size() > current->path.size();
    };
    for (const Route &r : routes_) {
        // A path shorter than the prefix does not match: "/manuals" is not under "/manuals/".
        const bool pathMatches =
            r.match == PathMatch::Exact ? path == r.path : path.compare(0, r.path.size(), r.path) == 0;
        if (!pathMatches)
            continue;
        pathKnown = true;
        if ((r.method.empty() || r.method == method) && better(r, best))
            best = &r;
    }
    if (best) {
        calls = best->calls;
        // Raised while the shared lock is held: unroute() needs the lock exclusively, so it either
        // sees this call in the count or has removed the route before it could be found. The
        // handler is returned as a copy, as the pointer into the table is good only under the
        // lock.
        ++*calls;
        return best->handler;
    }
    // With only GET routed for "/", a POST to "/" gives 405, while a path that no route matches
    // gives 404.
    failureStatus = pathKnown ? 405 : 404;
    return {};
}

int StandinStore::beginRequest(mg_connection *connection)
{
    auto *store = static_cast<StandinStore *>(mg_get_request_info(connection)->user_data);
    return store->serve(connection);
}

int StandinStore::serve(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    StandinRequest request;
    request.time = std::chrono::system_clock::now();
    request.method = info->request_method ? info->request_method : "";
    request.path = info->local_uri ? info->local_uri : (info->request_uri ? info->request_uri : "");
    request.query = info->query_string ? info->query_string : "";
    for (int i = 0; i < info->num_headers; ++i)
        request.headers.emplace_back(info->http_headers[i].name, info->http_headers[i].value);
    char buffer[16384];
    // The whole body is collected before a handler runs; 40000 bytes take at least three reads.
    // Zero ends the body and a negative value means an error, and both end the loop.
    for (int n; (n = mg_read(connection, buffer, sizeof buffer)) > 0;)
        request.body.append(buffer, static_cast<std::size_t>(n));
    {
        // Logged before routing, so requests that end in 404 or 405 are recorded too, and a test
        // can see a request whose answer is still being held.
        std::lock_guard lock(logMutex_);
        log_.push_back(request);
    }

    StandinConnection writer(connection, keepAlive_);
    int failureStatus = 0;
    std::shared_ptr<std::atomic<int>> calls;
    StandinHandler handler = findHandler(request.method, request.path, failureStatus, calls);
    // Lowers the count on every way out of this function, exceptions included; a missed decrement
    // would make unroute() wait forever. The pointer is null when no route was found.
    struct CallEnd {
        std::shared_ptr<std::atomic<int>> &calls;
        ~CallEnd()
        {
            if (calls)
                --*calls;
        }
    } callEnd{calls};
    if (!handler) {
        writer.send(StandinResponse::text(std::string(StandinConnection::reasonPhrase(failureStatus)) + "\n",
                                          failureStatus));
        return failureStatus;
    }
    try {
        handler(request, writer);
    } catch (const std::exception &e) {
        // An error answer is possible only while no head has gone out; after that the client
        // already has a status.
        if (!writer.headSent() && !writer.dropped())
            writer.send(StandinResponse::text(std::string("handler failed: ") + e.what() + "\n", 500));
    }
    // Covers a handler that returned without answering, so the client is not left without a
    // response.
    if (!writer.headSent() && !writer.dropped())
        writer.send(StandinResponse::text("handler sent no answer\n", 500));
    // A non-zero answer tells civetweb the request is done; it then closes the socket, unless
    // it keeps it alive.
    return writer.status() > 0 ? writer.status() : 1;
}

} // namespace OrvelleStandin
