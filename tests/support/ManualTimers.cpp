/*
 * Jobs wait in an unsorted list that is searched afresh for each run, so a job may ask for another
 * that runs within the same advance if it falls due by the end.
 */
#include "tests/support/ManualTimers.hpp"

#include <algorithm>
#include <utility>

namespace OrvelleTest {

ManualTimers::After ManualTimers::after()
{
    return [this](double seconds, std::function<void()> job) {
        jobs_.push_back({clock.monotonicSeconds() + std::max(0.0, seconds), asked_++, std::move(job)});
    };
}

void ManualTimers::advance(double seconds)
{
    const double end = clock.monotonicSeconds() + seconds;
    for (;;) {
        const auto first = std::min_element(jobs_.begin(), jobs_.end(), [](const Job &a, const Job &b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (first == jobs_.end() || first->due > end)
            break;
        clock.advance(std::max(0.0, first->due - clock.monotonicSeconds()));
        // Moved out and erased before it runs, because a job that asks for another can invalidate
        // the iterator.
        auto job = std::move(first->run);
        jobs_.erase(first);
        job();
    }
    clock.advance(std::max(0.0, end - clock.monotonicSeconds()));
}

} // namespace OrvelleTest
