#pragma once
// One unit of background work for an OperationQueue. Subclasses put the work in main();
// long work checks isCancelled() now and then and returns early.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace Platform {

class Operation {
public:
    Operation() = default;
    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;
    virtual ~Operation() = default;

    virtual void main() = 0;

    // Runs main() unless the operation was cancelled first, then marks it finished and
    // runs the completion. Only the first call does anything.
    void start();

    // Asks the operation to stop; one that has not started yet will never run main().
    virtual void cancel() { cancelled_ = true; }

    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const { return executing_; }
    bool isFinished() const { return finished_; }

    // Runs on the thread that ran the operation, after it finished (also when cancelled).
    void setCompletionBlock(std::function<void()> block);

    // Blocks until the operation has finished.
    void waitUntilFinished();

private:
    std::atomic<bool> started_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable finishedCondition_;
    std::function<void()> completion_;
};

} // namespace Platform
