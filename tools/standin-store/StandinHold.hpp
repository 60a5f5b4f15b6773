#pragma once
// A gate a test closes to keep the store's answers waiting (transfers in flight for as long as it
// looks, however slowly the machine goes) and opens to let them all go on.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace OrvelleStandin {

class StandinHold {
public:
    explicit StandinHold(bool held) : held_(held) {}

    void hold();
    void release();
    // Waits while the gate is closed, at most `most`; true once it is open.
    bool awaitRelease(std::chrono::milliseconds most);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_;
};

} // namespace OrvelleStandin
