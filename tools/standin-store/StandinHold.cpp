/*
 * A flag under a mutex, with a condition variable through which release() wakes all waiting
 * threads.
 */
#include "tools/standin-store/StandinHold.hpp"

namespace OrvelleStandin {

void StandinHold::hold()
{
    std::lock_guard lock(mutex_);
    held_ = true;
}

void StandinHold::release()
{
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

bool StandinHold::awaitRelease(std::chrono::milliseconds most)
{
    std::unique_lock lock(mutex_);
    // The flag is checked first, so an open gate costs no wait.
    return changed_.wait_for(lock, most, [this] { return !held_; });
}

} // namespace OrvelleStandin
