#pragma once
// Repeating timers in the manner of dispatch timer sources: a start, an interval and a
// leeway, a handler that runs on a queue of the caller's choice, suspend/resume and cancel.
// One process-wide thread keeps the deadlines; handlers never run on it.

#include <functional>
#include <memory>

namespace Platform {

namespace Detail {
struct TimerState;
}

class Timer {
  public:
    // Wall: time spent suspended counts (the timer fires soon after waking when its
    // deadline passed meanwhile). Monotonic: only time awake counts.
    enum class Clock { Wall, Monotonic };

    using Handler = std::function<void()>;
    // Runs one job somewhere: the main thread, a worker thread, an operation queue.
    using Queue = std::function<void(std::function<void()>)>;

    // Jobs on the main thread (the GLib default main context).
    static Queue mainQueue();
    // Jobs on shared worker threads; a handler that blocks does not hold up other timers.
    static Queue backgroundQueue();

    // A running repeating timer. The first run is at once with fireNow, else one interval
    // from now. An empty queue means backgroundQueue(). Answers nullptr for an interval
    // that is not a positive finite number of seconds or an empty handler.
    static std::shared_ptr<Timer> create(Clock clock, bool fireNow, Queue queue, Handler handler,
                                         double intervalSeconds, double leewaySeconds);

    // Dropping the last reference cancels the timer.
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    // New start, interval and leeway; queue and handler stay. A bad interval is ignored.
    void reschedule(Clock clock, bool fireNow, double intervalSeconds, double leewaySeconds);

    // Suspensions nest; each resume undoes one suspend. A resume without a suspend does
    // nothing. A deadline that passed while suspended fires once on resume.
    void suspend();
    void resume();

    // No run starts after this returns; a run already in progress finishes. Safe from
    // inside the handler.
    void cancel();
    bool isCancelled() const;

    // Deadline bookkeeping lives in the shared state so queued runs outlive the handle.
    explicit Timer(std::shared_ptr<Detail::TimerState> state);

  private:
    std::shared_ptr<Detail::TimerState> state_;
};

} // namespace Platform
