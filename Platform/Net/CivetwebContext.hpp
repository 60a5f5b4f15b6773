#pragma once
// Starting and stopping a civetweb server on 127.0.0.1, shared by the servers built on it.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

struct mg_context;
struct mg_connection;

namespace Platform::CivetwebContext {

using BeginRequest = int (*)(mg_connection *);
// civetweb's init_connection: called by the worker that took a new connection, before it
// waits for the request; must answer 0.
using ConnectionTaken = int (*)(const mg_connection *, void **connectionData);
// civetweb's connection_close: called as a connection of the server closes.
using ConnectionClosing = void (*)(const mg_connection *);

// Starts civetweb with the options (name, value, ..., nullptr) and a begin_request
// callback that receives userData through the request info. On success `port` receives the
// port actually listened on; on failure the error names `listening` and civetweb's reason.
mg_context *start(const char **options, BeginRequest beginRequest, void *userData,
                  const std::string &listening, const char *errorDomain, std::uint16_t &port, Error *error);
mg_context *start(const char **options, BeginRequest beginRequest, ConnectionTaken connectionTaken,
                  ConnectionClosing connectionClosing, void *userData, const std::string &listening,
                  const char *errorDomain, std::uint16_t &port, Error *error);

// The userData given to start(), from any connection of the server.
void *userDataOf(const mg_connection *connection);

// The port the peer of a connection connects from, already in ConnectionTaken, before the
// worker reads a byte of it; 0 when unknown.
std::uint16_t takenPeerPort(const mg_connection *connection);

// Stops it, waking its listening thread so that the stop takes no poll interval.
void stop(mg_context *context, std::uint16_t port);

// Connects to a listener on 127.0.0.1 and lets go at once.
void wakeLoopbackListener(std::uint16_t port);

} // namespace Platform::CivetwebContext
