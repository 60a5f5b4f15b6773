#pragma once
// The pending store search: one one-shot wait that each keystroke replaces. The clock is
// injected so the waiting can be tested without sleeping.

#include <functional>
#include <memory>

class VDSearchDebouncer {
  public:
    // Runs `fire` once after `seconds`; the answer cancels it.
    using Cancel = std::function<void()>;
    using Scheduler = std::function<Cancel(double seconds, std::function<void()> fire)>;

    static constexpr double searchDelay = 0.4;

    // The main loop's one-shot timeouts.
    static Scheduler mainLoopScheduler();

    explicit VDSearchDebouncer(Scheduler scheduler = mainLoopScheduler());
    ~VDSearchDebouncer();
    VDSearchDebouncer(const VDSearchDebouncer &) = delete;
    VDSearchDebouncer &operator=(const VDSearchDebouncer &) = delete;

    // Cancels the pending run and waits afresh.
    void restart(std::function<void()> fire);
    void cancel();
    bool pending() const { return static_cast<bool>(cancel_); }

  private:
    Scheduler scheduler_;
    Cancel cancel_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
