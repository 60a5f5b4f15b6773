/*
 * Holds a status set by hand and delivers it through the main queue: start and setStatus both end
 * in report, which queues one delivery. Queued deliveries hold the handler only weakly, so a
 * waiting one does nothing once stop has run.
 */
#include "Platform/Net/ManualReachability.hpp"

#include "Platform/Core/MainQueue.hpp"

namespace Platform {

ManualReachability::ManualReachability(Status initial) : status_(initial) {}

ManualReachability::~ManualReachability()
{
    stop();
}

void ManualReachability::start(Handler handler)
{
    stop();
    handler_ = std::make_shared<Handler>(std::move(handler));
    report();
}

void ManualReachability::stop()
{
    if (handler_)
        *handler_ = nullptr;
    handler_.reset();
}

void ManualReachability::setStatus(Status status)
{
    status_ = status;
    report();
}

void ManualReachability::report()
{
    if (!handler_)
        return;
    std::weak_ptr<Handler> weak = handler_;
    // The status is captured by value, so two quick changes give two reports, each with its own
    // state.
    MainQueue::async([weak, status = status_] {
        // A copy, since the handler may stop or restart the monitor.
        if (auto handler = weak.lock(); handler && *handler) {
            Handler copy = *handler;
            copy(status);
        }
    });
}

} // namespace Platform
