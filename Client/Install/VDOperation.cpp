/*
 * Keeps a job's game, delegate and completion selector behind one mutex, so they can be read and
 * replaced from different threads, and hands a result to the main thread. The result is checked on
 * the calling thread, then queued with a weak delegate that is locked and asked for its handler
 * only when the queued block runs.
 */
#include "Client/Install/VDOperation.hpp"

#include "Platform/Core/MainQueue.hpp"

VDOperation::VDOperation(std::shared_ptr<VDInstallGame> game, std::weak_ptr<VDOperationDelegate> delegate,
                         std::string completion)
    : game_(std::move(game)), delegate_(std::move(delegate)), completion_(std::move(completion))
{
}

VDOperation::VDOperation(std::shared_ptr<VDInstallGame> game, std::weak_ptr<VDOperationDelegate> delegate)
    : VDOperation(std::move(game), std::move(delegate), std::string())
{
}

std::shared_ptr<VDInstallGame> VDOperation::game() const
{
    std::lock_guard lock(mutex_);
    return game_;
}

void VDOperation::setGame(std::shared_ptr<VDInstallGame> game)
{
    std::lock_guard lock(mutex_);
    game_ = std::move(game);
}

std::shared_ptr<VDOperationDelegate> VDOperation::delegate() const
{
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void VDOperation::setDelegate(std::weak_ptr<VDOperationDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::string VDOperation::completion() const
{
    std::lock_guard lock(mutex_);
    return completion_;
}

void VDOperation::setCompletion(std::string selector)
{
    std::lock_guard lock(mutex_);
    completion_ = std::move(selector);
}

void VDOperation::deliverToSelector(const std::string &selector, VDOperationResult result) const
{
    // Cancelling counts only up to here: a block already queued below still calls its handler.
    if (isCancelled() || selector.empty())
        return;
    std::weak_ptr<VDOperationDelegate> weakDelegate;
    {
        std::lock_guard lock(mutex_);
        weakDelegate = delegate_;
    }
    // Never take a strong reference here: the last one must not end on a worker thread.
    if (weakDelegate.expired())
        return;
    Platform::MainQueue::async([weakDelegate, selector, result = std::move(result)] {
        if (const auto receiver = weakDelegate.lock())
            if (const auto handler = receiver->handlerForSelector(selector))
                handler(result);
    });
}

void VDOperation::deliverToCompletion(VDOperationResult result) const
{
    // completion() copies the selector and gives the mutex back before deliverToSelector locks it
    // again; a std::mutex is not recursive, so it must not be held across this call.
    deliverToSelector(completion(), std::move(result));
}
