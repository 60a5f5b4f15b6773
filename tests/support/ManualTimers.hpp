#pragma once
// Timers on a clock the test moves: a job asked for after some seconds runs when the test
// moves the clock to its time, jobs in the order of their times, on the test's thread.

#include "Platform/Core/Clock.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace OrvelleTest {

class ManualTimers {
  public:
    using After = std::function<void(double seconds, std::function<void()> job)>;

    // Asks for a job after so many seconds of this clock.
    After after();
    // Moves the clock on by so many seconds, running each job that falls due at its time.
    void advance(double seconds);

    Platform::ManualClock clock;

  private:
    struct Job {
        double due;
        std::uint64_t order;
        std::function<void()> run;
    };
    std::vector<Job> jobs_;
    std::uint64_t asked_ = 0;
};

} // namespace OrvelleTest
