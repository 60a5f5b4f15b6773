/*
 * Runs a civetweb server on a free loopback port and answers a fixed set of paths with predictable
 * replies. The constructor starts the server and registers the static handle for each path with
 * this as its user data; handle passes the connection to respond, which picks the reply by path on
 * one of civetweb's worker threads. Complete replies go through send, while /stall and /drop write
 * their own headers in order to promise more than they deliver. The atomic stopping_ flag lets the
 * destructor end a stalled reply early.
 */
#include "tests/Platform/Net/TestHttpServer.hpp"

#include <chrono>
#include <civetweb.h>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace OrvelleTest {

namespace {

// Returns the URL-decoded parameter. It is empty when the parameter is absent or does not fit the
// 1024-byte buffer, since mg_get_var then returns a negative length.
std::string queryValue(const mg_request_info *info, const char *name)
{
    if (!info->query_string)
        return {};
    char buffer[1024];
    const int length =
        mg_get_var(info->query_string, std::strlen(info->query_string), name, buffer, sizeof buffer);
    return length < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(length));
}

// The first match wins, whatever its letter case. The pointer belongs to civetweb's request data,
// so it must not be kept after the request is handled.
const char *header(const mg_request_info *info, const char *name)
{
    for (int i = 0; i < info->num_headers; ++i)
        if (strcasecmp(info->http_headers[i].name, name) == 0)
            return info->http_headers[i].value;
    return nullptr;
}

// Content-Length gives the body's size even when writeBody is false, because a HEAD reply
// announces the length a GET would have. Each line in headers must bring its own CRLF; the format
// adds only the one that ends the header block.
void send(mg_connection *connection, int status, const std::string &headers, const std::string &body,
          bool writeBody = true)
{
    mg_printf(connection, "HTTP/1.1 %d X\r\nContent-Length: %zu\r\nConnection: close\r\n%s\r\n", status,
              body.size(), headers.c_str());
    if (writeBody)
        mg_write(connection, body.data(), body.size());
}

} // namespace

TestHttpServer::TestHttpServer()
{
    // Port 0 lets the system choose a free port, read back below into port_. Each /stall occupies
    // a worker thread for its whole wait, so there are enough threads to serve other requests
    // meanwhile.
    const char *options[] = {"listening_ports",   "127.0.0.1:0", "num_threads", "32",
                             "enable_keep_alive", "no",          nullptr};
    mg_callbacks callbacks{};
    context_ = mg_start(&callbacks, this, options);
    if (!context_)
        throw std::runtime_error("test HTTP server did not start");
    // A new path needs an entry here as well as a branch in respond.
    for (const char *path :
         {"/echo", "/bytes", "/redirect", "/loop", "/missing", "/stall", "/drop", "/set-cookie", "/cookies"})
        mg_set_request_handler(context_, path, &TestHttpServer::handle, this);
    mg_server_port ports[1]{};
    if (mg_get_server_ports(context_, 1, ports) < 1)
        throw std::runtime_error("test HTTP server has no port");
    port_ = ports[0].port;
}

TestHttpServer::~TestHttpServer()
{
    // Must come before mg_stop, which waits for the worker threads: a /stall loop would otherwise
    // hold it up for as long as 100 * 50 ms.
    stopping_ = true;
    mg_stop(context_);
}

TestHttpServer &TestHttpServer::shared()
{
    // Left running at exit: civetweb takes seconds to stop, and exit ends its threads anyway.
    static auto *server = new TestHttpServer;
    return *server;
}

std::string TestHttpServer::url(const std::string &path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TestHttpServer::bytesBody()
{
    std::string body;
    // Byte i is the digit i % 10, so the content of any range can be worked out by hand.
    for (int i = 0; i < 10; ++i)
        body += "0123456789";
    return body;
}

int TestHttpServer::handle(mg_connection *connection, void *self)
{
    return static_cast<TestHttpServer *>(self)->respond(connection);
}

int TestHttpServer::respond(mg_connection *connection)
{
    const mg_request_info *info = mg_get_request_info(connection);
    const std::string path = info->local_uri;
    const std::string method = info->request_method;

    if (path == "/echo") {
        std::string text = method + " " + path + "\n";
        for (int i = 0; i < info->num_headers; ++i)
            text += std::string(info->http_headers[i].name) + ": " + info->http_headers[i].value + "\n";
        text += "\n";
        char buffer[4096];
        int read;
        while ((read = mg_read(connection, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(read));
        // The two X-Repeat names differ only in case, so a client should see one header that
        // occurs twice.
        send(connection, 200, "Content-Type: text/plain\r\nX-Repeat: a\r\nx-repeat: b\r\n", text,
             method != "HEAD");
        return 200;
    }
    if (path == "/bytes") {
        const std::string body = bytesBody();
        const char *range = header(info, "Range");
        unsigned long first = 0, last = 0;
        const std::string lastModified = "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT\r\n";
        // Only a range with both ends inside the body gets a 206: "bytes=10-19" yields 19 - 10 + 1
        // = 10 bytes and "bytes 10-19/100". An open range such as "bytes=50-" or one reaching past
        // byte 99 gets the full body with 200.
        if (range && std::sscanf(range, "bytes=%lu-%lu", &first, &last) == 2 && first <= last &&
            last < body.size()) {
            send(connection, 206,
                 lastModified + "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) +
                     "/" + std::to_string(body.size()) + "\r\n",
                 body.substr(first, last - first + 1), method != "HEAD");
            return 206;
        }
        send(connection, 200, lastModified, body, method != "HEAD");
        return 200;
    }
    if (path == "/redirect") {
        send(connection, 302, "Location: " + queryValue(info, "to") + "\r\n", "");
        return 302;
    }
    if (path == "/loop") {
        send(connection, 302, "Location: /loop\r\n", "");
        return 302;
    }
    if (path == "/missing") {
        send(connection, 404, "", std::string(64 * 1024, 'x'));
        return 404;
    }
    if (path == "/stall" || path == "/drop") {
        // send would announce the true length, so the headers are written directly. /drop skips
        // the waiting loop and returns at once, which closes the connection 990 bytes short.
        mg_printf(connection, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n%s",
                  path == "/drop" ? "0123456789" : "");
        // Bounded, so a client that never gives up cannot hang the test run.
        for (int i = 0; path == "/stall" && i < 100 && !stopping_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 200;
    }
    if (path == "/set-cookie") {
        send(connection, 200,
             "Set-Cookie: " + queryValue(info, "name") + "=" + queryValue(info, "value") + "; Path=/\r\n",
             "");
        return 200;
    }
    if (path == "/cookies") {
        const char *cookie = header(info, "Cookie");
        send(connection, 200, "", cookie ? cookie : "");
        return 200;
    }
    // Zero tells civetweb that the request was not handled here. A path below a registered one,
    // such as /echo/x, also reaches this handler and ends up here.
    return 0;
}

} // namespace OrvelleTest
