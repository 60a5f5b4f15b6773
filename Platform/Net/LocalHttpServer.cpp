#include "Platform/Net/LocalHttpServer.hpp"

#include "Platform/Net/CivetwebContext.hpp"

#include <algorithm>
#include <chrono>
#include <civetweb.h>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y))
            return false;
    }
    return true;
}

// civetweb's hiding pattern sees the whole file path, whose folders (the data folder's
// ".local") may rightly start with a dot; the request's own path is judged here instead.
bool hasDotComponent(std::string_view path)
{
    std::size_t start = 0;
    while (start < path.size()) {
        const auto end = std::min(path.find('/', start), path.size());
        if (end > start && path[start] == '.')
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void LocalHttpReply::write(std::string_view bytes)
{
    written_ = true;
    if (!bytes.empty())
        mg_write(connection_, bytes.data(), bytes.size());
}

LocalHttpServer::~LocalHttpServer()
{
    stop();
}

void LocalHttpServer::handle(const std::string &path, Handler handler)
{
    handlers_[path] = std::move(handler);
}

bool LocalHttpServer::start(const Options &options, Error *error)
{
    if (context_)
        return true;
    auto fail = [&](std::int64_t code, const std::string &message) {
        if (error)
            *error = Error{errorDomain, code, message, {}};
        return false;
    };
    if (options.documentRoot.size() < 2)
        return fail(1, "document root not set");
    const std::string listening = "127.0.0.1:" + std::to_string(options.port);
    const std::string timeout = std::to_string(options.requestTimeoutMs);
    const std::string maxSize = std::to_string(options.maxRequestSize);
    const std::string threads = std::to_string(std::max(1, options.workerThreads));
    // "$" matches only an empty path, and a request path never is one: no scripts, ever.
    // The CORS options are emptied so that static answers never carry a wildcard origin.
    const char *configuration[] = {"listening_ports",
                                   listening.c_str(),
                                   "access_control_list",
                                   "-0.0.0.0/0,+127.0.0.1",
                                   "document_root",
                                   options.documentRoot.c_str(),
                                   "enable_directory_listing",
                                   "no",
                                   "cgi_pattern",
                                   "$",
                                   "ssi_pattern",
                                   "$",
                                   "index_files",
                                   "index.html",
                                   "hide_files_patterns",
                                   "**/.*$",
                                   "access_control_allow_origin",
                                   "",
                                   "access_control_allow_methods",
                                   "",
                                   "access_control_allow_headers",
                                   "",
                                   "num_threads",
                                   threads.c_str(),
                                   "enable_keep_alive",
                                   "no",
                                   "request_timeout_ms",
                                   timeout.c_str(),
                                   "max_request_size",
                                   maxSize.c_str(),
                                   // Room for a crowd of sockets while the cap drops them: a
                                   // full queue would drop the next caller's first packet, and
                                   // its connect would wait a second for the retry.
                                   "listen_backlog",
                                   "4096",
                                   nullptr};
    // One worker at least stays free of idle connections.
    const std::size_t workers = static_cast<std::size_t>(std::max(1, options.workerThreads));
    const std::size_t idle = std::min(options.idleConnections, std::max<std::size_t>(1, workers - 1));
    maxBodySize_ = options.maxBodySize;
    requestTimeout_ = std::chrono::milliseconds(std::max(0, options.requestTimeoutMs));
    requestTimeLimit_ = std::chrono::milliseconds(std::max(1, options.requestTimeLimitMs));
    stopping_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    cap_ = std::make_unique<LoopbackConnectionCap>(options.idleConnections > 0 ? idle : 0,
                                                   options.maxRequestSize, requestTimeLimit_);
    std::uint16_t bound = options.port;
    context_ = Platform::CivetwebContext::start(
        configuration, &LocalHttpServer::beginRequest, &LocalHttpServer::connectionTaken,
        &LocalHttpServer::connectionClosing, this, listening, errorDomain, bound, error);
    port_ = context_ ? bound : 0;
    if (!context_) {
        closeStopping();
        return false;
    }
    return true;
}

void LocalHttpServer::stop()
{
    if (!context_)
        return;
    // Workers waiting for a request's header let go at once.
    if (stopping_ >= 0)
        eventfd_write(stopping_, 1);
    CivetwebContext::stop(context_, port_);
    context_ = nullptr;
    port_ = 0;
    closeStopping();
}

void LocalHttpServer::closeStopping()
{
    if (stopping_ >= 0)
        close(stopping_);
    stopping_ = -1;
}

int LocalHttpServer::connectionTaken(const mg_connection *connection, void **connectionData)
{
    // When the worker took it, kept as the connection's own data: a number, nothing to free.
    *connectionData = reinterpret_cast<void *>(static_cast<std::uintptr_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count()));
    auto *server = static_cast<LocalHttpServer *>(CivetwebContext::userDataOf(connection));
    const std::uint16_t port = server->port_;
    if (port != 0) {
        server->cap_->enforce(port);
        // The server reads the header only once it has come whole: until then the connection
        // is one that holds a worker idle, and a request whose header it has read never is.
        server->cap_->awaitHeader(port, CivetwebContext::takenPeerPort(connection),
                                  Clock::now() + server->requestTimeout_, server->stopping_);
    }
    return 0;
}

void LocalHttpServer::connectionClosing(const mg_connection *connection)
{
    auto *server = static_cast<LocalHttpServer *>(CivetwebContext::userDataOf(connection));
    server->cap_->closed(static_cast<std::uint16_t>(mg_get_request_info(connection)->remote_port));
}

int LocalHttpServer::beginRequest(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    auto *server = static_cast<LocalHttpServer *>(info->user_data);
    const auto peerPort = static_cast<std::uint16_t>(info->remote_port);
    // Its header is read: the connection stays idle while a body comes, then no longer, until
    // it closes.
    if (info->content_length > 0)
        server->cap_->readingBody(peerPort);
    if (const int refused = server->refusalOfBody(connection))
        return refused;
    server->cap_->answering(peerPort);
    return server->serve(connection);
}

int LocalHttpServer::refusalOfBody(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    const auto peerPort = static_cast<std::uint16_t>(info->remote_port);
    const auto taken = reinterpret_cast<std::uintptr_t>(info->conn_data);
    const Clock::time_point deadline =
        (taken ? Clock::time_point(std::chrono::milliseconds(taken)) : Clock::now()) + requestTimeLimit_;
    int status = 0;
    // A body without a length ends only when its sender says so; only these methods have none
    // when they give none.
    const std::string_view method = info->request_method ? info->request_method : "";
    const bool bodyless = method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "DELETE";
    if (mg_get_header(connection, "Transfer-Encoding") || (info->content_length < 0 && !bodyless)) {
        status = 411;
    } else if (info->content_length > 0 &&
               static_cast<unsigned long long>(info->content_length) > maxBodySize_) {
        status = 413;
    } else {
        // Read whole, so that nothing is left to wait for once the request is answered; a byte
        // at a time, as civetweb waits for all the bytes asked for, each as long as for the first.
        auto left = static_cast<std::size_t>(std::max<long long>(0, info->content_length));
        char byte;
        while (left > 0 && Clock::now() < deadline && mg_read(connection, &byte, 1) == 1)
            --left;
        if (left > 0 || Clock::now() > deadline)
            status = 408;
    }
    if (status == 0)
        return 0;
    const char *reason = status == 411   ? "Length Required"
                         : status == 413 ? "Content Too Large"
                                         : "Request Timeout";
    const std::string text = std::string(reason) + "\n";
    LocalHttpReply(connection)
        .write("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nServer: " + serverName +
               "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: " +
               std::to_string(text.size()) + "\r\n\r\n" + text);
    // The rest of the body is never read: the worker lets go once the answer is written.
    LoopbackConnectionCap::stopReading(port_, peerPort);
    return status;
}

bool LocalHttpServer::hostAccepted(const LocalHttpRequest &request) const
{
    const std::string port = ":" + std::to_string(port_);
    const std::string *host = nullptr;
    for (const auto &[name, value] : request.headers) {
        if (!equalsIgnoringCase(name, "Host"))
            continue;
        if (host)
            return false; // two Host headers: which one a proxy believed is unknown
        host = &value;
    }
    return host && (*host == "127.0.0.1" + port || *host == "localhost" + port);
}

int LocalHttpServer::serve(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    LocalHttpRequest request;
    request.method = info->request_method ? info->request_method : "";
    request.path = info->local_uri ? info->local_uri : "";
    request.query = info->query_string ? info->query_string : "";
    for (int i = 0; i < info->num_headers; ++i)
        request.headers.emplace_back(info->http_headers[i].name ? info->http_headers[i].name : "",
                                     info->http_headers[i].value ? info->http_headers[i].value : "");

    LocalHttpReply reply(connection);
    if (!hostAccepted(request)) {
        reply.write(
            std::string("HTTP/1.1 403 Forbidden\r\nServer: ") + serverName +
            "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nForbidden\n");
        return 403;
    }
    if (hasDotComponent(request.path)) {
        reply.write(std::string("HTTP/1.1 404 Not Found\r\nServer: ") + serverName +
                    "\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: 10\r\n\r\nNot Found\n");
        return 404;
    }
    const auto found = handlers_.find(request.path);
    if (found == handlers_.end())
        return 0;
    if (!found->second(request, reply) || !reply.written())
        return 0;
    // Non-zero: the request is answered; without keep-alive civetweb then closes the socket.
    return 200;
}

} // namespace Platform
