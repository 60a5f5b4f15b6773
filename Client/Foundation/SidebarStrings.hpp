#pragma once
// Calling optional delegate members. A member the delegate does not implement is an empty
// std::function.

#include "Platform/Core/MainQueue.hpp"

#include <functional>
#include <utility>

namespace SidebarStrings {

// Queues call(object) on the main thread and returns at once; never runs it inline, not
// even on the main thread. An empty call does nothing.
template <typename Argument>
void performSelectorOnMainThreadImmediatelyIfResponds(std::function<void(Argument)> call, Argument object)
{
    if (!call)
        return;
    Platform::MainQueue::async([call = std::move(call), object = std::move(object)]() mutable { call(object); });
}

inline void performSelectorOnMainThreadImmediatelyIfResponds(std::function<void()> call)
{
    if (!call)
        return;
    Platform::MainQueue::async(std::move(call));
}

// Runs the block at once, on the caller's thread, when the member is implemented.
template <typename Member> void performBlock(const std::function<void()> &block, const Member &ifRespondsTo)
{
    if (block && static_cast<bool>(ifRespondsTo))
        block();
}

} // namespace SidebarStrings
