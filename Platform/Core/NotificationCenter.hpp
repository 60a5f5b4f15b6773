#pragma once
// Named notifications delivered synchronously on the poster's thread, before post returns.
// Observers that touch widgets hop to the main thread themselves.

#include "Platform/Core/Value.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

struct Notification {
    std::string name;
    // The posting object or payload; observers that filter by sender compare `sender`.
    std::any object;
    const void *sender = nullptr;
    Dictionary userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;
    using Token = std::uint64_t;

    // The process-wide default centre.
    static NotificationCenter &defaultCenter();

    // Observes `name` (empty: every name); with a sender, only posts from that sender.
    Token addObserver(const std::string &name, Handler handler, const void *sender = nullptr);
    void removeObserver(Token token);

    void post(const Notification &notification);
    void post(const std::string &name, const void *sender = nullptr, Dictionary userInfo = {});

private:
    struct Entry {
        Token token;
        std::string name;
        const void *sender;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

// Removes its observation when destroyed; for objects that observe for their lifetime.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter &centre, NotificationCenter::Token token)
        : centre_(&centre), token_(token) {}
    ScopedObserver(ScopedObserver &&other) noexcept { *this = std::move(other); }
    ScopedObserver &operator=(ScopedObserver &&other) noexcept;
    ~ScopedObserver() { reset(); }
    void reset();

private:
    NotificationCenter *centre_ = nullptr;
    NotificationCenter::Token token_ = 0;
};

} // namespace Platform
