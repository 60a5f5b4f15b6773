/*
 * Holds the cancel flag and current URL that callers and the network thread share.
 */
#include "Platform/Net/HttpTask.hpp"

namespace Platform {

HttpTask::HttpTask(std::uint64_t identifier, std::string url, std::function<void()> wake)
    : identifier_(identifier), originalUrl_(std::move(url)), wake_(std::move(wake)), currentUrl_(originalUrl_)
{
}

std::string HttpTask::currentUrl() const
{
    std::lock_guard lock(mutex_);
    return currentUrl_;
}

bool HttpTask::matchesUrl(const std::string &url) const
{
    // currentUrl() takes the mutex itself, so it must not be held here.
    return originalUrl_ == url || currentUrl() == url;
}

void HttpTask::setCurrentUrl(std::string url)
{
    std::lock_guard lock(mutex_);
    currentUrl_ = std::move(url);
}

void HttpTask::cancel()
{
    // exchange lets only the first cancel call wake the network thread.
    if (finished_ || cancelled_.exchange(true))
        return;
    if (wake_)
        wake_();
}

} // namespace Platform
