#include "Platform/Net/CivetwebContext.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <civetweb.h>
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
