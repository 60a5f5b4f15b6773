#include "Platform/Net/CivetwebContext.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <civetweb.h>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Platform::CivetwebContext {

void wakeLoopbackListener(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    close(fd);
}

void *userDataOf(const mg_connection *connection)
{
    return mg_get_user_data(mg_get_context(connection));
}

std::uint16_t takenPeerPort(const mg_connection *connection)
{
    // civetweb answers a connection's request information only once the connection reads a
    // request (its first field, its kind, says so), but fills the peer's address in as a worker
    // takes it: read where its accessor finds the information of a connection of that kind.
    static const std::ptrdiff_t place = [] {
        alignas(std::max_align_t) static const int reading[64] = {1};
        const mg_request_info *info = mg_get_request_info(reinterpret_cast<const mg_connection *>(reading));
        return info ? reinterpret_cast<const char *>(info) - reinterpret_cast<const char *>(reading)
                    : std::ptrdiff_t{-1};
    }();
    if (!connection || place < 0)
        return 0;
    const auto *info =
        reinterpret_cast<const mg_request_info *>(reinterpret_cast<const char *>(connection) + place);
    return static_cast<std::uint16_t>(info->remote_port);
}

mg_context *start(const char **options, BeginRequest beginRequest, void *userData,
                  const std::string &listening, const char *errorDomain, std::uint16_t &port, Error *error)
{
    return start(options, beginRequest, nullptr, nullptr, userData, listening, errorDomain, port, error);
}

mg_context *start(const char **options, BeginRequest beginRequest, ConnectionTaken connectionTaken,
                  ConnectionClosing connectionClosing, void *userData, const std::string &listening,
                  const char *errorDomain, std::uint16_t &port, Error *error)
{
    mg_callbacks callbacks{};
    callbacks.begin_request = beginRequest;
    callbacks.init_connection = connectionTaken;
    callbacks.connection_close = connectionClosing;
    mg_init_data init{};
    init.callbacks = &callbacks;
    init.user_data = userData;
    init.configuration_options = options;
    unsigned code = 0;
    char text[256] = {};
    mg_error_data failure{&code, text, sizeof text};
    mg_context *context = mg_start2(&init, &failure);
    if (!context) {
        if (error)
            *error = Error{errorDomain,
                           static_cast<std::int64_t>(code),
                           "cannot listen on " + listening + ": " + text,
                           {}};
        return nullptr;
    }
    mg_server_port ports[4] = {};
    if (mg_get_server_ports(context, 4, ports) > 0)
        port = static_cast<std::uint16_t>(ports[0].port);
    return context;
}

void stop(mg_context *context, std::uint16_t port)
{
    if (!context)
        return;
    // civetweb's listening thread notices the stop flag only when its poll wakes, which
    // takes up to two seconds when idle; connecting to it wakes it at once.
    std::atomic<bool> stopped = false;
    std::thread stopper([&] {
        mg_stop(context);
        stopped = true;
    });
    while (!stopped) {
        wakeLoopbackListener(port);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stopper.join();
}

} // namespace Platform::CivetwebContext
