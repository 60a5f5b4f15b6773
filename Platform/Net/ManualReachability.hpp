#pragma once
// Reachability whose state is set by hand: for tests, and for a forced offline mode.

#include "Platform/Net/Reachability.hpp"

#include <memory>

namespace Platform {

class ManualReachability : public Reachability {
  public:
    explicit ManualReachability(Status initial = Status::Reachable);
    ~ManualReachability() override;

    Status status() const override { return status_; }
    void start(Handler handler) override;
    void stop() override;

    // Changes the state and reports it (later, on the main thread), even when unchanged.
    void setStatus(Status status);

  private:
    void report();

    Status status_;
    // Shared with queued reports so that stop() and destruction silence them.
    std::shared_ptr<Handler> handler_;
};

} // namespace Platform
