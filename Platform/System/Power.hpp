#pragma once
// Sleep and wake of the machine, as logind announces them: PrepareForSleep(true) before a
// suspend, PrepareForSleep(false) after the resume. The callbacks run on the main thread.

#include <functional>
#include <memory>
#include <string>

namespace Platform {

class Power {
  public:
    using Callback = std::function<void()>;

    // Where PrepareForSleep comes from. Tests feed it by hand; the product listens on a bus.
    class SleepSignalSource {
      public:
        virtual ~SleepSignalSource() = default;
        // Starts delivering; goingToSleep is the signal's argument. May call from any thread.
        virtual void start(std::function<void(bool goingToSleep)> deliver) = 0;
    };

    // logind on the system bus; without a system bus it delivers nothing.
    static std::unique_ptr<SleepSignalSource> systemBusSource();
    // The same signal on the bus at a D-Bus address (a private bus in tests).
    static std::unique_ptr<SleepSignalSource> busSource(const std::string &address);

    Power(Callback willSleep, Callback didWake,
          std::unique_ptr<SleepSignalSource> source = systemBusSource());
    ~Power();
    Power(const Power &) = delete;
    Power &operator=(const Power &) = delete;

  private:
    struct Callbacks;
    std::shared_ptr<Callbacks> callbacks_;
    std::unique_ptr<SleepSignalSource> source_;
};

} // namespace Platform
