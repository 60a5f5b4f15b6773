#pragma once
// Named properties that announce their changes to observers: the stand-in for key-value
// observation. An observer registers for one key (or every key) and is called on the thread
// that made the change, before the change returns. Observers that touch widgets hop to the
// main thread themselves.
//
// Two kinds of announcement: Changed (the stored value was set) and Invalidated (a value
// computed on demand may now be different; bound views should read it again).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

enum class PropertyChange { Changed, Invalidated };

class ObservableObject {
public:
    using Observer = std::function<void(const std::string &key, PropertyChange change)>;
    using Token = std::uint64_t;

    ObservableObject() = default;
    ObservableObject(const ObservableObject &) = delete;
    ObservableObject &operator=(const ObservableObject &) = delete;
    virtual ~ObservableObject() = default;

    // An empty key observes every key. Safe to call from inside an observer.
    Token addObserver(const std::string &key, Observer observer);
    void removeObserver(Token token);

protected:
    void announceChange(const std::string &key) { announce(key, PropertyChange::Changed); }
    void announceInvalidation(const std::string &key) { announce(key, PropertyChange::Invalidated); }

private:
    void announce(const std::string &key, PropertyChange change);

    struct Entry {
        Token token;
        std::string key;
        std::shared_ptr<Observer> observer;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

} // namespace Platform
