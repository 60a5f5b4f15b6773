/*
 * Takes an operation once through start(), which runs main() unless cancelled, marks it finished
 * and then calls the completion.
 */
#include "Platform/Core/Operation.hpp"

namespace Platform {

void Operation::start()
{
    if (started_.exchange(true))
        return;
    if (!cancelled_) {
        executing_ = true;
        main();
        executing_ = false;
    }
    std::function<void()> completion;
    {
        // finished_ changes under the mutex so that a waiter cannot check it and then miss the
        // notification.
        std::lock_guard lock(mutex_);
        finished_ = true;
        // Moved out so that it runs without the lock.
        completion = std::move(completion_);
    }
    finishedCondition_.notify_all();
    if (completion)
        completion();
}

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(block);
}

void Operation::waitUntilFinished()
{
    std::unique_lock lock(mutex_);
    finishedCondition_.wait(lock, [this] { return finished_.load(); });
}

} // namespace Platform
