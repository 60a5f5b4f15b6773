/*
 * Operations wait in pending_, move to running_ when the limit allows, and leave it through
 * finished(). scheduleLocked supplies what runs them: detached worker threads, or callbacks on the
 * main context for the main queue. mutex_ guards both lists, the flags and the worker counts, and
 * is released while an operation runs, so operations may call back into the queue. The Locked
 * functions and effectiveMaxConcurrency expect it to be held. countChanged takes handlerMutex_
 * first and mutex_ second, so it must be called with mutex_ free.
 */
#include "Platform/Core/OperationQueue.hpp"

#include "Platform/Core/BlockOperation.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <sched.h>
#include <glib.h>

#include <algorithm>
#include <chrono>

namespace Platform {

namespace {
// How long a worker waits for more work before its thread ends.
constexpr auto workerIdleTime = std::chrono::seconds(1);
} // namespace

OperationQueue::OperationQueue(std::string name) : name_(std::move(name)) {}

OperationQueue::OperationQueue(MainContextTag) : onMainContext_(true), name_("main"), maxConcurrent_(1) {}

// Must not run on one of the queue's own workers, since it would wait for that worker to end.
OperationQueue::~OperationQueue()
{
    std::deque<std::shared_ptr<Operation>> cancelled;
    std::vector<std::shared_ptr<Operation>> running;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        // Taken out under the lock but finished outside it, because completion blocks may call the
        // queue.
        cancelled.swap(pending_);
        running.assign(running_.begin(), running_.end());
    }
    workAvailable_.notify_all();
    for (auto &operation : running)
        operation->cancel();
    for (auto &operation : cancelled) {
        // Cancelling first makes start() skip main() yet still mark the operation finished, which
        // releases its waiters and runs its completion.
        operation->cancel();
        operation->start();
    }
    // Workers finish their current operation, see the shutdown and end.
    std::unique_lock lock(mutex_);
    // Detached threads still use the queue's members until the count reaches zero.
    workersEnded_.wait(lock, [this] { return liveWorkers_ == 0; });
}

OperationQueue &OperationQueue::mainQueue()
{
    // Never destroyed: main-context runs may still be queued when the process exits.
    static auto *queue = new OperationQueue(MainContextTag{});
    return *queue;
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    {
        std::lock_guard lock(mutex_);
        if (!shuttingDown_) {
            pending_.push_back(std::move(operation));
            scheduleLocked();
        }
    }
    // Queuing moved the pointer away, so one that is still set here was refused.
    if (operation) {
        // Added while the queue is being destroyed: it never runs.
        operation->cancel();
        operation->start();
        return;
    }
    countChanged();
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block)
{
    auto operation = std::make_shared<BlockOperation>(std::move(block));
    addOperation(std::shared_ptr<Operation>(operation));
    return operation;
}

// Zero starts nothing, and a negative count follows the hardware. Raising the limit starts waiting
// work at once; lowering it leaves running operations alone. The main queue keeps its limit of
// one.
void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    std::lock_guard lock(mutex_);
    if (onMainContext_)
        return;
    maxConcurrent_ = count;
    scheduleLocked();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard lock(mutex_);
    return maxConcurrent_;
}

void OperationQueue::setSuspended(bool suspended)
{
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
    // Work added during the suspension got no worker, so it is scheduled now.
    if (!suspended)
        scheduleLocked();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard lock(mutex_);
    return suspended_;
}

void OperationQueue::cancelAllOperations()
{
    std::deque<std::shared_ptr<Operation>> queued;
    std::vector<std::shared_ptr<Operation>> running;
    {
        std::lock_guard lock(mutex_);
        queued.swap(pending_);
        running.assign(running_.begin(), running_.end());
    }
    for (auto &operation : running)
        operation->cancel();
    // Without queued work the count has not changed here; running operations report their own end.
    if (queued.empty())
        return;
    for (auto &operation : queued) {
        operation->cancel();
        operation->start();
    }
    {
        // These operations never pass through finished(), so with nothing running this is the only
        // wake-up for threads waiting on an empty queue.
        std::lock_guard lock(mutex_);
        if (pending_.empty() && running_.empty())
            allFinished_.notify_all();
    }
    countChanged();
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(mutex_);
    return pending_.size() + running_.size();
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Operation>> all(running_.begin(), running_.end());
    all.insert(all.end(), pending_.begin(), pending_.end());
    return all;
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    // The queue's operations need this very thread, so blocking it would leave them waiting
    // forever.
    if (onMainContext_ && MainQueue::isMainThread()) {
        while (operationCount() > 0)
            g_main_context_iteration(g_main_context_default(), TRUE);
        return;
    }
    std::unique_lock lock(mutex_);
    allFinished_.wait(lock, [this] { return pending_.empty() && running_.empty(); });
}

void OperationQueue::setOperationCountChangedHandler(std::function<void(std::size_t)> handler)
{
    // The same lock is held during handler calls, so replacing the handler from another thread
    // waits for a call in progress.
    std::lock_guard lock(handlerMutex_);
    countHandler_ = std::move(handler);
}

void OperationQueue::setBatchWork(bool batch)
{
    std::lock_guard lock(mutex_);
    batchWork_ = batch;
}

void OperationQueue::setName(std::string name)
{
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string OperationQueue::name() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

int OperationQueue::effectiveMaxConcurrency() const
{
    if (maxConcurrent_ > 0)
        return maxConcurrent_;
    if (maxConcurrent_ == 0)
        return 0;
    // hardware_concurrency may return 0 when the number is unknown, and the minimum of two covers
    // that.
    return static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
}

bool OperationQueue::canStartLocked() const
{
    return !suspended_ && !shuttingDown_ && !pending_.empty() &&
           running_.size() < static_cast<std::size_t>(effectiveMaxConcurrency());
}

void OperationQueue::scheduleLocked()
{
    if (onMainContext_) {
        // With a limit of one this queues a single callback; runOnMainContext schedules the next
        // when it is done.
        while (canStartLocked()) {
            auto operation = pending_.front();
            pending_.pop_front();
            running_.push_back(operation);
            MainQueue::async([this, operation] { runOnMainContext(operation); });
        }
        return;
    }
    if (!canStartLocked())
        return;
    // canStartLocked has just shown that fewer run than the limit, so the subtraction cannot wrap.
    // With a limit of 4, one running and five pending, three can start; if one worker is idle, two
    // threads are created.
    const std::size_t free = static_cast<std::size_t>(effectiveMaxConcurrency()) - running_.size();
    const std::size_t startable = std::min(free, pending_.size());
    // Idle workers include those started but not yet waiting; a surplus thread merely
    // ends after its idle time.
    for (std::size_t supply = idleWorkers_; supply < startable; ++supply) {
        // Counted before the thread runs, so another call does not start a second worker for the
        // same work and the destructor already waits for this one.
        ++idleWorkers_;
        ++liveWorkers_;
        std::thread([this] { workerLoop(); }).detach();
    }
    workAvailable_.notify_all();
}

void OperationQueue::workerLoop()
{
    useAlternateSignalStack();
    std::unique_lock lock(mutex_);
    // Read once per thread, so a later setBatchWork leaves this worker as it is.
    if (batchWork_) {
        const sched_param none{};
        ::sched_setscheduler(0, SCHED_BATCH, &none);
    }
    // Counted as idle from the moment it was created.
    for (;;) {
        if (canStartLocked()) {
            // The worker stops being idle and the operation becomes running under one lock, so
            // other threads see both or neither.
            --idleWorkers_;
            auto operation = pending_.front();
            pending_.pop_front();
            running_.push_back(operation);
            lock.unlock();
            operation->start();
            finished(operation);
            // Drops this reference before locking again, so that if it is the last one, the
            // operation is not destroyed under the mutex.
            operation.reset();
            lock.lock();
            ++idleWorkers_;
            continue;
        }
        if (shuttingDown_)
            break;
        // False means the idle time passed with nothing to start, and the worker ends.
        if (!workAvailable_.wait_for(lock, workerIdleTime, [this] { return shuttingDown_ || canStartLocked(); }))
            break;
    }
    --idleWorkers_;
    // The last thing this worker does with the queue: the destructor may go on once it
    // holds the lock, and long-lived queues are never destroyed at all.
    if (--liveWorkers_ == 0)
        workersEnded_.notify_all();
}

void OperationQueue::runOnMainContext(std::shared_ptr<Operation> operation)
{
    operation->start();
    finished(operation);
    std::lock_guard lock(mutex_);
    scheduleLocked();
}

void OperationQueue::finished(const std::shared_ptr<Operation> &operation)
{
    {
        std::lock_guard lock(mutex_);
        // Removal and the empty check share one lock, so a waiter cannot miss the moment the queue
        // runs empty.
        running_.remove(operation);
        if (pending_.empty() && running_.empty())
            allFinished_.notify_all();
    }
    countChanged();
}

void OperationQueue::countChanged()
{
    // The mutex is recursive, so a handler may change the queue and come back here on the same
    // thread.
    std::lock_guard handlerLock(handlerMutex_);
    if (!countHandler_)
        return;
    // Read under the handler lock, so the last call made reports the latest count even
    // when two threads change the queue at once.
    countHandler_(operationCount());
}

} // namespace Platform
