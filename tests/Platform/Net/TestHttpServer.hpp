#pragma once
// A small HTTP server on 127.0.0.1 for the HTTP client's tests:
//   /echo           the request line, headers and body back as text (HEAD: headers only)
//   /bytes          100 bytes, honouring "Range: bytes=a-b" with 206
//   /redirect?to=X  302 to X
//   /loop           302 to itself
//   /missing        404 with a 64 KiB body
//   /stall          headers promising 1000 bytes, then silence (5 s at most)
//   /drop           headers promising 1000 bytes, 10 bytes, then the connection closes
//   /set-cookie?name=N&value=V, /cookies (the Cookie header back)

#include <atomic>
#include <string>

struct mg_context;
struct mg_connection;

namespace OrvelleTest {

class TestHttpServer {
  public:
    TestHttpServer();
    ~TestHttpServer();

    // One server for the whole test process.
    static TestHttpServer &shared();

    int port() const { return port_; }
    std::string url(const std::string &path) const;
    static std::string bytesBody();

  private:
    static int handle(mg_connection *connection, void *self);
    int respond(mg_connection *connection);

    mg_context *context_ = nullptr;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

} // namespace OrvelleTest
