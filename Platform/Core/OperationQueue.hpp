#pragma once
// Runs Operations on worker threads, at most maxConcurrentOperationCount at a time, in the
// order they were added. Worker threads start when there is work and end after a short
// idle time. The main queue runs its operations one at a time on the GLib main context.

#include "Platform/Core/Operation.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

class OperationQueue {
public:
    // Lets the queue pick: one operation per hardware thread, at least two.
    static constexpr int defaultMaxConcurrentOperationCount = -1;

    explicit OperationQueue(std::string name = {});
    // Cancels what is queued and waits for running operations to return.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // The queue whose operations run on the main thread, one at a time.
    static OperationQueue &mainQueue();

    void addOperation(std::shared_ptr<Operation> operation);
    // Wraps the function in a BlockOperation, which it returns.
    std::shared_ptr<Operation> addOperation(std::function<void()> block);

    void setMaxConcurrentOperationCount(int count);
    int maxConcurrentOperationCount() const;

    // A suspended queue starts nothing new; running operations go on.
    void setSuspended(bool suspended);
    bool isSuspended() const;

    // Cancels every operation; those not started yet finish at once, on this thread,
    // without running main().
    void cancelAllOperations();

    // Operations added and not finished yet (queued and running).
    std::size_t operationCount() const;
    std::vector<std::shared_ptr<Operation>> operations() const;

    // Blocks until the queue is empty. On the main thread, for the main queue, it runs
    // the main context meanwhile instead of blocking it.
    void waitUntilAllOperationsAreFinished();

    // Called with the new count whenever operationCount changes, on the thread that
    // changed it. Calls never overlap, and the last one reports the current count.
    void setOperationCountChangedHandler(std::function<void(std::size_t)> handler);

    void setName(std::string name);
    std::string name() const;

    // The queue's workers do noninteractive work: the scheduler runs them as batch threads
    // (SCHED_BATCH), which share the processors as before but do not preempt a thread when
    // they wake, so a busy queue no longer cuts into its own long operations nor the
    // interface. For workers started from then on.
    void setBatchWork(bool batch);

private:
    struct MainContextTag {};
    OperationQueue(MainContextTag);

    int effectiveMaxConcurrency() const;
    bool canStartLocked() const;
    // Starts workers or main-context runs for the work that may start now.
    void scheduleLocked();
    void workerLoop();
    void runOnMainContext(std::shared_ptr<Operation> operation);
    void finished(const std::shared_ptr<Operation> &operation);
    void countChanged();

    const bool onMainContext_ = false;
    mutable std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable allFinished_;
    std::string name_;
    int maxConcurrent_ = defaultMaxConcurrentOperationCount;
    bool suspended_ = false;
    bool batchWork_ = false;
    bool shuttingDown_ = false;
    std::deque<std::shared_ptr<Operation>> pending_;
    std::list<std::shared_ptr<Operation>> running_;

    // Workers run detached, so none that has ended waits to be joined while the queue's
    // destruction waits for another; the destructor waits until none is left.
    std::size_t liveWorkers_ = 0;
    std::condition_variable workersEnded_;
    std::size_t idleWorkers_ = 0;

    std::recursive_mutex handlerMutex_;
    std::function<void(std::size_t)> countHandler_;
};

} // namespace Platform
