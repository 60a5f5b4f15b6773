#include "Platform/Core/Timer.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace Detail {

using Deadlines = std::multimap<std::int64_t, std::shared_ptr<TimerState>>;

// Guarded by the scheduler's mutex, apart from handler, which is only called (never
// changed) outside it while `running` is set.
struct TimerState {
    Timer::Clock clock = Timer::Clock::Monotonic;
    std::int64_t intervalNs = 0;
    std::int64_t leewayNs = 0;
    std::int64_t deadlineNs = 0;
    Timer::Queue queue;
    Timer::Handler handler;
    int suspendCount = 0;
    bool cancelled = false;
    bool running = false;
    bool pending = false;
    std::optional<Deadlines::iterator> armed;
};

} // namespace Detail

namespace {

using Detail::Deadlines;
using Detail::TimerState;
using Job = std::function<void()>;

// Wall deadlines are kept on CLOCK_BOOTTIME so time spent suspended counts towards them.
clockid_t clockId(Timer::Clock clock)
{
    return clock == Timer::Clock::Wall ? CLOCK_BOOTTIME : CLOCK_MONOTONIC;
}

std::int64_t nowNs(Timer::Clock clock)
{
    timespec ts{};
    clock_gettime(clockId(clock), &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Seconds to nanoseconds, cut to a whole number; nullopt for what no timer can use.
std::optional<std::int64_t> intervalToNs(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > 9.0e9)
        return std::nullopt;
    const auto ns = static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds * 1e9));
    if (ns < 1)
        return std::nullopt;
    return ns;
}

std::int64_t leewayToNs(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(std::min(seconds, 9.0e9) * 1e9));
}

// Worker threads for background handlers. A new thread starts whenever no idle one is
// waiting, so a handler that blocks (waiting out a wake window) holds up nobody else.
class WorkerPool {
  public:
    void submit(Job job)
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Every queued job needs a thread of its own that is free to take it.
        if (jobs_.size() > size_t(idle_)) {
            std::thread([this] { work(); }).detach();
            ++idle_; // counted as idle until it takes its first job
        }
        wake_.notify_one();
    }

  private:
    void work()
    {
        useAlternateSignalStack();
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!wake_.wait_for(lock, std::chrono::seconds(30), [this] { return !jobs_.empty(); })) {
                --idle_;
                return;
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            --idle_;
            lock.unlock();
            job();
            job = nullptr;
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    int idle_ = 0;
};

// The one thread that waits for deadlines: a timerfd per clock, so that a suspend is
// accounted for by the kernel, and an eventfd to hear of new deadlines.
class Scheduler {
  public:
    static Scheduler &shared()
    {
        // Never destroyed: detached threads may still use it while the process exits.
        static Scheduler *instance = new Scheduler;
        return *instance;
    }

    std::mutex mutex;

    void arm(const std::shared_ptr<TimerState> &state)
    {
        disarm(*state);
        state->armed = deadlines(state->clock).emplace(state->deadlineNs, state);
        wakeThread();
    }

    void disarm(TimerState &state)
    {
        if (state.armed) {
            deadlines(state.clock).erase(*state.armed);
            state.armed.reset();
        }
    }

    // Called with the mutex held; the job is queued once the caller has released it.
    Job makeRun(const std::shared_ptr<TimerState> &state)
    {
        state->running = true;
        return [state] { state->queue([state] { Scheduler::shared().run(state); }); };
    }

  private:
    Scheduler()
    {
        wallFd_ = timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        monotonicFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::thread([this] { loop(); }).detach();
    }

    Deadlines &deadlines(Timer::Clock clock) { return clock == Timer::Clock::Wall ? wall_ : monotonic_; }

    void wakeThread()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(eventFd_, &one, sizeof one);
    }

    static void drain(int fd)
    {
        std::uint64_t value = 0;
        [[maybe_unused]] auto got = read(fd, &value, sizeof value);
    }

    static void setAlarm(int fd, const Deadlines &deadlines)
    {
        itimerspec spec{};
        if (!deadlines.empty()) {
            // Never zero: a zero value would disarm instead of firing at once.
            const std::int64_t at = std::max<std::int64_t>(deadlines.begin()->first, 1);
            spec.it_value.tv_sec = at / 1'000'000'000;
            spec.it_value.tv_nsec = at % 1'000'000'000;
        }
        timerfd_settime(fd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void loop()
    {
        useAlternateSignalStack();
        for (;;) {
            std::vector<Job> jobs;
            {
                std::lock_guard lock(mutex);
                collectDue(Timer::Clock::Wall, jobs);
                collectDue(Timer::Clock::Monotonic, jobs);
                setAlarm(wallFd_, wall_);
                setAlarm(monotonicFd_, monotonic_);
            }
            for (auto &job : jobs)
                job();
            jobs.clear();
            pollfd fds[3] = {{wallFd_, POLLIN, 0}, {monotonicFd_, POLLIN, 0}, {eventFd_, POLLIN, 0}};
            if (poll(fds, 3, -1) > 0) {
                for (auto &fd : fds)
                    if (fd.revents & POLLIN)
                        drain(fd.fd);
            }
        }
    }

    void collectDue(Timer::Clock clock, std::vector<Job> &jobs)
    {
        auto &list = deadlines(clock);
        const std::int64_t now = nowNs(clock);
        while (!list.empty() && list.begin()->first <= now) {
            auto state = list.begin()->second;
            list.erase(list.begin());
            state->armed.reset();
            // Missed periods (a long suspend, a slow handler) collapse into one run; the
            // next deadline stays on the timer's own grid.
            const std::int64_t missed = (now - state->deadlineNs) / state->intervalNs;
            state->deadlineNs += (missed + 1) * state->intervalNs;
            state->armed = list.emplace(state->deadlineNs, state);
            if (state->running)
                state->pending = true;
            else
                jobs.push_back(makeRun(state));
        }
    }

    // One run of a timer on its queue.
    void run(const std::shared_ptr<TimerState> &state)
    {
        Timer::Handler released; // destroyed outside the lock: it may own other timers
        {
            std::lock_guard lock(mutex);
            if (state->cancelled || state->suspendCount > 0) {
                state->running = false;
                state->pending = false;
                if (state->cancelled)
                    released = std::move(state->handler);
                return;
            }
        }
        state->handler();
        Job again;
        {
            std::lock_guard lock(mutex);
            if (state->pending && !state->cancelled && state->suspendCount == 0) {
                state->pending = false;
                again = makeRun(state);
            } else {
                state->pending = false;
                state->running = false;
                if (state->cancelled)
                    released = std::move(state->handler);
            }
        }
        if (again)
            again();
    }

    Deadlines wall_;
    Deadlines monotonic_;
    int wallFd_ = -1;
    int monotonicFd_ = -1;
    int eventFd_ = -1;
};

} // namespace

Timer::Queue Timer::mainQueue()
{
    return [](std::function<void()> job) { MainQueue::async(std::move(job)); };
}

Timer::Queue Timer::backgroundQueue()
{
    // Never destroyed, for the same reason as the scheduler.
    static WorkerPool *pool = new WorkerPool;
    return [](std::function<void()> job) { pool->submit(std::move(job)); };
}

std::shared_ptr<Timer> Timer::create(Clock clock, bool fireNow, Queue queue, Handler handler,
                                     double intervalSeconds, double leewaySeconds)
{
    const auto interval = intervalToNs(intervalSeconds);
    if (!interval || !handler)
        return nullptr;
    auto state = std::make_shared<Detail::TimerState>();
    state->queue = queue ? std::move(queue) : backgroundQueue();
    state->handler = std::move(handler);
    auto timer = std::make_shared<Timer>(state);
    timer->reschedule(clock, fireNow, intervalSeconds, leewaySeconds);
    return timer;
}

Timer::Timer(std::shared_ptr<Detail::TimerState> state) : state_(std::move(state)) {}

Timer::~Timer()
{
    cancel();
}

void Timer::reschedule(Clock clock, bool fireNow, double intervalSeconds, double leewaySeconds)
{
    const auto interval = intervalToNs(intervalSeconds);
    if (!interval)
        return;
    auto &scheduler = Scheduler::shared();
    std::lock_guard lock(scheduler.mutex);
    if (state_->cancelled)
        return;
    scheduler.disarm(*state_);
    // A run the old schedule made due while the handler was busy goes with that schedule.
    state_->pending = false;
    state_->clock = clock;
    state_->intervalNs = *interval;
    state_->leewayNs = leewayToNs(leewaySeconds);
    state_->deadlineNs = nowNs(clock) + (fireNow ? 0 : *interval);
    if (state_->suspendCount == 0)
        scheduler.arm(state_);
}

void Timer::suspend()
{
    auto &scheduler = Scheduler::shared();
    std::lock_guard lock(scheduler.mutex);
    if (state_->cancelled)
        return;
    if (++state_->suspendCount == 1)
        scheduler.disarm(*state_);
}

void Timer::resume()
{
    auto &scheduler = Scheduler::shared();
    std::lock_guard lock(scheduler.mutex);
    if (state_->cancelled || state_->suspendCount == 0)
        return;
    if (--state_->suspendCount == 0)
        scheduler.arm(state_);
}

void Timer::cancel()
{
    auto &scheduler = Scheduler::shared();
    Handler released;
    {
        std::lock_guard lock(scheduler.mutex);
        if (state_->cancelled)
            return;
        state_->cancelled = true;
        state_->pending = false;
        scheduler.disarm(*state_);
        // The handler may hold references back to its owner; drop it now unless it is
        // running, in which case the run drops it when it returns.
        if (!state_->running)
            released = std::move(state_->handler);
    }
}

bool Timer::isCancelled() const
{
    std::lock_guard lock(Scheduler::shared().mutex);
    return state_->cancelled;
}

} // namespace Platform
