#include "Platform/Net/NetworkMonitorReachability.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <gio/gio.h>

namespace Platform {

NetworkMonitorReachability::NetworkMonitorReachability()
{
    // The default monitor is a singleton owned by GIO; keep a reference while in use.
    monitor_ = G_NETWORK_MONITOR(g_object_ref(g_network_monitor_get_default()));
}

NetworkMonitorReachability::~NetworkMonitorReachability()
{
    stop();
    g_object_unref(monitor_);
}

Reachability::Status NetworkMonitorReachability::status() const
{
    return g_network_monitor_get_network_available(monitor_) ? Status::Reachable : Status::NotReachable;
}

void NetworkMonitorReachability::start(Handler handler)
{
    stop();
    handler_ = std::make_shared<Handler>(std::move(handler));
    signalId_ = g_signal_connect(monitor_, "network-changed",
                                 G_CALLBACK(&NetworkMonitorReachability::networkChanged), this);
    // The first report, like every later one, comes from the main loop.
    std::weak_ptr<Handler> weak = handler_;
    MainQueue::async([weak, this] {
        if (auto handler = weak.lock(); handler && *handler) {
            Handler copy = *handler;
            copy(status());
        }
    });
}

void NetworkMonitorReachability::stop()
{
    if (signalId_) {
        g_signal_handler_disconnect(monitor_, signalId_);
        signalId_ = 0;
    }
    if (handler_)
        *handler_ = nullptr;
    handler_.reset();
}

void NetworkMonitorReachability::networkChanged(GNetworkMonitor *, int available, void *self)
{
    auto *reachability = static_cast<NetworkMonitorReachability *>(self);
    // A copy, since the handler may stop or restart the monitor.
    if (reachability->handler_ && *reachability->handler_) {
        Handler copy = *reachability->handler_;
        copy(available ? Status::Reachable : Status::NotReachable);
    }
}

} // namespace Platform
