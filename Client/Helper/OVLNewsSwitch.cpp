/*
 * Holds the news-off flag and passes real changes on to its observers.
 */
#include "Client/Helper/OVLNewsSwitch.hpp"

void OVLNewsSwitch::setOff(bool off)
{
    if (off == off_)
        return;
    off_ = off;
    // Looping over a copy lets an observer add or remove observers during the call without
    // breaking the iteration.
    const auto observers = observers_;
    for (const auto &[token, observer] : observers)
        observer(off);
}

int OVLNewsSwitch::addObserver(Observer observer)
{
    observers_[next_] = std::move(observer);
    return next_++;
}
