#pragma once
// The one news-off state that the helper's check boxes, its news manager and its windows
// all show and read. Main thread.

#include <functional>
#include <map>

class OVLNewsSwitch {
  public:
    using Observer = std::function<void(bool off)>;

    bool isOff() const { return off_; }
    // Tells every observer when the state changes.
    void setOff(bool off);

    int addObserver(Observer observer);
    void removeObserver(int token) { observers_.erase(token); }

  private:
    bool off_ = false;
    std::map<int, Observer> observers_;
    int next_ = 1;
};
