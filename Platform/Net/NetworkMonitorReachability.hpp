#pragma once
// Reachability from GIO's network monitor (NetworkManager's view, or the routing table when
// NetworkManager is absent). Create and use it on the main thread: the monitor emits its
// changes in the context of the thread that created it.

#include "Platform/Net/Reachability.hpp"

#include <memory>

typedef struct _GNetworkMonitor GNetworkMonitor;

namespace Platform {

class NetworkMonitorReachability : public Reachability {
  public:
    NetworkMonitorReachability();
    ~NetworkMonitorReachability() override;

    Status status() const override;
    void start(Handler handler) override;
    void stop() override;

  private:
    static void networkChanged(GNetworkMonitor *monitor, int available, void *self);

    GNetworkMonitor *monitor_ = nullptr;
    unsigned long signalId_ = 0;
    std::shared_ptr<Handler> handler_;
};

} // namespace Platform
