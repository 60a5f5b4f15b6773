/*
 * Holds links in a locked list and feeds them to a handler on the main loop, one per turn. Adding
 * a link, resuming and finishing a link all go through the same scheduling check, which posts a
 * turn when the queue is resumed, has work and has no turn pending. That single pending turn is
 * what keeps links in order and handlers from overlapping.
 */
#include "Client/App/VDURLEventQueue.hpp"

#include "Client/Library/VDGameManager.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <glib.h>

VDURLEventQueue &VDURLEventQueue::shared()
{
    static auto *queue = new VDURLEventQueue([](const std::string &url) {
        if (auto *library = VDGameManager::sharedManager())
            library->processAEDescriptorURLString(url);
    });
    return *queue;
}

VDURLEventQueue::VDURLEventQueue(Handler handler)
    : handler_(std::move(handler)), self_(std::make_shared<VDURLEventQueue *>(this))
{
}

VDURLEventQueue::~VDURLEventQueue()
{
    std::lock_guard lock(mutex_);
    *self_ = nullptr;
}

void VDURLEventQueue::addURL(const std::string &url)
{
    if (g_ascii_strncasecmp(url.c_str(), "orvelle:", 8) != 0)
        return;
    std::lock_guard lock(mutex_);
    waiting_.push_back(VDAEURLEventOperation{url});
    scheduleLocked();
}

void VDURLEventQueue::resume()
{
    std::lock_guard lock(mutex_);
    suspended_ = false;
    scheduleLocked();
}

bool VDURLEventQueue::isSuspended() const
{
    std::lock_guard lock(mutex_);
    return suspended_;
}

void VDURLEventQueue::cancelAll()
{
    std::lock_guard lock(mutex_);
    waiting_.clear();
}

std::size_t VDURLEventQueue::count() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void VDURLEventQueue::scheduleLocked()
{
    // Call with mutex_ held, as the three fields are read together and scheduled_ is set on the
    // result.
    if (suspended_ || scheduled_ || waiting_.empty())
        return;
    scheduled_ = true;
    Platform::MainQueue::async([weak = std::weak_ptr<VDURLEventQueue *>(self_)] {
        if (auto self = weak.lock(); self && *self)
            (*self)->runNext();
    });
}

void VDURLEventQueue::runNext()
{
    VDAEURLEventOperation operation;
    {
        std::lock_guard lock(mutex_);
        // cancelAll() may have emptied the list after this turn was posted. Clearing the flag lets
        // the next link post a new one.
        if (waiting_.empty()) {
            scheduled_ = false;
            return;
        }
        operation = std::move(waiting_.front());
        waiting_.pop_front();
    }
    // Still marked scheduled while the handler runs, so a link added meanwhile (even from
    // a main-loop turn the handler runs) waits for it.
    operation.main(handler_);
    // The mutex was free during the handler, so the handler can call addURL() or cancelAll()
    // without deadlock.
    std::lock_guard lock(mutex_);
    scheduled_ = false;
    scheduleLocked();
}
