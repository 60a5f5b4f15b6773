#pragma once
// Whether the network can be reached. Reports run on the main thread: once, soon after
// start, with the state at that time, then at every change the system announces (which
// may repeat the same state).

#include <functional>

namespace Platform {

class Reachability {
  public:
    enum class Status { Undetermined, NotReachable, Reachable };
    using Handler = std::function<void(Status)>;

    virtual ~Reachability() = default;

    virtual Status status() const = 0;
    // Replaces any earlier handler.
    virtual void start(Handler handler) = 0;
    // No report runs after this returns.
    virtual void stop() = 0;
};

} // namespace Platform
