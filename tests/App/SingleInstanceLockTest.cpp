#include "Client/App/VDSingleInstanceLock.hpp"
#include "Platform/Storage/FileLock.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `child` in a forked process, as a program of its own would start (no lock held),
// and answers its exit status.
int inChild(const std::function<int()> &child)
{
    const pid_t pid = fork();
    if (pid == 0) {
        VDSingleInstanceLock::release(); // the inherited copy of the descriptor only
        _exit(child());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SingleInstanceLock, SecondProcessMeetsTheHeldLockAndMayTakeItOnceFreed)
{
    const auto path = OrvelleTest::makeTemporaryFolder() / "instance.lock";
    ASSERT_TRUE(VDSingleInstanceLock::take(path));
    EXPECT_TRUE(VDSingleInstanceLock::take(path)) << "taking it again in the holder is harmless";
    EXPECT_EQ(inChild([&] { return VDSingleInstanceLock::take(path) ? 0 : 1; }), 1);

    VDSingleInstanceLock::release();
    EXPECT_EQ(inChild([&] { return VDSingleInstanceLock::take(path) ? 0 : 1; }), 0);
}

TEST(SingleInstanceLock, TryAcquireDoesNotWaitForAnotherHolder)
{
    const auto path = OrvelleTest::makeTemporaryFolder() / "try.lock";
    auto held = Platform::FileLock::acquire(path);
    ASSERT_TRUE(held && *held);
    auto second = Platform::FileLock::tryAcquire(path);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get(), nullptr);
    held->reset();
    auto third = Platform::FileLock::tryAcquire(path);
    ASSERT_TRUE(third);
    EXPECT_NE(third->get(), nullptr);
}
