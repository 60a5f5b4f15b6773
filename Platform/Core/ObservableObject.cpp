/*
 * Keeps the observers in one list under a lock and announces by copying out the matching ones,
 * then calling them in the order they were added. An observer added from inside a call misses that
 * announcement. One removed meanwhile may still be called, because the copied pointer keeps it
 * alive.
 */
#include "Platform/Core/ObservableObject.hpp"

#include <algorithm>

namespace Platform {

ObservableObject::Token ObservableObject::addObserver(const std::string &key, Observer observer)
{
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    entries_.push_back({token, key, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void ObservableObject::removeObserver(Token token)
{
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry &entry) { return entry.token == token; });
}

void ObservableObject::announce(const std::string &key, PropertyChange change)
{
    // Called outside the list's lock so observers may add or remove observers.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto &entry : entries_)
            if (entry.key.empty() || entry.key == key)
                targets.push_back(entry.observer);
    }
    for (const auto &observer : targets)
        (*observer)(key, change);
}

} // namespace Platform
