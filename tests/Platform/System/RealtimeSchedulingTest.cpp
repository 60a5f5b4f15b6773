#include "Platform/System/RealtimeScheduling.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Whether the calling thread could move itself to a real-time policy (and back).
bool mayBecomeRealtime()
{
    sched_param realtime{};
    realtime.sched_priority = 1;
    if (::sched_setscheduler(0, SCHED_RR, &realtime) != 0)
        return false;
    sched_param ordinary{};
    ::sched_setscheduler(0, SCHED_OTHER, &ordinary);
    return true;
}

} // namespace

// Run in a child: the right is given up for a whole process, not for one test.
TEST(RealtimeSchedulingTest, NoThreadStartedAfterwardsBecomesRealtimeButAProgramStartedMayStill)
{
    if (!mayBecomeRealtime())
        GTEST_SKIP() << "this process may not use real-time scheduling in the first place";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Platform::forgoRealtimeScheduling())
            std::_Exit(10);
        if (mayBecomeRealtime())
            std::_Exit(11);
        bool threadMay = true;
        std::thread([&] { threadMay = mayBecomeRealtime(); }).join();
        if (threadMay)
            std::_Exit(12);
        // Giving it up again is no error.
        if (!Platform::forgoRealtimeScheduling())
            std::_Exit(13);
        // A program started afterwards is judged by its own rights, as before.
        std::_Exit(std::system("chrt --rr 1 true") == 0 ? 0 : 14);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
