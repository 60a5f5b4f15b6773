#include "Platform/Core/NotificationCenter.hpp"

#include <algorithm>
#include <utility>

namespace Platform {

NotificationCenter &NotificationCenter::defaultCenter()
{
    // Never destroyed: threads that end on their own (idle queue workers, timer threads) may
    // still post or stop observing while the process exits.
    static auto *centre = new NotificationCenter;
    return *centre;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string &name, Handler handler,
                                                          const void *sender)
{
    std::lock_guard lock(mutex_);
    Token token = next_++;
    entries_.push_back({token, name, sender, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry &e) { return e.token == token; });
}

void NotificationCenter::post(const Notification &notification)
{
    // Handlers are called outside the lock so that they may post or (un)register.
    std::vector<std::shared_ptr<Handler>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto &e : entries_) {
            if (!e.name.empty() && e.name != notification.name)
                continue;
            if (e.sender && e.sender != notification.sender)
                continue;
            targets.push_back(e.handler);
        }
    }
    for (const auto &handler : targets)
        (*handler)(notification);
}

void NotificationCenter::post(const std::string &name, const void *sender, Dictionary userInfo)
{
    post(Notification{name, {}, sender, std::move(userInfo)});
}

ScopedObserver &ScopedObserver::operator=(ScopedObserver &&other) noexcept
{
    if (this != &other) {
        reset();
        centre_ = std::exchange(other.centre_, nullptr);
        token_ = std::exchange(other.token_, 0);
    }
    return *this;
}

void ScopedObserver::reset()
{
    if (centre_)
        centre_->removeObserver(token_);
    centre_ = nullptr;
    token_ = 0;
}

} // namespace Platform
