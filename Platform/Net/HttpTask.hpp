#pragma once
// A handle on one submitted request. Cancelling is safe from any thread at any time; the
// request then ends with a Cancelled error, unless it had already ended.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace Platform {

class HttpTask {
  public:
    HttpTask(std::uint64_t identifier, std::string url, std::function<void()> wake);
    HttpTask(const HttpTask &) = delete;
    HttpTask &operator=(const HttpTask &) = delete;

    std::uint64_t identifier() const { return identifier_; }
    const std::string &originalUrl() const { return originalUrl_; }
    // The URL now being fetched: the original one until a redirect is followed.
    std::string currentUrl() const;
    // True when it was asked for, or answers, this URL.
    bool matchesUrl(const std::string &url) const;

    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // Used by the client's network thread.
    void setCurrentUrl(std::string url);
    void markFinished() { finished_ = true; }

  private:
    const std::uint64_t identifier_;
    const std::string originalUrl_;
    const std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::string currentUrl_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

} // namespace Platform
