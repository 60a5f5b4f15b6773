#pragma once
// The caller's side of one request. All but onComplete run on the client's network thread
// and must return quickly.

#include "Platform/Net/HttpResponse.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace Platform {

enum class CompletionThread {
    Main,    // through MainQueue::async, always later
    Network, // on the network thread, for workers that wait on their own
};

struct HttpTaskHandlers {
    // Called once the final response's headers are in (redirects already followed), before
    // any body byte; the response has no body yet. Returning false refuses it: the transfer
    // stops and ends with a Cancelled error while the response keeps its status.
    std::function<bool(const HttpResponse &)> onResponse;
    // Receives the body instead of it being kept in memory. Returning false stops the
    // transfer with a CannotWriteBody error.
    std::function<bool(std::string_view bytes)> onData;
    // Bytes of body received so far, and the expected total (-1 when unknown).
    std::function<void(std::int64_t received, std::int64_t expected)> onProgress;
    // Called exactly once, whatever the outcome.
    std::function<void(const HttpResult &)> onComplete;
    CompletionThread completionThread = CompletionThread::Main;
};

} // namespace Platform
